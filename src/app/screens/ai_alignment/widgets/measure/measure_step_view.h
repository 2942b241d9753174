/*
 * Declares a widget that takes its data as one inputs value, at construction and through
 * setInputs(), and holds pointers to the parts of its page, to the live sheet and to the sheet's
 * fade animation. Its own height matters too: the compact mode is derived from it on every call
 * and not stored.
 */
#pragma once

#include <QWidget>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/widgets/measure/measure_step_inputs.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quorvalen {

class AiLiveChart;
class AutomationBadge;
class FrameAnimation;
class LiveMeasureModal;
class ViaProgressChips;

// The view of the measuring step: where the round stands, what to do now, the latest curve and the
// actions; the live sheet lies over it while a capture runs.
class MeasureStepView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 520;
    static constexpr int kCompactCurveHeight = 170;
    static constexpr Millis kSheetFade{220};

    MeasureStepView(Scheduler& scheduler, MeasureStepInputs inputs, QWidget* parent = nullptr);
    void setInputs(MeasureStepInputs inputs);

    // The bound is exclusive: a view 519 pixels high is compact, one of exactly 520 is not. Before
    // the first layout the answer reflects whatever height the widget has then.
    bool isCompact() const { return height() < kCompactBelow; }
    int curveCardHeight() const;
    LiveMeasureModal* sheet() const { return sheet_; }
    bool showsSheet() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void fitBody();
    void followSheet();

    // Held by reference, so the scheduler must outlive this view.
    Scheduler& scheduler_;
    MeasureStepInputs inputs_;
    QWidget* page_;
    QScrollArea* scroll_;
    QVBoxLayout* pageColumn_;
    AutomationBadge* badge_;
    ViaProgressChips* chips_;
    QLabel* count_;
    QWidget* beforeRow_;
    QLabel* before_;
    QLabel* instruction_;
    QLabel* sweepNote_;
    QWidget* guidanceSlot_;
    QString shownGuidance_;
    QWidget* curveCard_;
    AiLiveChart* chart_;
    QLabel* error_;
    QWidget* confirmation_;
    QLabel* confirmationText_;
    QPushButton* confirmMismatch_;
    QPushButton* cancelMismatch_;
    QWidget* actions_;
    QPushButton* main_;
    QPushButton* redo_;
    LiveMeasureModal* sheet_;
    FrameAnimation* sheetFade_;
    bool sheetWanted_ = false;
};

}  // namespace quorvalen

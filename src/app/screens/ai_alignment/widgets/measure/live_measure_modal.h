#pragma once

#include <QFont>
#include <QWidget>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/widgets/measure/measure_step_inputs.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace quorvalen {

class AiLiveChart;
class CaptureChecklist;
class DelayReadingMarks;
class InfoChip;
class MicStatusLabel;
class PinkNoiseChip;
class ProgressRing;
class SettlingBar;
class SettlingLine;
class StoredCurveActions;
class TolvarNeonMeter;

// The sheet over the measuring view while a capture runs: phase, target, live curve or meter, the
// progress of sweeps, settling and delay readings, and the capture, cancel or advance actions.
class LiveMeasureModal : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDisagreementDb = 1.5;
    static constexpr int kCompactBelow = 520;
    // The compact phase row scales its texts down to fit, to half their size at most.
    static constexpr double kLeastPhaseScale = 0.5;
    static constexpr int kPhaseRowSpacing = 8;

    explicit LiveMeasureModal(Scheduler& scheduler, QWidget* parent = nullptr);
    void setInputs(const MeasureStepInputs& inputs);

    static bool showsCurve(const AiAlignmentFlowState& state);
    static bool captureAllowed(const AiAlignmentFlowState& state);

    QWidget* card() const { return card_; }
    AiLiveChart* chart() const { return chart_; }
    TolvarNeonMeter* meter() const { return meter_; }
    StoredCurveActions* storedActions() const { return stored_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showNote(const QString& note);
    void fitPhaseRow();

    Scheduler& scheduler_;
    MeasureStepInputs inputs_;
    QWidget* card_;
    PinkNoiseChip* pinkNoise_;
    MicStatusLabel* mic_;
    QLabel* target_;
    QLabel* phase_;
    QFont phaseFont_;
    InfoChip* discardedInline_;
    QWidget* noteSlot_;
    QString shownNote_;
    InfoChip* discarded_;
    QStackedWidget* centre_;
    ProgressRing* waiting_;
    QWidget* plate_;
    AiLiveChart* chart_;
    TolvarNeonMeter* meter_;
    QWidget* sweepRow_;
    QProgressBar* sweepBar_;
    QLabel* sweepText_;
    DelayReadingMarks* delays_;
    SettlingLine* settlingLine_;
    QLabel* disagreed_;
    CaptureChecklist* checklist_;
    QPushButton* raise_;
    SettlingBar* settlingBar_;
    StoredCurveActions* stored_ = nullptr;
    QWidget* actionRow_;
    QPushButton* capture_;
    QPushButton* stop_;
};

}  // namespace quorvalen

#pragma once

#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/ai_alignment_flow_state.h"
#include "screens/ai_alignment/models/level_setup_window.h"
#include "screens/ai_alignment/widgets/level_setup/level_setup_texts.h"
#include "screens/device_control/state/async_mutex_state.h"

class QLabel;
class QVBoxLayout;
class QGraphicsDropShadowEffect;

namespace quorvalen {

class FrameAnimation;
class LevelMeter;
class LineIcon;
class ProgressRing;
class ProcessorWaitIndicator;
class SectionHeader;

// What the step dispatch hands the level views; every action goes to the session controller.
struct LevelViewInputs {
    AiAlignmentFlowState state;
    LevelSetupWindow window;
    bool automationOn = false;
    QString automationNote;
    std::optional<AsyncMutexState<double>> masterActivity;
    std::function<void()> confirm;
    std::function<void()> skip;
    std::function<void()> leave;
};

enum class LevelViewKind { setup, redo, loopback };

// Loopback gain first, then the redo, else the level setup proper.
LevelViewKind levelViewFor(const AiAlignmentFlowState& state);

// Plays one medium impact the first time the level enters the window while the view is shown.
class FirstWindowEntryHaptic {
public:
    void buzzOnFirstEntry(bool inWindow);
    bool hasBuzzed() const { return buzzed_; }

private:
    bool buzzed_ = false;
};

// The tone's icon (or a small spinner while waiting) beside the hint, both in the tone's colour.
class LevelHintLine : public QWidget {
    Q_OBJECT
public:
    explicit LevelHintLine(Scheduler& scheduler, QWidget* parent = nullptr);
    void setHint(const LevelHint& hint);
    const LevelHint& hint() const { return hint_; }
    QString text() const;
    QColor color() const;
    int iconSize() const { return hint_.emphasised ? 28 : 20; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyLook();
    void fitText();

    Scheduler& scheduler_;
    LevelHint hint_;
    LineIcon* icon_;
    ProgressRing* ring_ = nullptr;
    QLabel* text_;
};

// The master-wait line: the processor wait indicator, or nothing; it opens and closes over 180 ms.
class MasterWaitLine : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kOpen{180};

    explicit MasterWaitLine(Scheduler& scheduler, QWidget* parent = nullptr);
    void setMessage(const std::optional<QString>& message);
    bool isShowingMessage() const { return message_.has_value(); }
    ProcessorWaitIndicator* indicator() const { return indicator_; }

private:
    void fit();

    ProcessorWaitIndicator* indicator_;
    FrameAnimation* open_;
    std::optional<QString> message_;
};

// The primary "Good — start measuring" button, glowing while the level is in the window.
class ConfirmButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr Millis kGlow{200};

    explicit ConfirmButton(Scheduler& scheduler, QWidget* parent = nullptr);
    void setGlowing(bool glowing);
    double glow() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    FrameAnimation* fade_;
    QGraphicsDropShadowEffect* halo_;
    bool glowing_ = false;
    bool styling_ = false;  // its own style sheet changes its palette
};

// The parts the three level views share: the card page, the meter, the hint, the note and the wait line.
class LevelViewBase : public QWidget {
    Q_OBJECT
public:
    // The parts a view never placed have no parent and go with it.
    ~LevelViewBase() override;
    LevelMeter* meter() const { return meter_; }
    LevelHintLine* hintLine() const { return hint_; }
    MasterWaitLine* masterWait() const { return masterWait_; }
    const FirstWindowEntryHaptic& haptic() const { return haptic_; }

protected:
    LevelViewBase(Scheduler& scheduler, QWidget* parent);
    void showNote(const QString& note);
    bool eventFilter(QObject* watched, QEvent* event) override;
    QVBoxLayout* column() const { return column_; }

    Scheduler& scheduler_;
    QWidget* card_ = nullptr;
    QVBoxLayout* column_;
    LevelMeter* meter_;
    LevelHintLine* hint_;
    QWidget* noteSlot_;
    MasterWaitLine* masterWait_;
    FirstWindowEntryHaptic haptic_;
    QString shownNote_;
};

class LevelSetupView : public LevelViewBase {
    Q_OBJECT
public:
    LevelSetupView(Scheduler& scheduler, LevelViewInputs inputs, QWidget* parent = nullptr);
    void setInputs(LevelViewInputs inputs);
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* skipButton() const { return skip_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void rebuildChips(const QList<LevelStatusChip>& chips);

    LevelViewInputs inputs_;
    QWidget* headerSlot_;
    SectionHeader* header_ = nullptr;
    QStringList headerHelp_;
    QLabel* instruction_;
    QWidget* chips_;
    QStringList shownChips_;
    ConfirmButton* confirm_;
    QPushButton* skip_;
};

class LevelRedoView : public LevelViewBase {
    Q_OBJECT
public:
    LevelRedoView(Scheduler& scheduler, LevelViewInputs inputs, QWidget* parent = nullptr);
    void setInputs(LevelViewInputs inputs);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    LevelViewInputs inputs_;
    QWidget* headerSlot_;
    SectionHeader* header_ = nullptr;
    QString headerTitle_;
    QLabel* body_;
};

class LoopbackGainView : public LevelViewBase {
    Q_OBJECT
public:
    static constexpr double kFloorDbfs = -24.0;
    static constexpr double kTopDbfs = -12.0;

    LoopbackGainView(Scheduler& scheduler, LevelViewInputs inputs, QWidget* parent = nullptr);
    void setInputs(LevelViewInputs inputs);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    LevelViewInputs inputs_;
    QLabel* instruction_;
    QWidget* minimumSlot_;
    QPushButton* continue_;
    QPushButton* skip_;
};

}  // namespace quorvalen

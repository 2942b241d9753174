#pragma once

#include <QPushButton>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/ai_alignment_flow_state.h"

#include <QLabel>

namespace quorvalen {

class FrameAnimation;
class LineIcon;
class ProgressRing;

// One pill per expected capture of the round: done, current or still to come.
class ViaProgressChips : public QWidget {
    Q_OBJECT
public:
    enum class Look { done, current, pending };
    struct Chip {
        QString label;
        Look look = Look::pending;
        friend bool operator==(const Chip&, const Chip&) = default;
    };
    static QList<Chip> chipsFor(const AiAlignmentFlowState& state);

    explicit ViaProgressChips(QWidget* parent = nullptr);
    void setState(const AiAlignmentFlowState& state);
    const QList<Chip>& chips() const { return chips_; }

private:
    QList<Chip> chips_;
    bool built_ = false;
};

// "Before capturing" and one item per criterion of the engine kind.
class CaptureChecklist : public QWidget {
    Q_OBJECT
public:
    enum class Look { met, advisory, blocking };
    static Look lookOf(const CaptureReadiness& readiness, CaptureCriterion criterion);
    static QString keyOf(CaptureCriterion criterion);

    explicit CaptureChecklist(QWidget* parent = nullptr);
    void setReadiness(const CaptureReadiness& readiness);

private:
    QString shown_;
};

// The service's microphone placement text and distances.
class MicGuidanceCard : public QWidget {
    Q_OBJECT
public:
    explicit MicGuidanceCard(const MicrophoneGuidance& guidance, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The microphone in use, in the error colour when its measurement does not count or it is not the back one.
class MicStatusLabel : public QLabel {
    Q_OBJECT
public:
    explicit MicStatusLabel(QWidget* parent = nullptr);
    void setMic(const MicSelection& mic);
    bool isWarning() const { return warning_; }

private:
    bool warning_ = false;
};

// The pill of the signal playing; its icon pulses.
class PinkNoiseChip : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kPulse{900};

    PinkNoiseChip(Scheduler& scheduler, QWidget* parent = nullptr);
    void setLabel(const QString& label, bool sweep);
    QString label() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double iconOpacity() const;

    FrameAnimation* pulse_;
    QWidget* iconSlot_;
    QLabel* text_;
    bool sweep_ = false;
};

// The ring and the seconds left before the flow advances by itself; it always runs.
class AutoAdvanceCountdown : public QWidget {
    Q_OBJECT
public:
    AutoAdvanceCountdown(Scheduler& scheduler, Millis duration, QWidget* parent = nullptr);
    ~AutoAdvanceCountdown() override;
    int secondsLeft() const;
    double progress() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    Scheduler& scheduler_;
    Millis duration_;
    Millis startedAt_;
    TimerHandle ticker_;
    QLabel* seconds_;
};

// "Next" when the flow advances by hand; else the countdown and "Cancel auto-advance".
class StoredCurveActions : public QWidget {
    Q_OBJECT
public:
    StoredCurveActions(Scheduler& scheduler, Millis autoAdvanceAfter, std::function<void()> onCancelAutoAdvance,
                       std::function<void()> onAdvance, QWidget* parent = nullptr);
    void setAdvancesByHand(bool byHand);
    AutoAdvanceCountdown* countdown() const { return countdown_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    Scheduler& scheduler_;
    Millis duration_;
    std::optional<bool> byHand_;
    std::function<void()> cancel_;
    std::function<void()> advance_;
    AutoAdvanceCountdown* countdown_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

// What the automation does on the processor for the current capture.
// A picture of the badge's previous text, shrinking and fading out over it.
class LeavingText : public QWidget {
    Q_OBJECT
public:
    explicit LeavingText(QWidget* parent = nullptr);
    void start(const QPixmap& picture, const QString& text);
    // 0 as it starts to leave, 1 gone.
    void setProgress(double progress);
    double progress() const { return progress_; }
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
    QString text_;
    double progress_ = 1.0;
};

class AutomationBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kPulse{1400};
    static constexpr Millis kTextChange{220};
    static constexpr Millis kColorChange{260};

    struct Inputs {
        QString automationNote;
        std::optional<QString> isolatedViaId;
        std::optional<QString> othersMutedViaId;
        bool areViasReleasedCleanly = false;
        std::optional<QString> automationBusy;
    };

    explicit AutomationBadge(Scheduler& scheduler, QWidget* parent = nullptr);
    void setInputs(const AiAlignmentFlowState& state, const Inputs& inputs);
    QString text() const;
    // Between the success and the warning colour while the tone changes.
    QColor color() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColors();

    Scheduler& scheduler_;
    FrameAnimation* pulse_;
    FrameAnimation* tone_;
    FrameAnimation* textIn_;
    LeavingText* leaving_;
    QWidget* dot_;
    ProgressRing* ring_ = nullptr;
    QLabel* text_;
    QLabel* note_;
    LineIcon* remote_;
    bool warning_ = false;
};

}  // namespace quorvalen

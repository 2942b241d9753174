#pragma once

#include <QAbstractButton>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"
#include "widgets/line_icon.h"

namespace quorvalen {

// The framed tile of the band controls, 56 high: its face (an icon, else a text) in the text colour
// when enabled and in the disabled colour otherwise. One accessible button with its label.
class EqualizerTarget : public QAbstractButton {
    Q_OBJECT
public:
    EqualizerTarget(int width, std::optional<LineIconKind> icon, QString text, QWidget* parent = nullptr);
    void setLabel(const QString& label);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<LineIconKind> icon_;
};

// A 56-wide target that runs its action on a tap; disabled without one.
class SquareButton : public EqualizerTarget {
    Q_OBJECT
public:
    SquareButton(std::optional<LineIconKind> icon, QString text, QWidget* parent = nullptr);
    void setAction(std::function<void()> action);

private:
    std::function<void()> action_;
};

// A 64-wide target that steps at its press, again 300 ms later and then every 120 ms while held. The
// repetition ends at release, when the button is given another band, when its action goes and when it
// is removed.
class StepButton : public EqualizerTarget {
    Q_OBJECT
public:
    static constexpr Millis kFirstWait{300};
    static constexpr Millis kRepeat{120};

    StepButton(Scheduler& scheduler, LineIconKind icon, QWidget* parent = nullptr);
    ~StepButton() override;
    void setBand(int band);
    // None disables the button.
    void setOnStep(std::function<void()> onStep);
    bool isRepeating() const { return wait_.active() || repeat_.active(); }

private:
    void step();
    void stop();

    Scheduler& scheduler_;
    int band_ = -1;
    std::function<void()> onStep_;
    TimerHandle wait_;
    TimerHandle repeat_;
};

}  // namespace quorvalen

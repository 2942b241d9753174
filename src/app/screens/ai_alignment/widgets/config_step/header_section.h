#pragma once

#include <QAbstractButton>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/widgets/config_step/themed_section.h"

class QLabel;
class QStackedLayout;

namespace quorvalen {

class FrameAnimation;
class LineIcon;
class ProgressRing;

// The pill that tests the connection to the assistant, with a dot for the state of the last test.
class AssistantChip : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr Millis kDotFade{200};
    static constexpr int kDot = 14;

    explicit AssistantChip(Scheduler& scheduler, QWidget* parent = nullptr);

    // No action while a test runs: the chip does not react.
    void setState(bool testing, std::optional<bool> lastResult, std::function<void()> test);
    // "testing", "ok", "failed" or "idle".
    QString dotKey() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyLook();

    std::function<void()> test_;
    LineIcon* icon_;
    QLabel* text_;
    QWidget* dots_;
    QStackedLayout* dotStack_;
    ProgressRing* spinner_;
    LineIcon* ok_;
    LineIcon* failed_;
    QWidget* idle_;
    FrameAnimation* fade_;
};

// The first card of the step: its title with the connection help, the assistant chip and the line of
// a failed test, which tells a missing service address from a service that did not answer.
class HeaderSection : public ThemedSection {
    Q_OBJECT
public:
    explicit HeaderSection(Scheduler& scheduler, QWidget* parent = nullptr);

    void setState(bool testing, std::optional<bool> lastResult, std::function<void()> test, bool addressMissing = false);
    AssistantChip* chip() const { return chip_; }

protected:
    void applyLook() override;

private:
    AssistantChip* chip_;
    QLabel* failure_;
};

}  // namespace quorvalen

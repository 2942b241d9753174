#pragma once

#include <QWidget>
#include <functional>

namespace quorvalen {

// Wraps the lab's content: Space saves a graph and F measures the delay, while the lab's route is
// the current one, with neither Control, Alt nor Meta held and no text field focused. A handled
// key goes no further, so Space does not also press a focused button.
class LandingKeyboardShortcuts : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onTakeSnapshot;
        std::function<void()> onMeasureDelay;
        // Whether the lab's route is the current one; none counts as current.
        std::function<bool()> isCurrentRoute;
    };

    LandingKeyboardShortcuts(QWidget* child, Actions actions, QWidget* parent = nullptr);
    ~LandingKeyboardShortcuts() override;

    void setActions(Actions actions) { actions_ = std::move(actions); }
    // True when the key event is one of the two shortcuts and its action ran.
    bool handleKey(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Actions actions_;
};

}  // namespace quorvalen

#pragma once

#include <QWidget>
#include <functional>

namespace quorvalen {

// A home widget that runs its tap action on a click inside it or on Enter, Return or Space, and
// repaints while pressed. Without an action it reacts to nothing.
class HomeTapSurface : public QWidget {
    Q_OBJECT
public:
    explicit HomeTapSurface(QWidget* parent = nullptr);

    void setTap(std::function<void()> tap);
    bool hasTap() const { return bool(tap_); }
    bool pressed() const { return pressed_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // After the action was set or removed.
    virtual void tapChanged() {}

private:
    std::function<void()> tap_;
    bool pressed_ = false;
};

}  // namespace quorvalen

#pragma once

#include <QAbstractButton>
#include <QColor>
#include <functional>
#include <optional>

namespace quorvalen {

// The desk's button: a rounded box with a fill, a border and a centred child. A tap button runs its
// tap action on a tap or on keyboard activation; a hold button (one given onPress) reports the press
// at the first pointer's down and the release at that pointer's up, and keyboard activation gives
// both at once. It has no pressed look of its own; while keyboard focus is shown its border turns
// cyan. Assistive technology sees one button node with its label and a tap action while enabled.
class KivoPressable : public QAbstractButton {
    Q_OBJECT
public:
    struct Options {
        QString label;  // accessibility label
        QColor fill = QColor::fromRgba(0xFF1A1A1E);
        QColor border = QColor::fromRgba(0xFF3A3A40);
        std::function<void()> onTap;
        std::function<void()> onPress;
        std::function<void()> onRelease;
        QString key;  // objectName
        bool enabled = true;
        std::optional<bool> toggled;  // the on or off state announced, when given
        qreal radius = 12;
        qreal borderWidth = 1.5;
    };

    static QColor focusBorder() { return QColor::fromRgba(0xFF00D4FF); }

    KivoPressable(Options options, QWidget* child, QWidget* parent = nullptr);

    void setToggled(bool toggled);
    std::optional<bool> toggled() const { return options_.toggled; }
    void setPressableEnabled(bool enabled);
    bool pressableEnabled() const { return options_.enabled; }
    // Enabled, and not inside a disabled region (such as one the touch lock silences).
    bool usable() const;
    void setColours(const QColor& fill, const QColor& border);
    void setRadius(qreal radius);
    void setOnTap(std::function<void()> onTap) { options_.onTap = std::move(onTap); }
    void setHoldActions(std::function<void()> onPress, std::function<void()> onRelease);
    QColor fill() const { return options_.fill; }
    QColor border() const { return options_.border; }
    qreal radius() const { return options_.radius; }
    QWidget* child() const { return child_; }

    bool holds() const { return bool(options_.onPress); }
    bool down() const { return down_; }
    bool focusHighlight() const { return focusHighlight_; }
    // Keyboard or accessibility activation: the tap, or a press with its release.
    void activate();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(48, 48); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void nextCheckState() override {}

private:
    static constexpr int kMouse = -1;
    void pointerDown(int pointer);
    void pointerUp(int pointer);
    void press();
    void release();
    void setFocusHighlight(bool shown);

    Options options_;
    QWidget* child_;
    bool focusHighlight_ = false;
    bool down_ = false;
    std::optional<int> pointer_;
};

}  // namespace quorvalen

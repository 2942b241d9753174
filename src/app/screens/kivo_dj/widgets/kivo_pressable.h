#pragma once

#include <QAbstractButton>
#include <QColor>
#include <functional>

namespace quorvalen {

// The desk's button: a tap (or keyboard activation) runs the tap action; optional hold actions get
// the press and its release. Disabled, it ignores taps and is announced disabled. It has no
// pressed look of its own; focused, it draws a 2-wide outline.
class KivoPressable : public QAbstractButton {
    Q_OBJECT
public:
    struct Options {
        QString label;  // accessibility label
        QColor fill = QColor::fromRgba(0xFF1A1A1E);
        QColor border = QColor::fromRgba(0xFF3A3A40);
        std::function<void()> onTap;
        std::function<void()> onHoldStart;
        std::function<void()> onHoldEnd;
        QString key;  // objectName
        bool enabled = true;
        bool selected = false;
        qreal radius = 12;
        qreal borderWidth = 1;
    };

    KivoPressable(Options options, QWidget* child, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool selected() const { return isChecked(); }
    void setPressableEnabled(bool enabled);
    void setColours(const QColor& fill, const QColor& border);
    QWidget* child() const { return child_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(48, 48); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void nextCheckState() override {}

private:
    Options options_;
    QWidget* child_;
};

}  // namespace quorvalen

#pragma once

#include <QPointer>
#include <QWidget>

class QPainterPath;

namespace quorvalen {

class SurfaceShadow;

// A rounded surface over the blurred backdrop, with a soft shadow drawn by a sibling just
// beneath it (so the surface keeps its own size). Subclasses paint their fill on the backdrop.
class FrostedSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCornerRadius = 12;
    static constexpr double kBlurSigma = 12;

    explicit FrostedSurface(QWidget* parent = nullptr);
    ~FrostedSurface() override;

    // The shadow's sibling widget, null while the surface has no parent.
    QWidget* shadow() const;

protected:
    virtual void paintFill(QPainter& painter, const QPainterPath& shape) = 0;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void syncShadow();
    QPointer<SurfaceShadow> shadow_;
};

// Takes a widget out of its window, then deletes it later: a frosted surface that is destroyed looks
// through its window, which must not be one half torn down.
void discardFromWindow(QWidget* widget);

}  // namespace quorvalen

#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "core/time/scheduler.h"

class QWidget;

namespace quorvalen {

class FrameAnimation;
class Navigator;
class Route;

// The navigator nearest to the widget: an ancestor, else the application's root navigator.
Navigator* nearestNavigator(const QWidget* widget);

// Pushes the route so that its page grows out of the rectangle (global coordinates) with the corner
// radius; a plain named push while animations are off. The pushed route, or null.
Route* openGrowing(const QWidget* context, const QString& routeName, const QRectF& globalRect, double radius);

// A door a face opens through: a short press feedback, then the route grows out of the face's
// rectangle. Only an enabled door gives its face an open action.
class HomeDoor : public QObject {
    Q_OBJECT
public:
    static constexpr double kPressedScale = 0.96;
    static constexpr double kSlop = 18;

    HomeDoor(Scheduler& scheduler, QString routeName, double radius, QObject* parent = nullptr);

    const QString& routeName() const { return routeName_; }
    void setRouteName(const QString& name) { routeName_ = name; }
    double radius() const { return radius_; }
    void setEnabled(bool enabled);
    bool enabled() const { return enabled_; }
    bool pressed() const { return pressed_; }
    // The face's scale, 0.96 while pressed and enabled with animations on, else 1 (120 ms).
    double scale() const;

    void pointerDown(QPointF position);
    void pointerMove(QPointF position);
    void pointerUp();

    // Opens the route from the face: its top-left corner mapped to global coordinates and its own
    // untransformed size. False while disabled.
    bool open(const QWidget* context, QPointF globalTopLeft, QSizeF size);

signals:
    void changed();

private:
    void setPressed(bool pressed);

    QString routeName_;
    double radius_;
    bool enabled_ = true;
    bool pressed_ = false;
    QPointF downAt_;
    FrameAnimation* press_;
};

}  // namespace quorvalen

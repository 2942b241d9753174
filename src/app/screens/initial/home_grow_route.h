#pragma once

#include <QPainterPath>
#include <QRectF>

#include "navigation/page_transition.h"
#include "navigation/route.h"

namespace quorvalen {

// A rounded-rectangle clip that is rebuilt only when its rectangle or radius changes.
class RectClipper {
public:
    const QPainterPath& clipFor(const QRectF& rect, double radius);
    int builds() const { return builds_; }

private:
    QRectF rect_;
    double radius_ = -1;
    QPainterPath path_;
    int builds_ = 0;
};

// The grow: the page shown clipped to the door's rectangle, widening to the whole navigator while
// the page fades in; backwards it fades out during the first half while the clip shrinks back.
class HomeGrowTransition : public PageTransition {
public:
    static constexpr const char* kClipKey = "initial_grow_clip";

    HomeGrowTransition(QRectF doorRect, double radius) : doorRect_(doorRect), radius_(radius) {}

    QString key() const override { return QString::fromLatin1(kClipKey); }
    void paint(QPainter& painter, const QPixmap& page, const QSizeF& size, double value, bool forward) override;

    // The clip's rectangle and radius at the animation's value.
    QRectF clipRect(const QSizeF& size, double value, bool forward) const;
    double clipRadius(double value, bool forward) const;
    static double sizeCurve(double value, bool forward);
    static double contentOpacity(double value, bool forward);
    const QRectF& doorRect() const { return doorRect_; }

private:
    QRectF doorRect_;
    double radius_;
    RectClipper clipper_;
};

// A page route that grows out of a door's rectangle (in the navigator's coordinates).
class HomeGrowRoute : public Route {
    Q_OBJECT
public:
    HomeGrowRoute(QString name, QWidget* content, QRectF doorRect, double radius);
    HomeGrowTransition& grow() const { return *grow_; }

private:
    HomeGrowTransition* grow_;
};

}  // namespace quorvalen

/*
 * Draws small icons as vector strokes, with each icon's points given as fractions of a unit
 * square, so one description serves any size. Everything goes through paintLineIcon, which scales
 * the square into the target box, gathers the shape of the requested kind into one path and
 * strokes it at the end; a few kinds also paint filled details directly on the painter first. Two
 * users sit on top of it: lineIcon renders into a transparent pixmap and wraps it as a QIcon,
 * while the LineIcon widget keeps a kind, a colour and a rotation, and calls it from each paint
 * event. The widget's setters only store a changed value and schedule that repaint.
 */
#include "widgets/line_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <numbers>
#include <tuple>

namespace quorvalen {

namespace {

// Adds an open V as a subpath of its own, from one barb through the tip to the other. The side
// vector is the direction turned by a quarter, so the direction should be about one unit long, or
// the head grows with it. For tip (0.80, 0.36), direction (1, 0) and size 0.12, the barbs end at
// (0.68, 0.456) and (0.68, 0.264). The path's current point is then the second barb, so a caller
// must call moveTo before it goes on with a line.
void arrowHead(QPainterPath& path, QPointF tip, QPointF direction, double size) {
    const QPointF side(-direction.y(), direction.x());
    path.moveTo(tip - direction * size + side * size * 0.8);
    path.lineTo(tip);
    path.lineTo(tip - direction * size - side * size * 0.8);
}

// Takes the scale and origin as arguments because the point helper of paintLineIcon is local to
// that function. The outline is closed, so the sound waves or the cross that the callers add must
// begin with their own moveTo.
void speakerBody(QPainterPath& path, double s, QPointF o) {
    path.moveTo(o + QPointF(0.14 * s, 0.38 * s));
    path.lineTo(o + QPointF(0.30 * s, 0.38 * s));
    path.lineTo(o + QPointF(0.50 * s, 0.20 * s));
    path.lineTo(o + QPointF(0.50 * s, 0.80 * s));
    path.lineTo(o + QPointF(0.30 * s, 0.62 * s));
    path.lineTo(o + QPointF(0.14 * s, 0.62 * s));
    path.closeSubpath();
}

}  // namespace

// Fits the icon into the largest centred square of the box and leaves the painter's state as it
// found it. Most cases only fill the path and break, and the shared drawPath after the switch
// strokes it. A case that returns early must draw and restore by itself.
void paintLineIcon(QPainter& painter, LineIconKind kind, const QRectF& box, const QColor& color) {
    // Covers the pen, the brush and the render hint, which the cases below change freely. Each way
    // out of the function needs one matching restore.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the scale and the origin centres the square on the longer one. A box
    // of 24 by 16 at (0, 0) gives s = 16 and o = (4, 0), so the icon keeps its proportions instead
    // of stretching.
    const double s = std::min(box.width(), box.height());
    const QPointF o(box.center().x() - s / 2, box.center().y() - s / 2);
    // Maps a point of the unit square to painter coordinates, with y growing downwards, so 0.2 is
    // near the top. It yields positions only: radii, widths and heights have to be multiplied by s
    // separately.
    auto at = [&](double x, double y) { return o + QPointF(x * s, y * s); };
    // The stroke is a twelfth of the side but not thinner than 1.2: side 24 gives 2, while side 12
    // would give 1 and is raised to 1.2. The floor applies below side 14.4. Round caps reach half
    // a pen width past the end of a line, about 0.04 of the side, which is why the shapes mostly
    // stay clear of the square's edges.
    QPen pen(color, std::max(1.2, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // With no brush the final drawPath only strokes. A case that sets a brush for a filled detail
    // has to clear it again, or closed shapes in its path would be filled as well.
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    // There is no default branch: a kind without a case leaves the path empty and draws nothing,
    // so a new enumerator needs its case here.
    switch (kind) {
        case LineIconKind::minus:
            path.moveTo(at(0.22, 0.5));
            path.lineTo(at(0.78, 0.5));
            break;
        case LineIconKind::plus:
            path.moveTo(at(0.22, 0.5));
            path.lineTo(at(0.78, 0.5));
            path.moveTo(at(0.5, 0.22));
            path.lineTo(at(0.5, 0.78));
            break;
        case LineIconKind::pencil:
            path.moveTo(at(0.2, 0.8));
            path.lineTo(at(0.26, 0.6));
            path.lineTo(at(0.66, 0.2));
            path.lineTo(at(0.8, 0.34));
            path.lineTo(at(0.4, 0.74));
            path.closeSubpath();
            // The band across the pencil runs parallel to its blunt end and stops exactly on the
            // long sides: x + y is 0.86 along one side and 1.14 along the other, as at (0.58,
            // 0.28) and (0.72, 0.42).
            path.moveTo(at(0.58, 0.28));
            path.lineTo(at(0.72, 0.42));
            break;
        case LineIconKind::speaker:
            speakerBody(path, s, o);
            path.moveTo(at(0.62, 0.38));
            // A quadratic curve gets only halfway to its control point, so this wave bulges to x =
            // 0.66, not 0.70, and the outer one to 0.78, not 0.86.
            path.quadTo(at(0.70, 0.5), at(0.62, 0.62));
            path.moveTo(at(0.70, 0.28));
            path.quadTo(at(0.86, 0.5), at(0.70, 0.72));
            break;
        case LineIconKind::speakerOff:
            speakerBody(path, s, o);
            path.moveTo(at(0.62, 0.38));
            path.lineTo(at(0.86, 0.62));
            path.moveTo(at(0.86, 0.38));
            path.lineTo(at(0.62, 0.62));
            break;
        case LineIconKind::tune:
            for (double y : {0.28, 0.5, 0.72}) {
                path.moveTo(at(0.16, y));
                path.lineTo(at(0.84, y));
            }
            // The knobs are painted at once, before the three lines in the path are stroked over
            // them in the same colour. The pen is still active, so a knob's visible radius is 0.07
            // plus half the stroke, about 0.11 of the side.
            painter.setBrush(color);
            painter.drawEllipse(at(0.34, 0.28), s * 0.07, s * 0.07);
            painter.drawEllipse(at(0.64, 0.5), s * 0.07, s * 0.07);
            painter.drawEllipse(at(0.44, 0.72), s * 0.07, s * 0.07);
            painter.setBrush(Qt::NoBrush);
            break;
        case LineIconKind::equalizer:
            path.moveTo(at(0.25, 0.82));
            path.lineTo(at(0.25, 0.45));
            path.moveTo(at(0.5, 0.82));
            path.lineTo(at(0.5, 0.18));
            path.moveTo(at(0.75, 0.82));
            path.lineTo(at(0.75, 0.58));
            break;
        case LineIconKind::clock:
            path.addEllipse(at(0.5, 0.5), s * 0.34, s * 0.34);
            // Both hands are one polyline through the centre, so they meet in a round join there
            // instead of two overlapping caps.
            path.moveTo(at(0.5, 0.3));
            path.lineTo(at(0.5, 0.5));
            path.lineTo(at(0.64, 0.6));
            break;
        case LineIconKind::swapHorizontal:
            path.moveTo(at(0.18, 0.36));
            path.lineTo(at(0.80, 0.36));
            arrowHead(path, at(0.80, 0.36), QPointF(1, 0), s * 0.12);
            // The moveTo is needed because arrowHead left the current point at the end of a barb;
            // without it the second shaft would start from there.
            path.moveTo(at(0.82, 0.64));
            path.lineTo(at(0.20, 0.64));
            arrowHead(path, at(0.20, 0.64), QPointF(-1, 0), s * 0.12);
            break;
        case LineIconKind::swapVertical:
            path.moveTo(at(0.36, 0.82));
            path.lineTo(at(0.36, 0.20));
            // Since y grows downwards, direction (0, -1) points up and (0, 1) below points down.
            arrowHead(path, at(0.36, 0.20), QPointF(0, -1), s * 0.12);
            path.moveTo(at(0.64, 0.18));
            path.lineTo(at(0.64, 0.80));
            arrowHead(path, at(0.64, 0.80), QPointF(0, 1), s * 0.12);
            break;
        case LineIconKind::errorOutline:
            path.addEllipse(at(0.5, 0.5), s * 0.36, s * 0.36);
            path.moveTo(at(0.5, 0.30));
            path.lineTo(at(0.5, 0.54));
            painter.setBrush(color);
            painter.drawEllipse(at(0.5, 0.68), s * 0.05, s * 0.05);
            // Clearing the brush matters here: the ring is already in the path, and the final
            // drawPath would otherwise turn it into a solid disc that hides the mark.
            painter.setBrush(Qt::NoBrush);
            break;
        case LineIconKind::restart: {
            const QRectF ring(at(0.2, 0.2), QSizeF(s * 0.6, s * 0.6));
            // Qt measures arc angles in degrees, counterclockwise from three o'clock. The arc
            // starts at 100, just left of the top, and sweeps 290 to end at 390, that is 30,
            // leaving a gap of 70 degrees at the upper right. arcMoveTo with the same rectangle
            // and start angle comes first, because arcTo would otherwise join the current point to
            // the start of the arc with a line.
            path.arcMoveTo(ring, 100);
            path.arcTo(ring, 100, 290);
            arrowHead(path, path.pointAtPercent(0), QPointF(-1, -0.15), s * 0.12);
            break;
        }
        case LineIconKind::arrowDropDown:
            // The triangle is filled with the pen off, so its corners stay sharp and its size is
            // exact, unlike the stroked icons. It draws its own path and returns, hence the
            // restore here.
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            path.moveTo(at(0.28, 0.40));
            path.lineTo(at(0.72, 0.40));
            path.lineTo(at(0.5, 0.64));
            path.closeSubpath();
            painter.drawPath(path);
            painter.restore();
            return;
        case LineIconKind::check:
            path.moveTo(at(0.2, 0.52));
            path.lineTo(at(0.42, 0.72));
            path.lineTo(at(0.8, 0.3));
            break;
        case LineIconKind::lock:
            path.addRoundedRect(QRectF(at(0.24, 0.46), QSizeF(s * 0.52, s * 0.36)), s * 0.06, s * 0.06);
            path.moveTo(at(0.34, 0.46));
            path.lineTo(at(0.34, 0.34));
            // The rectangle is chosen so that its left edge at 180 degrees is (0.34, 0.34), where
            // the line above ended, so no extra segment appears. The negative sweep runs clockwise
            // over the top to (0.66, 0.34), and the last line brings the shackle down to the body
            // at 0.46. Moving the rectangle means moving both legs.
            path.arcTo(QRectF(at(0.34, 0.18), QSizeF(s * 0.32, s * 0.32)), 180, -180);
            path.lineTo(at(0.66, 0.46));
            break;
        case LineIconKind::eye:
        case LineIconKind::eyeOff:
            path.moveTo(at(0.14, 0.5));
            // The lids are two curves between the same corners. With control points at 0.14 and
            // 0.86 they reach y = 0.32 and 0.68, which leaves room for the pupil of radius 0.11.
            path.quadTo(at(0.5, 0.14), at(0.86, 0.5));
            path.quadTo(at(0.5, 0.86), at(0.14, 0.5));
            path.addEllipse(at(0.5, 0.5), s * 0.11, s * 0.11);
            // The struck-out variants in this switch share the base shape and only append a
            // diagonal, so a change to the base affects both kinds.
            if (kind == LineIconKind::eyeOff) {
                path.moveTo(at(0.2, 0.2));
                path.lineTo(at(0.8, 0.8));
            }
            break;
        case LineIconKind::login:
            // The frame is left open on its left side, and the arrow enters through that opening
            // to end at 0.62, inside the right edge at 0.8.
            path.moveTo(at(0.5, 0.2));
            path.lineTo(at(0.8, 0.2));
            path.lineTo(at(0.8, 0.8));
            path.lineTo(at(0.5, 0.8));
            path.moveTo(at(0.18, 0.5));
            path.lineTo(at(0.62, 0.5));
            path.moveTo(at(0.48, 0.36));
            path.lineTo(at(0.62, 0.5));
            path.lineTo(at(0.48, 0.64));
            break;
        case LineIconKind::mail:
        case LineIconKind::unreadMail:
            // QRectF built from two points takes opposite corners, while from a point and a QSizeF
            // it takes a width and a height. Both forms occur in this switch, so check which one a
            // line uses before changing its numbers.
            path.addRect(QRectF(at(0.14, 0.28), at(0.86, 0.74)));
            path.moveTo(at(0.14, 0.28));
            path.lineTo(at(0.5, 0.54));
            path.lineTo(at(0.86, 0.28));
            // The badge is a circle 0.18 wide centred on (0.83, 0.23), sitting over the envelope's
            // top right corner at (0.86, 0.28).
            if (kind == LineIconKind::unreadMail) path.addEllipse(QRectF(at(0.74, 0.14), at(0.92, 0.32)));
            break;
        case LineIconKind::play:
            path.moveTo(at(0.32, 0.2));
            path.lineTo(at(0.8, 0.5));
            path.lineTo(at(0.32, 0.8));
            path.closeSubpath();
            break;
        case LineIconKind::pause:
            // The bars are outlines, not solid: each is 0.12 wide and the stroke takes about 0.083
            // of that, so only a thin slit of some 0.037 stays open inside. A narrower bar would
            // close up.
            path.addRoundedRect(QRectF(at(0.3, 0.22), at(0.42, 0.78)), s * 0.03, s * 0.03);
            path.addRoundedRect(QRectF(at(0.58, 0.22), at(0.7, 0.78)), s * 0.03, s * 0.03);
            break;
        case LineIconKind::stop:
            path.addRoundedRect(QRectF(at(0.25, 0.25), at(0.75, 0.75)), s * 0.06, s * 0.06);
            break;
        case LineIconKind::microphone:
        case LineIconKind::microphoneOff:
            // The corner radius of 0.12 is half the width of 0.24, which turns the short ends into
            // half circles and the rectangle into a capsule.
            path.addRoundedRect(QRectF(at(0.38, 0.12), at(0.62, 0.58)), s * 0.12, s * 0.12);
            path.moveTo(at(0.26, 0.46));
            // The holder's lowest point is a quarter of 0.46 plus three quarters of 0.78, which is
            // y = 0.70. The stem starts at exactly that height, so altering the control points
            // would detach it.
            path.cubicTo(at(0.26, 0.78), at(0.74, 0.78), at(0.74, 0.46));
            path.moveTo(at(0.5, 0.7));
            path.lineTo(at(0.5, 0.88));
            path.moveTo(at(0.36, 0.88));
            path.lineTo(at(0.64, 0.88));
            if (kind == LineIconKind::microphoneOff) {
                path.moveTo(at(0.16, 0.16));
                path.lineTo(at(0.84, 0.84));
            }
            break;
        case LineIconKind::cable:
            path.addRoundedRect(QRectF(at(0.38, 0.14), at(0.62, 0.4)), s * 0.04, s * 0.04);
            path.moveTo(at(0.44, 0.14));
            path.lineTo(at(0.44, 0.06));
            path.moveTo(at(0.56, 0.14));
            path.lineTo(at(0.56, 0.06));
            // The lead starts on the middle of the plug's lower edge, 0.4, and then wanders to the
            // lower left in one curve.
            path.moveTo(at(0.5, 0.4));
            path.cubicTo(at(0.5, 0.7), at(0.2, 0.62), at(0.3, 0.92));
            break;
        case LineIconKind::arrowUp:
            path.moveTo(at(0.5, 0.8));
            path.lineTo(at(0.5, 0.2));
            path.moveTo(at(0.26, 0.44));
            path.lineTo(at(0.5, 0.2));
            path.lineTo(at(0.74, 0.44));
            break;
        case LineIconKind::keyOff:
            path.addEllipse(at(0.32, 0.5), s * 0.13, s * 0.13);
            // The shaft begins at 0.45, the right edge of the ring, which is 0.32 plus the radius
            // 0.13.
            path.moveTo(at(0.45, 0.5));
            path.lineTo(at(0.84, 0.5));
            path.moveTo(at(0.72, 0.5));
            path.lineTo(at(0.72, 0.64));
            path.moveTo(at(0.18, 0.18));
            path.lineTo(at(0.82, 0.82));
            break;
        case LineIconKind::searchOff:
            path.addEllipse(at(0.42, 0.42), s * 0.22, s * 0.22);
            // The handle leaves the lens on its diagonal: the rim there is at 0.42 + 0.22 * 0.707,
            // about 0.576, so 0.58 touches it.
            path.moveTo(at(0.58, 0.58));
            path.lineTo(at(0.82, 0.82));
            // The strike lies on the same diagonal as the handle, so it is kept inside the lens.
            // Its ends are 0.17 from the centre against a radius of 0.22, which keeps the two
            // lines apart.
            path.moveTo(at(0.3, 0.3));
            path.lineTo(at(0.54, 0.54));
            break;
        case LineIconKind::search:
            path.addEllipse(at(0.42, 0.42), s * 0.22, s * 0.22);
            path.moveTo(at(0.58, 0.58));
            path.lineTo(at(0.82, 0.82));
            break;
        case LineIconKind::devices:
            path.addRoundedRect(QRectF(at(0.12, 0.24), QSizeF(s * 0.5, s * 0.4)), s * 0.04, s * 0.04);
            path.moveTo(at(0.2, 0.76));
            path.lineTo(at(0.54, 0.76));
            path.addRoundedRect(QRectF(at(0.66, 0.36), QSizeF(s * 0.22, s * 0.42)), s * 0.04, s * 0.04);
            break;
        case LineIconKind::locationOff:
            path.moveTo(at(0.5, 0.84));
            path.quadTo(at(0.24, 0.54), at(0.26, 0.40));
            // The left curve ends at (0.26, 0.40), which is this circle's point at 180 degrees, so
            // the outline runs on without a corner segment. The clockwise half turn ends at (0.74,
            // 0.40), from where the last curve returns to the tip.
            path.arcTo(QRectF(at(0.26, 0.16), QSizeF(s * 0.48, s * 0.48)), 180, -180);
            path.quadTo(at(0.76, 0.54), at(0.5, 0.84));
            path.addEllipse(at(0.5, 0.40), s * 0.08, s * 0.08);
            path.moveTo(at(0.18, 0.18));
            path.lineTo(at(0.82, 0.82));
            break;
        case LineIconKind::bluetooth:
        case LineIconKind::bluetoothOff:
            // The whole rune is one polyline without lifting the pen, so the order of the six
            // points matters: in from the upper left, down to the lower tip, up the spine and out
            // to the lower left.
            path.moveTo(at(0.32, 0.34));
            path.lineTo(at(0.66, 0.64));
            path.lineTo(at(0.5, 0.8));
            path.lineTo(at(0.5, 0.2));
            path.lineTo(at(0.66, 0.36));
            path.lineTo(at(0.32, 0.66));
            if (kind == LineIconKind::bluetoothOff) {
                path.moveTo(at(0.18, 0.18));
                path.lineTo(at(0.82, 0.82));
            }
            break;
        case LineIconKind::bluetoothSearching:
            // The rune a little to the left, two arcs of the search to its right.
            path.moveTo(at(0.22, 0.34));
            path.lineTo(at(0.56, 0.64));
            path.lineTo(at(0.4, 0.8));
            path.lineTo(at(0.4, 0.2));
            path.lineTo(at(0.56, 0.36));
            path.lineTo(at(0.22, 0.66));
            // Both arcs are symmetric about three o'clock and centred on y = 0.5: this one runs
            // clockwise from 60 to -60 degrees, the wider one from 50 to -50. To change an
            // opening, keep the sweep at minus twice the start angle.
            path.arcMoveTo(QRectF(at(0.58, 0.38), at(0.82, 0.62)), 60);
            path.arcTo(QRectF(at(0.58, 0.38), at(0.82, 0.62)), 60, -120);
            path.arcMoveTo(QRectF(at(0.56, 0.24), at(1.0, 0.76)), 50);
            path.arcTo(QRectF(at(0.56, 0.24), at(1.0, 0.76)), 50, -100);
            break;
        case LineIconKind::usb:
            path.moveTo(at(0.5, 0.86));
            path.lineTo(at(0.5, 0.2));
            path.moveTo(at(0.4, 0.3));
            path.lineTo(at(0.5, 0.14));
            path.lineTo(at(0.6, 0.3));
            path.moveTo(at(0.5, 0.66));
            path.lineTo(at(0.3, 0.52));
            path.lineTo(at(0.3, 0.4));
            // The left branch ends in a ring and the right one in a square whose lower edge, 0.34,
            // is where its line stops. addEllipse and addRect begin subpaths of their own, so the
            // next branch needs a fresh moveTo.
            path.addEllipse(at(0.3, 0.36), s * 0.05, s * 0.05);
            path.moveTo(at(0.5, 0.56));
            path.lineTo(at(0.7, 0.44));
            path.lineTo(at(0.7, 0.34));
            path.addRect(QRectF(at(0.65, 0.24), at(0.75, 0.34)));
            path.addEllipse(at(0.5, 0.86), s * 0.06, s * 0.06);
            break;
        case LineIconKind::phone:
            path.moveTo(at(0.24, 0.16));
            path.lineTo(at(0.38, 0.16));
            path.lineTo(at(0.44, 0.32));
            path.lineTo(at(0.36, 0.4));
            path.quadTo(at(0.44, 0.56), at(0.6, 0.64));
            path.lineTo(at(0.68, 0.56));
            path.lineTo(at(0.84, 0.62));
            path.lineTo(at(0.84, 0.76));
            path.quadTo(at(0.8, 0.84), at(0.7, 0.84));
            path.quadTo(at(0.18, 0.78), at(0.16, 0.28));
            // The outline is closed by returning to its first point instead of calling
            // closeSubpath. The round caps overlap there and look like a join.
            path.quadTo(at(0.16, 0.18), at(0.24, 0.16));
            break;
        case LineIconKind::helpCircle:
            path.addEllipse(at(0.5, 0.5), s * 0.36, s * 0.36);
            path.moveTo(at(0.38, 0.4));
            path.quadTo(at(0.38, 0.28), at(0.5, 0.28));
            path.quadTo(at(0.62, 0.28), at(0.62, 0.4));
            path.quadTo(at(0.62, 0.48), at(0.5, 0.52));
            path.lineTo(at(0.5, 0.6));
            // This ring of radius 0.02 is narrower than half the stroke, about 0.042, so stroking
            // alone covers its centre and it shows as a solid dot without a brush.
            path.addEllipse(at(0.5, 0.71), s * 0.02, s * 0.02);
            break;
        case LineIconKind::chevronRight:
            path.moveTo(at(0.4, 0.26));
            path.lineTo(at(0.64, 0.5));
            path.lineTo(at(0.4, 0.74));
            break;
        case LineIconKind::arrowForward:
            path.moveTo(at(0.2, 0.5));
            path.lineTo(at(0.8, 0.5));
            path.moveTo(at(0.56, 0.26));
            path.lineTo(at(0.8, 0.5));
            path.lineTo(at(0.56, 0.74));
            break;
        case LineIconKind::power: {
            const QRectF ring(at(0.22, 0.24), QSizeF(s * 0.56, s * 0.56));
            // The sweep of -300 goes clockwise from 60 to -240 degrees, which is 120. The
            // remaining gap of 60 degrees is centred on the top, and the vertical line passes
            // through it.
            path.arcMoveTo(ring, 60);
            path.arcTo(ring, 60, -300);
            path.moveTo(at(0.5, 0.16));
            path.lineTo(at(0.5, 0.5));
            break;
        }
        case LineIconKind::bluetoothConnected:
            // The rune is narrower than in the plain Bluetooth icon, 0.36 to 0.64, to leave room
            // for a dot on either side of it.
            path.moveTo(at(0.36, 0.34));
            path.lineTo(at(0.64, 0.64));
            path.lineTo(at(0.5, 0.8));
            path.lineTo(at(0.5, 0.2));
            path.lineTo(at(0.64, 0.36));
            path.lineTo(at(0.36, 0.66));
            painter.setBrush(color);
            painter.drawEllipse(at(0.2, 0.5), s * 0.05, s * 0.05);
            painter.drawEllipse(at(0.8, 0.5), s * 0.05, s * 0.05);
            painter.setBrush(Qt::NoBrush);
            break;
        case LineIconKind::sparkles: {
            // Four-pointed stars: a large one and two small ones.
            auto star = [&](QPointF c, double r) {
                // The control points lie 0.28 r from the centre on both axes. A straight side
                // would pass through 0.5 r, but the curve's middle is at 0.39 r, so the sides bend
                // inwards and the four tips look sharp. A larger factor makes the star fuller, and
                // at 0.5 it becomes a plain diamond.
                const double w = r * 0.28;
                path.moveTo(c + QPointF(0, -r));
                path.quadTo(c + QPointF(w, -w), c + QPointF(r, 0));
                path.quadTo(c + QPointF(w, w), c + QPointF(0, r));
                path.quadTo(c + QPointF(-w, w), c + QPointF(-r, 0));
                path.quadTo(c + QPointF(-w, -w), c + QPointF(0, -r));
            };
            // Centres are mapped through the point helper, while radii are passed already
            // multiplied by s, as the lambda adds them as plain offsets.
            star(at(0.42, 0.56), s * 0.3);
            star(at(0.76, 0.24), s * 0.13);
            star(at(0.78, 0.78), s * 0.09);
            break;
        }
        case LineIconKind::dashboard:
            // The two columns stack a tall and a short tile in opposite order. Both fill 0.18 to
            // 0.82 with the same gap of 0.08: 0.36 + 0.08 + 0.2 = 0.64 on the left, and the same
            // sum reversed on the right. A changed height has to be balanced within its column.
            path.addRoundedRect(QRectF(at(0.18, 0.18), QSizeF(s * 0.28, s * 0.36)), s * 0.04, s * 0.04);
            path.addRoundedRect(QRectF(at(0.54, 0.18), QSizeF(s * 0.28, s * 0.2)), s * 0.04, s * 0.04);
            path.addRoundedRect(QRectF(at(0.18, 0.62), QSizeF(s * 0.28, s * 0.2)), s * 0.04, s * 0.04);
            path.addRoundedRect(QRectF(at(0.54, 0.46), QSizeF(s * 0.28, s * 0.36)), s * 0.04, s * 0.04);
            break;
        case LineIconKind::arrowBack:
            path.moveTo(at(0.8, 0.5));
            path.lineTo(at(0.2, 0.5));
            path.moveTo(at(0.44, 0.26));
            path.lineTo(at(0.2, 0.5));
            path.lineTo(at(0.44, 0.74));
            break;
        case LineIconKind::personAdd:
            path.addEllipse(at(0.4, 0.34), s * 0.14, s * 0.14);
            path.moveTo(at(0.14, 0.82));
            // The shoulders reach their top at a quarter of 0.82 plus three quarters of 0.56,
            // about y = 0.625, which stays below the head's lower edge at 0.48.
            path.cubicTo(at(0.14, 0.56), at(0.66, 0.56), at(0.66, 0.82));
            path.moveTo(at(0.8, 0.3));
            path.lineTo(at(0.8, 0.54));
            path.moveTo(at(0.68, 0.42));
            path.lineTo(at(0.92, 0.42));
            break;
        case LineIconKind::markEmailRead:
            // The envelope is an open line that stops at (0.52, 0.74) and (0.86, 0.5). The missing
            // lower right corner is where the check mark goes.
            path.moveTo(at(0.52, 0.74));
            path.lineTo(at(0.14, 0.74));
            path.lineTo(at(0.14, 0.26));
            path.lineTo(at(0.86, 0.26));
            path.lineTo(at(0.86, 0.5));
            path.moveTo(at(0.14, 0.26));
            path.lineTo(at(0.5, 0.5));
            path.lineTo(at(0.86, 0.26));
            path.moveTo(at(0.6, 0.72));
            path.lineTo(at(0.7, 0.82));
            path.lineTo(at(0.9, 0.6));
            break;
        case LineIconKind::warning:
            path.moveTo(at(0.5, 0.16));
            path.lineTo(at(0.88, 0.82));
            path.lineTo(at(0.12, 0.82));
            path.closeSubpath();
            path.moveTo(at(0.5, 0.4));
            path.lineTo(at(0.5, 0.6));
            // A line only 0.01 long: its round caps make it a dot as wide as the stroke. With flat
            // caps it would almost vanish.
            path.moveTo(at(0.5, 0.71));
            path.lineTo(at(0.5, 0.72));
            break;
        case LineIconKind::checkCircle:
            path.addEllipse(at(0.5, 0.5), s * 0.36, s * 0.36);
            path.moveTo(at(0.34, 0.5));
            path.lineTo(at(0.45, 0.62));
            path.lineTo(at(0.67, 0.39));
            break;
        case LineIconKind::lightbulb:
            path.moveTo(at(0.4, 0.68));
            path.cubicTo(at(0.4, 0.56), at(0.24, 0.5), at(0.24, 0.38));
            path.cubicTo(at(0.24, 0.22), at(0.36, 0.12), at(0.5, 0.12));
            path.cubicTo(at(0.64, 0.12), at(0.76, 0.22), at(0.76, 0.38));
            path.cubicTo(at(0.76, 0.5), at(0.6, 0.56), at(0.6, 0.68));
            // Closing the subpath draws the flat base from (0.6, 0.68) back to (0.4, 0.68); the
            // two shorter lines below it are separate.
            path.closeSubpath();
            path.moveTo(at(0.41, 0.78));
            path.lineTo(at(0.59, 0.78));
            path.moveTo(at(0.44, 0.88));
            path.lineTo(at(0.56, 0.88));
            break;
        case LineIconKind::help:
            path.addEllipse(at(0.5, 0.5), s * 0.38, s * 0.38);
            path.moveTo(at(0.38, 0.4));
            path.cubicTo(at(0.38, 0.26), at(0.62, 0.26), at(0.62, 0.4));
            // The second curve starts straight down and ends straight down, since each control
            // point is directly above or below its neighbouring end, so the hook flows smoothly
            // into the stem at (0.5, 0.6).
            path.cubicTo(at(0.62, 0.5), at(0.5, 0.5), at(0.5, 0.6));
            path.moveTo(at(0.5, 0.7));
            path.lineTo(at(0.5, 0.71));
            break;
        case LineIconKind::close:
            path.moveTo(at(0.26, 0.26));
            path.lineTo(at(0.74, 0.74));
            path.moveTo(at(0.74, 0.26));
            path.lineTo(at(0.26, 0.74));
            break;
        case LineIconKind::chevronLeft:
            path.moveTo(at(0.6, 0.24));
            path.lineTo(at(0.34, 0.5));
            path.lineTo(at(0.6, 0.76));
            break;
        case LineIconKind::touch:
            path.addEllipse(at(0.5, 0.34), s * 0.08, s * 0.08);
            path.addEllipse(at(0.5, 0.34), s * 0.2, s * 0.2);
            // The shaft starts at 0.42, the lower edge of the inner circle of radius 0.08 around
            // 0.34, and so crosses the outer ring.
            path.moveTo(at(0.5, 0.42));
            path.lineTo(at(0.5, 0.84));
            path.moveTo(at(0.36, 0.68));
            path.lineTo(at(0.5, 0.84));
            path.lineTo(at(0.64, 0.68));
            break;
        case LineIconKind::sidebar:
            path.addRoundedRect(QRectF(at(0.16, 0.22), QSizeF(s * 0.68, s * 0.56)), s * 0.06, s * 0.06);
            // The divider runs from 0.22 to 0.78, which are the frame's top and its bottom, 0.22 +
            // 0.56. It has to follow if the frame's height changes.
            path.moveTo(at(0.38, 0.22));
            path.lineTo(at(0.38, 0.78));
            break;
        case LineIconKind::bookmarkPlus:
            path.moveTo(at(0.26, 0.16));
            path.lineTo(at(0.74, 0.16));
            path.lineTo(at(0.74, 0.86));
            // This point at 0.7 lies above the lower corners at 0.86 and cuts the notch into the
            // ribbon.
            path.lineTo(at(0.5, 0.7));
            path.lineTo(at(0.26, 0.86));
            path.closeSubpath();
            path.moveTo(at(0.38, 0.4));
            path.lineTo(at(0.62, 0.4));
            path.moveTo(at(0.5, 0.28));
            path.lineTo(at(0.5, 0.52));
            break;
        case LineIconKind::gear: {
            path.addEllipse(at(0.5, 0.5), s * 0.12, s * 0.12);
            constexpr int kTeeth = 8;
            for (int i = 0; i < kTeeth * 2; ++i) {
                // Each tooth takes two corners, one at radius 0.36 and the next at 0.27, with half
                // a tooth's angle between them. Corner 0 is at (0.86, 0.5) and corner 1, at 22.5
                // degrees, at about (0.749, 0.603). The count of corners must stay even, or two of
                // equal radius would meet at the seam.
                const double angle = i * std::numbers::pi / kTeeth;
                const double radius = (i % 2 == 0) ? 0.36 : 0.27;
                const QPointF point = at(0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle));
                if (i == 0) path.moveTo(point);
                else path.lineTo(point);
            }
            // Joins the last corner, number 15, to the first, completing the rim.
            path.closeSubpath();
            break;
        }
        case LineIconKind::deleteBin:
            path.moveTo(at(0.2, 0.28));
            path.lineTo(at(0.8, 0.28));
            path.moveTo(at(0.4, 0.28));
            path.lineTo(at(0.4, 0.18));
            path.lineTo(at(0.6, 0.18));
            path.lineTo(at(0.6, 0.28));
            path.moveTo(at(0.28, 0.28));
            path.lineTo(at(0.32, 0.84));
            path.lineTo(at(0.68, 0.84));
            path.lineTo(at(0.72, 0.28));
            path.moveTo(at(0.44, 0.42));
            path.lineTo(at(0.44, 0.7));
            path.moveTo(at(0.56, 0.42));
            path.lineTo(at(0.56, 0.7));
            break;
        case LineIconKind::sync:
        case LineIconKind::syncProblem: {
            const QRectF ring(at(0.2, 0.2), QSizeF(s * 0.6, s * 0.6));
            // The two arcs cover 20 to 160 and 200 to 340 degrees, leaving gaps of 40 degrees on
            // the left and right for the heads.
            path.arcMoveTo(ring, 20);
            path.arcTo(ring, 20, 140);
            // The current position is still the end of the arc, about (0.218, 0.397), because it
            // is read before arrowHead adds anything. The direction roughly follows the
            // counterclockwise travel there, down and slightly left; the second head is its mirror
            // through the centre.
            arrowHead(path, path.currentPosition(), QPointF(-0.2, 1), s * 0.1);
            path.arcMoveTo(ring, 200);
            path.arcTo(ring, 200, 140);
            arrowHead(path, path.currentPosition(), QPointF(0.2, -1), s * 0.1);
            if (kind == LineIconKind::syncProblem) {
                path.moveTo(at(0.5, 0.38));
                path.lineTo(at(0.5, 0.54));
                path.moveTo(at(0.5, 0.63));
                path.lineTo(at(0.5, 0.64));
            }
            break;
        }
        case LineIconKind::download:
            path.moveTo(at(0.5, 0.18));
            path.lineTo(at(0.5, 0.64));
            arrowHead(path, at(0.5, 0.64), QPointF(0, 1), s * 0.18);
            path.moveTo(at(0.22, 0.82));
            path.lineTo(at(0.78, 0.82));
            break;
        case LineIconKind::undo:
            path.moveTo(at(0.24, 0.4));
            path.lineTo(at(0.62, 0.4));
            path.cubicTo(at(0.86, 0.4), at(0.86, 0.78), at(0.62, 0.78));
            path.lineTo(at(0.4, 0.78));
            // The head goes on the start of the line but is added last, so that its change of the
            // current point does not interrupt the curve.
            arrowHead(path, at(0.24, 0.4), QPointF(-1, 0), s * 0.14);
            break;
        case LineIconKind::linkOff:
            // The radius of 0.12 is half the height of 0.24, so each link is a pill. The space
            // from 0.42 to 0.58 between them shows the break, and the diagonal crosses it.
            path.addRoundedRect(QRectF(at(0.12, 0.38), QSizeF(s * 0.3, s * 0.24)), s * 0.12, s * 0.12);
            path.addRoundedRect(QRectF(at(0.58, 0.38), QSizeF(s * 0.3, s * 0.24)), s * 0.12, s * 0.12);
            path.moveTo(at(0.2, 0.2));
            path.lineTo(at(0.8, 0.8));
            break;
        case LineIconKind::dragGrip:
            // Solid dots without a pen, so their radius is exactly 0.06 of the side. They are
            // painted straight away and the path stays unused, which is why this case restores and
            // returns itself.
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            for (double x : {0.38, 0.62})
                for (double y : {0.3, 0.5, 0.7}) painter.drawEllipse(at(x, y), s * 0.06, s * 0.06);
            painter.restore();
            return;
        case LineIconKind::musicNote:
            path.addEllipse(at(0.36, 0.72), s * 0.12, s * 0.1);
            // The stem stands on the right edge of the note head, 0.36 + 0.12 = 0.48.
            path.moveTo(at(0.48, 0.72));
            path.lineTo(at(0.48, 0.18));
            path.quadTo(at(0.6, 0.3), at(0.76, 0.34));
            break;
        case LineIconKind::phoneSpeaker:
            path.addRoundedRect(QRectF(at(0.22, 0.14), QSizeF(s * 0.34, s * 0.72)), s * 0.06, s * 0.06);
            path.moveTo(at(0.34, 0.76));
            path.lineTo(at(0.44, 0.76));
            path.moveTo(at(0.66, 0.4));
            path.quadTo(at(0.72, 0.5), at(0.66, 0.6));
            path.moveTo(at(0.76, 0.32));
            path.quadTo(at(0.86, 0.5), at(0.76, 0.68));
            break;
        case LineIconKind::save:
            path.moveTo(at(0.2, 0.2));
            path.lineTo(at(0.68, 0.2));
            path.lineTo(at(0.8, 0.32));
            path.lineTo(at(0.8, 0.8));
            path.lineTo(at(0.2, 0.8));
            path.closeSubpath();
            // The upper rectangle shares its top edge with the body at 0.2 and the lower one its
            // bottom edge at 0.8, so the strokes coincide there instead of doubling.
            path.addRect(QRectF(at(0.32, 0.2), at(0.62, 0.38)));
            path.addRect(QRectF(at(0.32, 0.54), at(0.68, 0.8)));
            break;
        case LineIconKind::uploadFile:
            path.moveTo(at(0.58, 0.14));
            path.lineTo(at(0.24, 0.14));
            path.lineTo(at(0.24, 0.86));
            path.lineTo(at(0.76, 0.86));
            path.lineTo(at(0.76, 0.32));
            // Closing from (0.76, 0.32) to (0.58, 0.14) draws the slanted corner of the page.
            path.closeSubpath();
            path.moveTo(at(0.5, 0.72));
            path.lineTo(at(0.5, 0.44));
            path.moveTo(at(0.38, 0.55));
            path.lineTo(at(0.5, 0.43));
            path.lineTo(at(0.62, 0.55));
            break;
        case LineIconKind::palette:
            path.addEllipse(at(0.5, 0.5), s * 0.34, s * 0.34);
            path.addEllipse(at(0.36, 0.4), s * 0.05, s * 0.05);
            path.addEllipse(at(0.52, 0.32), s * 0.05, s * 0.05);
            path.addEllipse(at(0.66, 0.44), s * 0.05, s * 0.05);
            path.addEllipse(at(0.46, 0.64), s * 0.08, s * 0.08);
            break;
        case LineIconKind::moreVertical:
            for (double y : {0.26, 0.5, 0.74}) path.addEllipse(at(0.5, y), s * 0.05, s * 0.05);
            break;
        case LineIconKind::info:
            path.addEllipse(at(0.5, 0.5), s * 0.36, s * 0.36);
            path.moveTo(at(0.5, 0.46));
            path.lineTo(at(0.5, 0.7));
            path.addEllipse(at(0.5, 0.32), s * 0.02, s * 0.02);
            break;
        case LineIconKind::lockOpen:
            path.addRoundedRect(QRectF(at(0.24, 0.46), QSizeF(s * 0.52, s * 0.36)), s * 0.06, s * 0.06);
            path.moveTo(at(0.34, 0.46));
            path.lineTo(at(0.34, 0.3));
            // The sweep stops 20 degrees short of the right side, near (0.65, 0.245), and no leg
            // comes down to the body. That hanging end is what sets it apart from the closed lock.
            path.arcTo(QRectF(at(0.34, 0.14), QSizeF(s * 0.32, s * 0.32)), 180, -160);
            break;
        case LineIconKind::upload:
            path.moveTo(at(0.5, 0.64));
            path.lineTo(at(0.5, 0.2));
            path.moveTo(at(0.32, 0.38));
            path.lineTo(at(0.5, 0.2));
            path.lineTo(at(0.68, 0.38));
            path.moveTo(at(0.22, 0.66));
            path.lineTo(at(0.22, 0.8));
            path.lineTo(at(0.78, 0.8));
            path.lineTo(at(0.78, 0.66));
            break;
        case LineIconKind::input:
            path.addRoundedRect(QRectF(at(0.3, 0.18), QSizeF(s * 0.5, s * 0.64)), s * 0.06, s * 0.06);
            path.moveTo(at(0.14, 0.5));
            path.lineTo(at(0.56, 0.5));
            path.moveTo(at(0.44, 0.38));
            path.lineTo(at(0.56, 0.5));
            path.lineTo(at(0.44, 0.62));
            break;
        case LineIconKind::route:
            path.moveTo(at(0.5, 0.84));
            path.lineTo(at(0.5, 0.5));
            path.lineTo(at(0.26, 0.22));
            path.moveTo(at(0.5, 0.5));
            // Each branch starts again from the fork at (0.5, 0.5), so the right one needs its own
            // moveTo. The two heads are bent lines through the branch ends.
            path.lineTo(at(0.74, 0.22));
            path.moveTo(at(0.2, 0.32));
            path.lineTo(at(0.26, 0.22));
            path.lineTo(at(0.36, 0.2));
            path.moveTo(at(0.64, 0.2));
            path.lineTo(at(0.74, 0.22));
            path.lineTo(at(0.8, 0.32));
            break;
        case LineIconKind::analytics:
            path.addRoundedRect(QRectF(at(0.16, 0.16), QSizeF(s * 0.68, s * 0.68)), s * 0.06, s * 0.06);
            path.moveTo(at(0.34, 0.68));
            path.lineTo(at(0.34, 0.5));
            path.moveTo(at(0.5, 0.68));
            path.lineTo(at(0.5, 0.32));
            path.moveTo(at(0.66, 0.68));
            path.lineTo(at(0.66, 0.44));
            break;
        case LineIconKind::insights:
            path.moveTo(at(0.14, 0.72));
            path.lineTo(at(0.36, 0.46));
            path.lineTo(at(0.56, 0.6));
            path.lineTo(at(0.84, 0.28));
            path.addEllipse(at(0.36, 0.46), s * 0.04, s * 0.04);
            path.addEllipse(at(0.56, 0.6), s * 0.04, s * 0.04);
            break;
        case LineIconKind::language:
            path.addEllipse(at(0.5, 0.5), s * 0.34, s * 0.34);
            // The narrow ellipse has the same vertical radius as the circle, 0.34, so it touches
            // it at the top and bottom like a meridian.
            path.addEllipse(at(0.5, 0.5), s * 0.14, s * 0.34);
            path.moveTo(at(0.16, 0.5));
            path.lineTo(at(0.84, 0.5));
            break;
        // Both kinds draw the same picture: a disc and eight rays 45 degrees apart.
        case LineIconKind::brightness:
        case LineIconKind::sun: {
            path.addEllipse(at(0.5, 0.5), s * 0.14, s * 0.14);
            for (int i = 0; i < 8; ++i) {
                const double angle = i * std::numbers::pi / 4;
                // Rays run from 0.24 to 0.34 from the centre, leaving a gap of 0.1 to the disc of
                // radius 0.14. The diagonal ray at i = 1 goes from about (0.67, 0.67) to (0.74,
                // 0.74).
                path.moveTo(at(0.5 + 0.24 * std::cos(angle), 0.5 + 0.24 * std::sin(angle)));
                path.lineTo(at(0.5 + 0.34 * std::cos(angle), 0.5 + 0.34 * std::sin(angle)));
            }
            break;
        }
        case LineIconKind::account:
            path.addEllipse(at(0.5, 0.5), s * 0.36, s * 0.36);
            path.addEllipse(at(0.5, 0.4), s * 0.11, s * 0.11);
            // The shoulders end 0.34 from the centre, just within the ring of radius 0.36, and
            // their top at y = 0.63 stays clear of the head.
            path.moveTo(at(0.28, 0.76));
            path.quadTo(at(0.5, 0.5), at(0.72, 0.76));
            break;
        case LineIconKind::moon:
            // The first three curves trace the outer edge from the upper tip round to (0.84,
            // 0.64); the last two come back along the hollow to the start.
            path.moveTo(at(0.62, 0.16));
            path.quadTo(at(0.16, 0.2), at(0.2, 0.58));
            path.quadTo(at(0.34, 0.86), at(0.66, 0.82));
            path.quadTo(at(0.8, 0.76), at(0.84, 0.64));
            path.quadTo(at(0.5, 0.7), at(0.46, 0.42));
            path.quadTo(at(0.46, 0.26), at(0.62, 0.16));
            break;
        case LineIconKind::autoBrightness:
            path.addEllipse(at(0.5, 0.5), s * 0.3, s * 0.3);
            path.moveTo(at(0.4, 0.64));
            path.lineTo(at(0.5, 0.36));
            path.lineTo(at(0.6, 0.64));
            // The crossbar of the letter A: at y = 0.55 its legs are at about 0.43 and 0.57, so
            // the bar spans just the space between them.
            path.moveTo(at(0.44, 0.55));
            path.lineTo(at(0.56, 0.55));
            break;
        case LineIconKind::remote:
            path.addRoundedRect(QRectF(at(0.36, 0.3), QSizeF(s * 0.28, s * 0.54)), s * 0.06, s * 0.06);
            path.addEllipse(at(0.5, 0.42), s * 0.04, s * 0.04);
            path.moveTo(at(0.38, 0.2));
            path.quadTo(at(0.5, 0.12), at(0.62, 0.2));
            break;
        case LineIconKind::shield:
            path.moveTo(at(0.5, 0.14));
            path.lineTo(at(0.78, 0.26));
            path.lineTo(at(0.78, 0.48));
            path.quadTo(at(0.76, 0.74), at(0.5, 0.86));
            path.quadTo(at(0.24, 0.74), at(0.22, 0.48));
            path.lineTo(at(0.22, 0.26));
            path.closeSubpath();
            path.moveTo(at(0.5, 0.44));
            path.lineTo(at(0.5, 0.62));
            path.addEllipse(at(0.5, 0.34), s * 0.015, s * 0.015);
            break;
        case LineIconKind::document:
            path.moveTo(at(0.26, 0.14));
            path.lineTo(at(0.58, 0.14));
            path.lineTo(at(0.74, 0.3));
            path.lineTo(at(0.74, 0.86));
            path.lineTo(at(0.26, 0.86));
            path.closeSubpath();
            path.moveTo(at(0.36, 0.5));
            path.lineTo(at(0.64, 0.5));
            path.moveTo(at(0.36, 0.64));
            path.lineTo(at(0.64, 0.64));
            break;
        case LineIconKind::logout:
            // A frame open on the right, with the arrow running from inside it out through the
            // opening.
            path.moveTo(at(0.48, 0.2));
            path.lineTo(at(0.2, 0.2));
            path.lineTo(at(0.2, 0.8));
            path.lineTo(at(0.48, 0.8));
            path.moveTo(at(0.4, 0.5));
            path.lineTo(at(0.84, 0.5));
            path.moveTo(at(0.7, 0.36));
            path.lineTo(at(0.84, 0.5));
            path.lineTo(at(0.7, 0.64));
            break;
        case LineIconKind::megaphone:
            // A horn opening to the right, its handle below.
            path.moveTo(at(0.16, 0.42));
            path.lineTo(at(0.16, 0.58));
            path.lineTo(at(0.3, 0.58));
            path.lineTo(at(0.74, 0.8));
            path.lineTo(at(0.74, 0.2));
            path.lineTo(at(0.3, 0.42));
            path.closeSubpath();
            // The handle hangs from the horn's lower edge: it starts at the corner (0.3, 0.58) and
            // ends at (0.4, 0.62), almost on the slanted edge, which is at 0.63 there.
            path.moveTo(at(0.3, 0.58));
            path.lineTo(at(0.36, 0.76));
            path.lineTo(at(0.44, 0.76));
            path.lineTo(at(0.4, 0.62));
            path.moveTo(at(0.84, 0.4));
            path.lineTo(at(0.84, 0.6));
            break;
        case LineIconKind::ear:
        case LineIconKind::earOff:
            // The outer curl of an ear opening to the left, an inner fold.
            path.moveTo(at(0.3, 0.38));
            path.cubicTo(at(0.3, 0.12), at(0.74, 0.1), at(0.74, 0.4));
            path.cubicTo(at(0.74, 0.58), at(0.58, 0.6), at(0.56, 0.74));
            path.cubicTo(at(0.54, 0.9), at(0.34, 0.9), at(0.32, 0.78));
            path.moveTo(at(0.42, 0.42));
            path.cubicTo(at(0.42, 0.28), at(0.6, 0.28), at(0.6, 0.42));
            path.quadTo(at(0.6, 0.5), at(0.5, 0.54));
            if (kind == LineIconKind::earOff) {
                path.moveTo(at(0.16, 0.16));
                path.lineTo(at(0.84, 0.84));
            }
            break;
        case LineIconKind::headphones:
        case LineIconKind::headsetOff:
            path.moveTo(at(0.18, 0.62));
            path.lineTo(at(0.18, 0.5));
            // The band peaks at about y = 0.185, a quarter of 0.5 plus three quarters of 0.08. Its
            // ends go down to 0.62, past the cups' upper edges at 0.56, so band and cups stay
            // connected.
            path.cubicTo(at(0.18, 0.08), at(0.82, 0.08), at(0.82, 0.5));
            path.lineTo(at(0.82, 0.62));
            path.addRoundedRect(QRectF(at(0.14, 0.56), at(0.32, 0.84)), s * 0.05, s * 0.05);
            path.addRoundedRect(QRectF(at(0.68, 0.56), at(0.86, 0.84)), s * 0.05, s * 0.05);
            if (kind == LineIconKind::headsetOff) {
                path.moveTo(at(0.1, 0.1));
                path.lineTo(at(0.9, 0.9));
            }
            break;
        case LineIconKind::bolt:
            // The outline is symmetric through the centre: each point has a partner with both
            // coordinates taken from 1, as (0.58, 0.1) and (0.42, 0.9). Moving one corner calls
            // for moving its partner.
            path.moveTo(at(0.58, 0.1));
            path.lineTo(at(0.26, 0.56));
            path.lineTo(at(0.48, 0.56));
            path.lineTo(at(0.42, 0.9));
            path.lineTo(at(0.74, 0.44));
            path.lineTo(at(0.52, 0.44));
            path.closeSubpath();
            break;
        case LineIconKind::piano:
            // A keyboard: the case, four white keys and three black ones.
            path.addRoundedRect(QRectF(at(0.14, 0.22), at(0.86, 0.78)), s * 0.05, s * 0.05);
            // The dividers start at 0.56 because the black keys above them end there, 0.22 + 0.34.
            // Each black key is 0.1 wide and begins 0.05 to the left of its divider, which centres
            // it on the line.
            for (double x : {0.32, 0.5, 0.68}) {
                path.moveTo(at(x, 0.56));
                path.lineTo(at(x, 0.78));
            }
            painter.setBrush(color);
            for (double x : {0.27, 0.45, 0.63})
                painter.drawRect(QRectF(at(x, 0.22), QSizeF(s * 0.1, s * 0.34)));
            // The case outline is in the path, so a brush left on would fill the whole keyboard
            // and hide the keys.
            painter.setBrush(Qt::NoBrush);
            break;
        case LineIconKind::autoGraph:
            // A rising line over a baseline, and a spark above its start.
            path.moveTo(at(0.14, 0.84));
            path.lineTo(at(0.86, 0.84));
            path.moveTo(at(0.18, 0.72));
            path.lineTo(at(0.4, 0.5));
            path.lineTo(at(0.56, 0.62));
            path.lineTo(at(0.84, 0.3));
            path.moveTo(at(0.3, 0.14));
            path.lineTo(at(0.3, 0.34));
            path.moveTo(at(0.2, 0.24));
            path.lineTo(at(0.4, 0.24));
            break;
        case LineIconKind::chip:
            // A square package with three pins on each side.
            path.addRoundedRect(QRectF(at(0.28, 0.28), at(0.72, 0.72)), s * 0.05, s * 0.05);
            path.addRect(QRectF(at(0.42, 0.42), at(0.58, 0.58)));
            // One offset serves all four sides: each pass adds a pin above, below, left and right,
            // from the package's edge at 0.28 or 0.72 outwards by 0.14.
            for (double p : {0.38, 0.5, 0.62}) {
                path.moveTo(at(p, 0.28));
                path.lineTo(at(p, 0.14));
                path.moveTo(at(p, 0.72));
                path.lineTo(at(p, 0.86));
                path.moveTo(at(0.28, p));
                path.lineTo(at(0.14, p));
                path.moveTo(at(0.72, p));
                path.lineTo(at(0.86, p));
            }
            break;
        case LineIconKind::block:
            // A circle struck through.
            path.addEllipse(at(0.5, 0.5), s * 0.36, s * 0.36);
            // The ends lie 0.354 from the centre, so the bar just meets the ring of radius 0.36
            // without crossing it.
            path.moveTo(at(0.25, 0.75));
            path.lineTo(at(0.75, 0.25));
            break;
        case LineIconKind::album:
            // A disc with its groove and hole.
            path.addEllipse(at(0.5, 0.5), s * 0.36, s * 0.36);
            path.addEllipse(at(0.5, 0.5), s * 0.2, s * 0.2);
            painter.setBrush(color);
            painter.drawEllipse(at(0.5, 0.5), s * 0.05, s * 0.05);
            painter.setBrush(Qt::NoBrush);
            break;
        case LineIconKind::graphicEqualizer: {
            // Five bars of a band display.
            constexpr double tops[] = {0.52, 0.3, 0.18, 0.4, 0.6};
            for (int i = 0; i < 5; ++i) {
                // Bars stand 0.16 apart from 0.18 to 0.82. The table holds the y of each top, so a
                // smaller value means a taller bar: the middle one at x = 0.5 rises to 0.18.
                const double x = 0.18 + 0.16 * i;
                path.moveTo(at(x, 0.82));
                path.lineTo(at(x, tops[i]));
            }
            break;
        }
        case LineIconKind::circle:
            path.addEllipse(at(0.5, 0.5), s * 0.36, s * 0.36);
            break;
        case LineIconKind::cancelCircle:
            // A cross in a circle.
            path.addEllipse(at(0.5, 0.5), s * 0.36, s * 0.36);
            path.moveTo(at(0.38, 0.38));
            path.lineTo(at(0.62, 0.62));
            path.moveTo(at(0.62, 0.38));
            path.lineTo(at(0.38, 0.62));
            break;
        case LineIconKind::timerOff:
            // A clock face struck through.
            path.addEllipse(at(0.5, 0.54), s * 0.32, s * 0.32);
            path.moveTo(at(0.42, 0.12));
            path.lineTo(at(0.58, 0.12));
            path.moveTo(at(0.5, 0.38));
            path.lineTo(at(0.5, 0.54));
            path.moveTo(at(0.16, 0.16));
            path.lineTo(at(0.84, 0.88));
            break;
        case LineIconKind::verified:
            // A scalloped badge holding a check.
            for (int i = 0; i < 16; ++i) {
                const double angle = i * M_PI / 8;
                // The radius is already scaled by s and is added to the mapped centre as an
                // offset. Passing it through the point helper would scale it twice; the gear and
                // the star take the other way, with unscaled radii inside the helper.
                const double r = (i % 2 ? 0.3 : 0.38) * s;
                const QPointF p = at(0.5, 0.5) + QPointF(std::cos(angle) * r, std::sin(angle) * r);
                if (i == 0) path.moveTo(p);
                else path.lineTo(p);
            }
            path.closeSubpath();
            path.moveTo(at(0.36, 0.5));
            path.lineTo(at(0.46, 0.6));
            path.lineTo(at(0.65, 0.41));
            break;
        case LineIconKind::flag:
            // A pole with a banner waving from its top.
            path.moveTo(at(0.26, 0.88));
            path.lineTo(at(0.26, 0.14));
            // The banner continues the pole's line: from the top it goes out, down and back to the
            // pole at y = 0.5, so no second subpath is needed.
            path.lineTo(at(0.5, 0.2));
            path.lineTo(at(0.76, 0.16));
            path.lineTo(at(0.76, 0.52));
            path.lineTo(at(0.5, 0.56));
            path.lineTo(at(0.26, 0.5));
            break;
        case LineIconKind::scissors:
            // Two rings for the fingers and the blades crossing above them.
            path.addEllipse(QRectF(at(0.16, 0.62), QSizeF(s * 0.24, s * 0.24)));
            path.addEllipse(QRectF(at(0.6, 0.62), QSizeF(s * 0.24, s * 0.24)));
            // Each blade starts close to the rim of its ring and leans to the opposite side, so
            // the two cross at x = 0.5, a little above the middle at about y = 0.43.
            path.moveTo(at(0.36, 0.64));
            path.lineTo(at(0.7, 0.14));
            path.moveTo(at(0.64, 0.64));
            path.lineTo(at(0.3, 0.14));
            break;
        case LineIconKind::star:
            // Five points around the centre, every other one inset.
            for (int i = 0; i < 10; ++i) {
                // Starting at minus a quarter turn puts the first point at the top, (0.5, 0.13),
                // because y grows downwards. Steps of 36 degrees then alternate between tips at
                // 0.4 and notches at 0.17.
                const double angle = -M_PI / 2 + i * M_PI / 5;
                const double r = i % 2 == 0 ? 0.4 : 0.17;
                // The centre is lowered to 0.53 because the star reaches less far down than up:
                // its lower tips are at about 0.854 and its top at 0.13, which balances it in the
                // square.
                const QPointF point = at(0.5 + r * std::cos(angle), 0.53 + r * std::sin(angle));
                if (i == 0) path.moveTo(point);
                else path.lineTo(point);
            }
            path.closeSubpath();
            break;
        case LineIconKind::externalMicrophone:
            // A handheld microphone: the round head and the handle, with its cable.
            path.addEllipse(at(0.36, 0.3), s * 0.16, s * 0.16);
            path.moveTo(at(0.47, 0.42));
            path.lineTo(at(0.7, 0.66));
            path.moveTo(at(0.7, 0.66));
            path.cubicTo(at(0.8, 0.76), at(0.68, 0.9), at(0.86, 0.9));
            break;
        case LineIconKind::signalBars:
            // Four bars rising to the right.
            for (int i = 0; i < 4; ++i) {
                const double x = 0.22 + 0.19 * i;
                path.moveTo(at(x, 0.82));
                // Each bar is 0.14 taller than the one before: the first, at x = 0.22, ends at
                // 0.64 and the last, at x = 0.79, at 0.22.
                path.lineTo(at(x, 0.64 - 0.14 * i));
            }
            break;
        case LineIconKind::funnel:
            path.moveTo(at(0.16, 0.2));
            path.lineTo(at(0.84, 0.2));
            path.lineTo(at(0.58, 0.52));
            path.lineTo(at(0.58, 0.82));
            path.lineTo(at(0.42, 0.72));
            path.lineTo(at(0.42, 0.52));
            path.closeSubpath();
            break;
        case LineIconKind::magicWand:
            // A slanted wand with a spark at its tip and two small ones beside it.
            path.moveTo(at(0.18, 0.84));
            path.lineTo(at(0.62, 0.4));
            for (const auto& [x, y, r] : {std::tuple{0.7, 0.26, 0.1}, std::tuple{0.34, 0.24, 0.06},
                                          std::tuple{0.8, 0.6, 0.06}}) {
                // Each spark is a plus sign given by its centre and arm length, drawn as two
                // separate strokes.
                path.moveTo(at(x - r, y));
                path.lineTo(at(x + r, y));
                path.moveTo(at(x, y - r));
                path.lineTo(at(x, y + r));
            }
            break;
        case LineIconKind::repeat: {
            // Two arrows chasing each other round a rounded loop.
            path.moveTo(at(0.24, 0.56));
            path.lineTo(at(0.24, 0.42));
            path.quadTo(at(0.24, 0.3), at(0.36, 0.3));
            path.lineTo(at(0.78, 0.3));
            // The loop is two open halves, each ending in a head, and the second half is the first
            // turned by half a turn about (0.5, 0.5): (0.24, 0.56) matches (0.76, 0.44) and (0.78,
            // 0.3) matches (0.22, 0.7). Change them in pairs.
            arrowHead(path, at(0.78, 0.3), QPointF(1, 0), s * 0.1);
            path.moveTo(at(0.76, 0.44));
            path.lineTo(at(0.76, 0.58));
            path.quadTo(at(0.76, 0.7), at(0.64, 0.7));
            path.lineTo(at(0.22, 0.7));
            arrowHead(path, at(0.22, 0.7), QPointF(-1, 0), s * 0.1);
            break;
        }
        case LineIconKind::speedometer: {
            // A dial's upper arc with its needle.
            const QRectF dial(at(0.14, 0.2), QSizeF(s * 0.72, s * 0.72));
            // The clockwise sweep of 220 degrees goes from 200 over the top to -20, leaving the
            // bottom open. The dial's centre is (0.5, 0.56), the same point as the needle's foot
            // and its hub below.
            path.arcMoveTo(dial, 200);
            path.arcTo(dial, 200, -220);
            path.moveTo(at(0.5, 0.56));
            path.lineTo(at(0.68, 0.36));
            painter.setBrush(color);
            painter.drawEllipse(at(0.5, 0.56), s * 0.05, s * 0.05);
            painter.setBrush(Qt::NoBrush);
            break;
        }
        case LineIconKind::recordDot:
            // Here pen and brush are left changed on purpose: the shared drawPath after the switch
            // fills the disc without an outline, and the restore there undoes both.
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            path.addEllipse(at(0.5, 0.5), s * 0.3, s * 0.3);
            break;
        // Squares of 0.18 at steps of 0.25 leave gaps of 0.07. The last one ends at 0.16 + 0.5 +
        // 0.18 = 0.84, which gives the same margin of 0.16 on all sides.
        case LineIconKind::grid:
            // Nine squares in three rows.
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 3; ++column)
                    path.addRoundedRect(QRectF(at(0.16 + 0.25 * column, 0.16 + 0.25 * row), QSizeF(s * 0.18, s * 0.18)),
                                        s * 0.03, s * 0.03);
            break;
        case LineIconKind::speakingHead:
            // A head in profile facing right, two sound arcs before the mouth.
            path.moveTo(at(0.22, 0.86));
            path.lineTo(at(0.22, 0.62));
            path.cubicTo(at(0.08, 0.44), at(0.16, 0.14), at(0.42, 0.14));
            path.cubicTo(at(0.6, 0.14), at(0.66, 0.3), at(0.64, 0.42));
            path.lineTo(at(0.7, 0.52));
            path.lineTo(at(0.62, 0.56));
            path.lineTo(at(0.62, 0.68));
            path.lineTo(at(0.48, 0.7));
            path.lineTo(at(0.48, 0.86));
            // Both arcs are centred on y = 0.40 and open symmetrically to the right, from 50 to
            // -50 degrees and from 45 to -45.
            path.arcMoveTo(QRectF(at(0.62, 0.28), at(0.86, 0.52)), 50);
            path.arcTo(QRectF(at(0.62, 0.28), at(0.86, 0.52)), 50, -100);
            path.arcMoveTo(QRectF(at(0.6, 0.16), at(1.0, 0.64)), 45);
            path.arcTo(QRectF(at(0.6, 0.16), at(1.0, 0.64)), 45, -90);
            break;
        case LineIconKind::audioFile:
            // A page with a folded corner and a note on it.
            path.moveTo(at(0.24, 0.12));
            path.lineTo(at(0.58, 0.12));
            path.lineTo(at(0.78, 0.32));
            path.lineTo(at(0.78, 0.88));
            path.lineTo(at(0.24, 0.88));
            path.closeSubpath();
            // The page outline already has the slanted corner, and these two lines add the folded
            // flap's other edges, reusing the ends of the slant.
            path.moveTo(at(0.58, 0.12));
            path.lineTo(at(0.58, 0.32));
            path.lineTo(at(0.78, 0.32));
            path.addEllipse(at(0.44, 0.7), s * 0.07, s * 0.07);
            path.moveTo(at(0.51, 0.7));
            path.lineTo(at(0.51, 0.44));
            path.lineTo(at(0.62, 0.48));
            break;
        case LineIconKind::home:
            // A house with a rounded roof line and a door.
            path.moveTo(at(0.14, 0.48));
            path.lineTo(at(0.5, 0.16));
            path.lineTo(at(0.86, 0.48));
            // The walls start at 0.4, where the roof line passes at about 0.39, so they meet it
            // without showing above the roof.
            path.moveTo(at(0.24, 0.4));
            path.lineTo(at(0.24, 0.84));
            path.lineTo(at(0.76, 0.84));
            path.lineTo(at(0.76, 0.4));
            path.moveTo(at(0.42, 0.84));
            path.lineTo(at(0.42, 0.6));
            path.lineTo(at(0.58, 0.6));
            path.lineTo(at(0.58, 0.84));
            break;
        case LineIconKind::menu:
            // Three bars.
            for (const double y : {0.28, 0.5, 0.72}) {
                path.moveTo(at(0.18, y));
                path.lineTo(at(0.82, y));
            }
            break;
        case LineIconKind::musicQueue:
            // Three lines of a list and a note beside the last two.
            path.moveTo(at(0.14, 0.26));
            path.lineTo(at(0.64, 0.26));
            path.moveTo(at(0.14, 0.44));
            path.lineTo(at(0.5, 0.44));
            path.moveTo(at(0.14, 0.62));
            path.lineTo(at(0.4, 0.62));
            path.addEllipse(at(0.62, 0.74), s * 0.08, s * 0.08);
            path.moveTo(at(0.7, 0.74));
            path.lineTo(at(0.7, 0.4));
            path.lineTo(at(0.86, 0.46));
            break;
        case LineIconKind::handRaised:
            // An open palm, four fingers up and the thumb aside.
            for (double x : {0.34, 0.46, 0.58, 0.7}) {
                path.moveTo(at(x, 0.56));
                // The exact comparison works because x is copied from the same literals in the
                // loop's list. If 0.46 or 0.58 is edited there but not here, that finger silently
                // falls back to the shorter height of 0.22.
                path.lineTo(at(x, x == 0.46 || x == 0.58 ? 0.14 : 0.22));
            }
            path.moveTo(at(0.34, 0.56));
            path.lineTo(at(0.22, 0.46));
            path.moveTo(at(0.7, 0.5));
            path.cubicTo(at(0.74, 0.8), at(0.6, 0.88), at(0.48, 0.88));
            path.cubicTo(at(0.36, 0.88), at(0.3, 0.78), at(0.3, 0.64));
            break;
        case LineIconKind::trendingDown:
            path.moveTo(at(0.12, 0.3));
            path.lineTo(at(0.4, 0.56));
            path.lineTo(at(0.54, 0.44));
            path.lineTo(at(0.86, 0.74));
            path.moveTo(at(0.62, 0.74));
            path.lineTo(at(0.86, 0.74));
            path.lineTo(at(0.86, 0.52));
            break;
        case LineIconKind::volumeDown:
            speakerBody(path, s, o);
            path.moveTo(at(0.66, 0.36));
            // One wave instead of two, bulging to x = 0.71, tells this kind from the full speaker.
            path.quadTo(at(0.76, 0.5), at(0.66, 0.64));
            break;
        case LineIconKind::heartMonitor:
            path.moveTo(at(0.5, 0.84));
            // The four curves run from the lower tip up the left side, into the dip at (0.5, 0.3)
            // and down the right side, as mirror images about x = 0.5. The pulse line is a subpath
            // of its own drawn across them.
            path.cubicTo(at(0.1, 0.58), at(0.08, 0.34), at(0.2, 0.22));
            path.cubicTo(at(0.32, 0.12), at(0.46, 0.18), at(0.5, 0.3));
            path.cubicTo(at(0.54, 0.18), at(0.68, 0.12), at(0.8, 0.22));
            path.cubicTo(at(0.92, 0.34), at(0.9, 0.58), at(0.5, 0.84));
            path.moveTo(at(0.14, 0.5));
            path.lineTo(at(0.36, 0.5));
            path.lineTo(at(0.44, 0.38));
            path.lineTo(at(0.54, 0.62));
            path.lineTo(at(0.62, 0.5));
            path.lineTo(at(0.86, 0.5));
            break;
        case LineIconKind::doubleArrowRight:
            for (double x : {0.2, 0.5}) {
                path.moveTo(at(x, 0.26));
                path.lineTo(at(x + 0.24, 0.5));
                path.lineTo(at(x, 0.74));
            }
            break;
        case LineIconKind::openInFull:
            // Two arrows pointing out to opposite corners.
            path.moveTo(at(0.56, 0.18));
            path.lineTo(at(0.82, 0.18));
            path.lineTo(at(0.82, 0.44));
            path.moveTo(at(0.82, 0.18));
            path.lineTo(at(0.56, 0.44));
            path.moveTo(at(0.44, 0.82));
            path.lineTo(at(0.18, 0.82));
            path.lineTo(at(0.18, 0.56));
            path.moveTo(at(0.18, 0.82));
            path.lineTo(at(0.44, 0.56));
            break;
        case LineIconKind::batteryAlert:
            path.addRoundedRect(QRectF(at(0.32, 0.16), at(0.68, 0.88)), s * 0.05, s * 0.05);
            // The terminal is a short line at 0.1, just above the case, which begins at 0.16.
            path.moveTo(at(0.44, 0.1));
            path.lineTo(at(0.56, 0.1));
            path.moveTo(at(0.5, 0.34));
            path.lineTo(at(0.5, 0.6));
            path.addEllipse(at(0.5, 0.74), s * 0.02, s * 0.02);
            break;
        case LineIconKind::phoneInTalk:
            // A handset with two sound arcs at its top right.
            path.moveTo(at(0.22, 0.16));
            path.lineTo(at(0.36, 0.16));
            path.lineTo(at(0.42, 0.32));
            path.lineTo(at(0.34, 0.4));
            path.quadTo(at(0.44, 0.58), at(0.6, 0.66));
            path.lineTo(at(0.68, 0.58));
            path.lineTo(at(0.84, 0.64));
            path.lineTo(at(0.84, 0.78));
            path.quadTo(at(0.5, 0.86), at(0.3, 0.6));
            path.quadTo(at(0.14, 0.38), at(0.22, 0.16));
            path.moveTo(at(0.58, 0.14));
            path.quadTo(at(0.84, 0.16), at(0.86, 0.42));
            path.moveTo(at(0.56, 0.28));
            path.quadTo(at(0.7, 0.3), at(0.72, 0.44));
            break;
        case LineIconKind::usbOff:
            path.moveTo(at(0.5, 0.86));
            path.lineTo(at(0.5, 0.2));
            path.moveTo(at(0.4, 0.3));
            path.lineTo(at(0.5, 0.14));
            path.lineTo(at(0.6, 0.3));
            // The branches are plain lines here, without the ring and square of the other USB
            // icon, so the strike stays readable.
            path.moveTo(at(0.5, 0.62));
            path.lineTo(at(0.3, 0.5));
            path.moveTo(at(0.5, 0.54));
            path.lineTo(at(0.7, 0.42));
            path.moveTo(at(0.14, 0.14));
            path.lineTo(at(0.86, 0.86));
            break;
    }
    // Runs after the filled details, so outlines lie on top of them.
    painter.drawPath(path);
    painter.restore();
}

// Renders the icon once at twice the requested size, so it stays sharp on dense screens. The
// colour is fixed in the pixels: a new colour needs a new icon. The size must be positive, since
// an empty pixmap cannot be painted on.
QIcon lineIcon(LineIconKind kind, const QColor& color, int size) {
    QPixmap pixmap(size * 2, size * 2);
    // Set before the painter is created, so that it works in logical units: for size 16 the pixmap
    // has 32 by 32 pixels, yet the icon is painted into a box of 16 by 16.
    pixmap.setDevicePixelRatio(2);
    // A new pixmap's contents are undefined, so it has to be cleared before strokes are blended
    // onto it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintLineIcon(painter, kind, QRectF(0, 0, size, size), color);
    // Painting has to end before the pixmap is handed to the icon, because a pixmap should not be
    // copied while a painter is active on it.
    painter.end();
    return QIcon(pixmap);
}

// The widget is a passive square: its size is fixed here, and mouse events pass through to
// whatever lies beneath, so an icon placed on a button does not swallow the clicks.
LineIcon::LineIcon(LineIconKind kind, int size, QWidget* parent) : QWidget(parent), kind_(kind) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// An unchanged value returns early, which keeps repeated calls from causing repaints. Otherwise
// update only schedules one, so several setters called in a row are normally merged into a single
// paint.
void LineIcon::setKind(LineIconKind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    update();
}

void LineIcon::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

// The angle is in radians and is stored as given, without reduction to one turn, so a full turn
// counts as a change from zero although it looks the same.
void LineIcon::setRotation(double radians) {
    if (radians == rotation_) return;
    rotation_ = radians;
    update();
}

// Turns the painter about the widget's centre and then paints the icon as if unrotated. Painting
// is clipped to the widget, so parts of an icon that a rotation carries past its edges are cut
// off.
void LineIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The transforms reach a point in reverse order: the last translate moves the centre to the
    // origin, then comes the turn, then the move back. In a widget of side 24, a quarter turn
    // takes the top middle (12, 0) to (0, -12), on to (12, 0) and finally to (24, 12), the right
    // edge.
    painter.translate(width() / 2.0, height() / 2.0);
    // QPainter expects degrees and turns clockwise for positive values, so the stored radians are
    // converted here.
    painter.rotate(rotation_ * 180 / std::numbers::pi);
    painter.translate(-width() / 2.0, -height() / 2.0);
    paintLineIcon(painter, kind_, QRectF(rect()), color_);
}

}  // namespace quorvalen

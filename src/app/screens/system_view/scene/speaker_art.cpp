/*
 * Paints the drivers of one box front as stacks of flat discs, horns as projected walls, and a
 * light bar when no kind is given. SpeakerLook::of turns a pose into colours and motion values,
 * and paint picks a builder by kind. coneDriver and bulletTweeter return a list of discs, which
 * paintOne draws in list order, so later discs cover earlier ones. paintEach repeats that at the
 * visible spots, or for a crowd draws one driver and stamps it. Filled discs pass through
 * drawDisc, which keeps finished images in a store shared by the threads, with a smaller one per
 * thread in front of it.
 */
#include "screens/system_view/scene/speaker_art.h"

#include <QCache>
#include <QConicalGradient>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "widgets/animated_drawing.h"
#include "widgets/banded_paint.h"
#include "widgets/projected_image.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen {

namespace {

// The points run from the wide outer edge inwards, and the painting relies on that order: each
// smaller ring is laid over the one before. kBullet instead runs from its deep base up to the tip,
// which stands 0.11 radii out of the box.
const QList<ProfilePoint> kCone{{0.66, 0.03}, {0.56, -0.1}, {0.44, -0.23}, {0.32, -0.33}, {0.22, -0.4}};
const QList<ProfilePoint> kDome{{0.78, 0.08}, {0.5, -0.12}, {0.31, -0.31}, {0.21, -0.5}, {0.18, -0.7}};
const QList<ProfilePoint> kBullet{{0.17, -0.7}, {0.15, -0.28}, {0.1, -0.02}, {0.05, 0.11}};
const QList<ProfilePoint> kHorn{{1.0, 0.06}, {0.7, -0.14}, {0.46, -0.34}, {0.29, -0.54}, {0.19, -0.74}, {0.16, -0.94}};

QColor rgba(QRgb value) { return QColor::fromRgba(value); }

QColor mixed(const QColor& a, const QColor& b, double t) { return lerpColor(a, b, std::clamp(t, 0.0, 1.0)); }

// Falls evenly from 1.0 at the first ring to 0.45 at the last, so the middle of five rings gets
// 0.725. A single ring keeps full brightness, which also avoids dividing by zero.
double shadeAlong(int i, int n) { return n > 1 ? 1.0 - 0.55 * i / (n - 1) : 1.0; }

// A vertical gradient from the local +y edge to the local −y edge of a circle.
std::function<QBrush(double)> vertical(const QColor& top, const QColor& bottom) {
    // The brush is a function of the radius because drawDisc asks for it in image pixels when it
    // builds an image, but in local units when it draws directly.
    return [top, bottom](double r) {
        QLinearGradient gradient(0, r, 0, -r);
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        return QBrush(gradient);
    };
}

// The gradient's radius is stretched by the shift of its centre, so the outer colour is reached
// just at the farthest edge. With a centre of (-0.3, 0.4) the shift is 0.5 and the gradient
// reaches 1.5 r.
std::function<QBrush(double)> radialFrom(double cx, double cy, const QColor& inner, const QColor& outer) {
    return [=](double r) {
        // The gradient spans the circle's bounding square from a shifted centre.
        QRadialGradient gradient(QPointF(cx * r, cy * r), r * (1.0 + std::hypot(cx, cy)));
        gradient.setColorAt(0, inner);
        gradient.setColorAt(1, outer);
        return QBrush(gradient);
    };
}


// Fills a shape given in the painter's current coordinates after mapping it to the device: under the
// large scale of scene units the raster engine flattens curves far finer than a pixel needs.
void fillMapped(QPainter& p, const QPainterPath& local, QBrush brush) {
    const QTransform map = p.worldTransform();
    // A gradient is laid out in local coordinates, so it has to take the same map as the path or
    // it would stay behind at the device origin. A solid colour has no position and needs none.
    if (brush.style() != Qt::SolidPattern) brush.setTransform(brush.transform() * map);
    p.save();
    p.resetTransform();
    p.fillPath(map.map(local), brush);
    p.restore();
}

// Strokes a shape mapped to the device as fillMapped does, with the pen as wide as the map makes it there.
void strokeMapped(QPainter& p, const QPainterPath& local, const QColor& colour, double width) {
    const QTransform map = p.worldTransform();
    p.save();
    p.resetTransform();
    // The square root of the determinant is the mean scale of the map: one that stretches x by 4
    // and y by 9 makes the pen 6 times as wide. The stroke keeps one width all round, even where
    // the shape is tilted.
    p.strokePath(map.map(local), QPen(colour, width * std::sqrt(std::abs(map.determinant()))));
    p.restore();
}

// A brush and a disc size in device pixels, as a key of the disc images: what the brush paints, packed.
QByteArray keyOf(const QBrush& brush, int pixels) {
    // The key is made of the raw bytes of the values, so it only has meaning within the running
    // process. Whatever changes the picture must be put in here, or two different discs would
    // share one image.
    QByteArray key;
    key.reserve(320);
    auto put = [&key](const auto& value) { key.append(reinterpret_cast<const char*>(&value), sizeof value); };
    put(pixels);
    put(int(brush.style()));
    put(brush.color().rgba64());
    const QTransform& t = brush.transform();
    for (const qreal v : {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()}) put(v);
    const QGradient* gradient = brush.gradient();
    // A solid brush is fully described by its style, colour and transform, so its key ends here.
    if (!gradient) return key;
    put(int(gradient->type()));
    put(int(gradient->spread()));
    put(int(gradient->coordinateMode()));
    put(int(gradient->interpolationMode()));
    for (const QGradientStop& stop : gradient->stops()) {
        put(stop.first);
        put(stop.second.rgba64());
    }
    switch (gradient->type()) {
        case QGradient::LinearGradient: {
            const auto* linear = static_cast<const QLinearGradient*>(gradient);
            put(linear->start());
            put(linear->finalStop());
            break;
        }
        case QGradient::RadialGradient: {
            const auto* radial = static_cast<const QRadialGradient*>(gradient);
            put(radial->center());
            put(radial->centerRadius());
            put(radial->focalPoint());
            put(radial->focalRadius());
            break;
        }
        case QGradient::ConicalGradient: {
            const auto* conical = static_cast<const QConicalGradient*>(gradient);
            put(conical->center());
            put(conical->angle());
            break;
        }
        default: break;
    }
    return key;
}

// Whether any of the rectangle, given in the painter's coordinates, may fall on its device.
bool onDevice(const QPainter& p, const QRectF& local) {
    // The mapped rectangle is widened by two pixels for soft edges and rounding. With no device to
    // compare against the answer is true, so that nothing is left out by mistake.
    const QPaintDevice* device = p.device();
    if (!device) return true;
    const QRectF reach = p.deviceTransform().mapRect(local).adjusted(-2, -2, 2, 2);
    return reach.intersects(QRectF(0, 0, device->width(), device->height()));
}

// Filled discs come from images kept by brush and size; one is drawn through the painter's map, so it
// keeps its place and tilt like a directly drawn disc.
void drawDisc(QPainter& p, const std::function<QBrush(double)>& gradient, double discRadius) {
    constexpr int kPad = 2;
    constexpr int kLargest = 640;
    // One store for every thread: a frame may be painted on any thread of the pool.
    static QCache<QByteArray, QImage> images(48 * 1024);  // cost in KiB
    static QMutex imagesLock;
    const QTransform& map = p.worldTransform();
    const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The longer of the two mapped axes decides the size, so a tilted disc has enough pixels along
    // its wider direction. A radius of 1.5 with axes of 40 and 25 and a ratio of 2 gives 120
    // pixels.
    const double reach = discRadius * ratio * std::max(std::hypot(map.m11(), map.m12()), std::hypot(map.m21(), map.m22()));
    const int pixels = static_cast<int>(std::ceil(reach));
    // Below one pixel there is no image to build, and the scale further down would divide by zero.
    // Above the limit a single image would take more than 6 MiB of the store, so the disc is drawn
    // directly. The pen and brush set here are undone by the callers' own save and restore.
    if (pixels < 1 || pixels > kLargest) {
        p.setPen(Qt::NoPen);
        p.setBrush(gradient(discRadius));
        p.drawEllipse(QPointF(0, 0), discRadius, discRadius);
        return;
    }
    // A disc wholly off the device (a band of the frame holds a few rows) draws nothing.
    if (!onDevice(p, QRectF(-discRadius, -discRadius, 2 * discRadius, 2 * discRadius))) return;
    // The brush is made for the image's size and not for the local radius, so discs that come out
    // equally large on the device share an image: radius 0.5 at scale 80 and radius 1 at scale 40
    // both need 40 pixels.
    const QBrush brush = gradient(pixels);
    const QByteArray key = keyOf(brush, pixels);
    const int side = 2 * (pixels + kPad);
    // Each thread keeps the images it drew last in front of the store: a frame's bands look up the same discs at
    // once, and waiting on the store's lock costs them more than the look-up.
    thread_local QHash<QByteArray, QImage> recent;
    thread_local qsizetype recentBytes = 0;
    QImage image = recent.value(key);
    const bool fromRecent = !image.isNull();
    if (image.isNull()) {
        QMutexLocker locked(&imagesLock);
        // The store owns the object and may delete it as soon as another thread inserts, so the
        // image is copied while the lock is held. The copy shares the pixels and is cheap.
        if (const QImage* kept = images.object(key)) image = *kept;
    }
    // The drawing happens outside the lock, so other threads don't wait for it. Two threads may
    // then draw the same disc at once; the later insert merely replaces an equal image.
    if (image.isNull()) {
        image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter q(&image);
        q.setRenderHint(QPainter::Antialiasing);
        q.translate(pixels + kPad, pixels + kPad);
        q.setPen(Qt::NoPen);
        q.setBrush(brush);
        q.drawEllipse(QPointF(0, 0), pixels, pixels);
        // Painting must end before the image is copied into the stores, because copying an image
        // with an active painter duplicates its pixels instead of sharing them.
        q.end();
        QMutexLocker locked(&imagesLock);
        // The store takes ownership of the new object. The cost is at least 1, so that images
        // smaller than a KiB count too; a disc of 40 pixels has sides of 84 and costs 27.
        images.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    }
    if (!fromRecent) {
        // A frame draws a few hundred discs of a few MiB in all: more kept here belong to frames gone by.
        if (recent.size() >= 512 || recentBytes > 16 * 1024 * 1024) {
            // Everything goes at once rather than by age. Images still held by the shared store
            // come back from there without being drawn again.
            recent.clear();
            recentBytes = 0;
        }
        recent.insert(key, image);
        recentBytes += image.sizeInBytes();
    }
    // Takes image pixels back to local units: a radius of 1 held in 40 pixels gives 0.025. The
    // transform below first moves the image's centre to the origin, then scales, and only then
    // applies the painter's own map.
    const double s = discRadius / pixels;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The image's clear border does the work of antialiasing at its edges; unclipped, the draw goes without it.
    if (!p.hasClipping()) p.setRenderHint(QPainter::Antialiasing, false);
    p.setTransform(QTransform::fromTranslate(-(pixels + kPad), -(pixels + kPad)) * QTransform::fromScale(s, s), true);
    if (!drawImageResampled(p, QPointF(0, 0), image))
        paintInBands(p, QRectF(image.rect()), [&] { p.drawImage(QPointF(0, 0), image); });
    p.restore();
}

}  // namespace

QColor scaled(const QColor& colour, double factor) {
    auto channel = [factor](float c) { return std::clamp(c * factor, 0.0, 1.0); };
    return QColor::fromRgbF(static_cast<float>(channel(colour.redF())), static_cast<float>(channel(colour.greenF())),
                            static_cast<float>(channel(colour.blueF())), colour.alphaF());
}

SpeakerLook SpeakerLook::of(const QColor& wayColour, const BoxPose& pose, const QColor& strongInk, double ambientPhase) {
    // Muting scales the whole light, the ambient part included, so a fully muted way gets a dark
    // grey accent and no glow.
    const double light = (pose.emphasis + 0.12 * ambientPhase) * (1.0 - pose.muted);
    SpeakerLook look;
    // Up to a light of 1 the accent moves from dark grey to the way's colour; beyond that it leans
    // towards the strong ink, by at most 35 percent. A light of 1.5 mixes in 17.5 percent.
    look.accent = mixed(mixed(rgba(0xFF2B2B30), wayColour, std::min(light, 1.0)), strongInk,
                        0.35 * std::clamp(light - 1.0, 0.0, 1.0));
    look.glow = withAlphaF(wayColour, std::clamp(0.32 * light, 0.0, 0.75));
    const double shade = 1.0 - 0.4 * pose.dimmed - 0.35 * pose.muted;
    // The flip fades the cone from grey to the way's colour. Clamping it also keeps the bulge
    // below within 0 to 1.
    const double p = std::clamp(pose.flip, 0.0, 1.0);
    look.cone = scaled(mixed(rgba(0xFF26262B), wayColour, p), shade);
    look.horn = scaled(mixed(rgba(0xFF45454C), wayColour, 0.8 * p), shade);
    look.plate = scaled(rgba(0xFF45454C), shade);
    look.surround = scaled(rgba(0xFF1C1C20), shade);
    look.chrome = scaled(rgba(0xFFB9BCC4), shade);
    // Zero at both ends of the flip and 1 halfway, with 0.75 at a quarter, so the cone is at rest
    // before and after. coneDriver turns this into a change of depth.
    look.bulge = 4.0 * p * (1.0 - p);
    look.excursion = 0.06 * pose.wobble;
    return look;
}

// Here t counts profile points, so 1.5 lies halfway between the second and the third. The last
// point is reached as the end of the last segment, and values outside the profile continue its end
// segments in a straight line. The profile needs at least two points.
ProfilePoint pointAlong(const QList<ProfilePoint>& profile, double t) {
    const int a = std::clamp(static_cast<int>(std::floor(t)), 0, static_cast<int>(profile.size()) - 2);
    const double f = t - a;
    const ProfilePoint& p = profile[a];
    const ProfilePoint& q = profile[a + 1];
    return {p.radius + (q.radius - p.radius) * f, p.depth + (q.depth - p.depth) * f};
}

// Spreads the rings evenly over the point indices, both ends included: three rings on a five-point
// profile take points 0, 2 and 4. One ring gives the first point, and a count of zero an empty
// list.
QList<ProfilePoint> ringsAlong(const QList<ProfilePoint>& profile, int count) {
    QList<ProfilePoint> rings;
    rings.reserve(count);
    for (int i = 0; i < count; ++i)
        rings.append(pointAlong(profile, count > 1 ? double(i) / (count - 1) * (profile.size() - 1) : 0.0));
    return rings;
}

// The painter and the list of spots are held by reference, so both must outlive this object; the
// matrix and the look are its own.
SpeakerArt::SpeakerArt(QPainter& canvas, Matrix4 front, const QList<SpeakerSpot>& spots, SpeakerLook look)
    : canvas_(canvas), front_(front), spots_(spots), look_(std::move(look)) {}

// The first spot's size stands for all of them, so the spots of one box are drawn equally large.
// Without spots the radius is 0.
double SpeakerArt::radius() const { return spots_.isEmpty() ? 0.0 : spots_.first().size / 2.0; }

Detail SpeakerArt::detailFor(qsizetype spots) {
    if (spots >= 33) return Detail::crowd;
    if (spots <= 8) return Detail::fine;
    return Detail::plain;
}

Detail SpeakerArt::detail() const { return detailFor(spots_.size()); }

// The cone and dome profiles have five points: plain takes them as they are, fine adds one between
// each pair, and crowd takes every second one.
int SpeakerArt::ringsOf(Detail detail) {
    switch (detail) {
        case Detail::fine: return 9;
        case Detail::plain: return 5;
        case Detail::crowd: return 3;
    }
    return 3;
}

// At least two sections are needed to span a wall, so even a crowd keeps the mouth and the throat.
int SpeakerArt::hornRingsOf(Detail detail) {
    switch (detail) {
        case Detail::fine: return 8;
        case Detail::plain: return 4;
        case Detail::crowd: return 2;
    }
    return 2;
}

void SpeakerArt::paint(const std::optional<SpeakerKind>& kind, double barHeight) {
    if (!kind) {
        // The bar is given in scene units, so it needs the front's transform set first. The round
        // drivers and horns place themselves through the matrix instead.
        onFront([&] { paintBlankLight(barHeight); });
        return;
    }
    switch (*kind) {
        case SpeakerKind::cone: paintEach(coneDriver()); break;
        case SpeakerKind::tweeter: paintEach(bulletTweeter()); break;
        case SpeakerKind::horn: paintHorns(); break;
    }
}

void SpeakerArt::onFront(const std::function<void()>& drawing) {
    canvas_.save();
    canvas_.setTransform(affineAt(front_, 0, 0), true);
    drawing();
    canvas_.restore();
}

void SpeakerArt::paintOne(QPainter& canvas, const Matrix4& atSpot, const QTransform& base,
                          const RoundSpeaker& speaker) const {
    canvas.save();
    auto paintDisc = [&](const Disc& disc) {
        // The transform is set afresh for each disc instead of being added to the last one, so
        // lifts don't pile up. The lift moves the disc along the front's own depth axis before it
        // is projected, and base brings the result to where the canvas had its origin.
        canvas.setTransform(affineAt(atSpot * Matrix4::translation(0, 0, disc.lift), 0, 0) * base);
        disc.paint(canvas);
    };
    for (const Disc& disc : speaker.rim) paintDisc(disc);
    const QTransform flat = affineAt(atSpot, 0, 0);
    // The clip is set only when an inside part reaches beyond it once lifted.
    const QTransform toFlat = flat.inverted();
    const double flatScale = std::sqrt(std::abs(flat.determinant()));
    const bool needsClip = std::any_of(speaker.inside.begin(), speaker.inside.end(), [&](const Disc& disc) {
        const QTransform lifted = affineAt(atSpot * Matrix4::translation(0, 0, disc.lift), 0, 0);
        // The lifted centre is taken back to the units of the flat face, where it can be compared
        // with the clip radius. With a clip of 0.86, a disc reaching 0.66 stays inside at an
        // offset of 0.1 and same scale, but at 0.25 it reaches 0.91 and needs the clip.
        const QPointF centre = toFlat.map(lifted.map(QPointF(0, 0)));
        const double k = flatScale > 0 ? std::sqrt(std::abs(lifted.determinant())) / flatScale : 1.0;
        return std::hypot(centre.x(), centre.y()) + disc.reach * k > speaker.clipRadius;
    });
    if (needsClip) {
        canvas.setTransform(flat * base);
        QPainterPath clip;
        clip.addEllipse(QPointF(0, 0), speaker.clipRadius, speaker.clipRadius);
        // Intersecting keeps a clip the caller has set, and the restore at the end drops this one.
        // It comes after the rim, which must not be cut by it.
        canvas.setClipPath(clip, Qt::IntersectClip);
    }
    for (const Disc& disc : speaker.inside) paintDisc(disc);
    canvas.restore();
}

void SpeakerArt::paintEach(const RoundSpeaker& speaker) {
    const QTransform base = canvas_.transform();
    if (detail() != Detail::crowd || spots_.isEmpty()) {
        // Every part of a driver stays within its halo, at most 1.6 radii out.
        const double reach = 1.6 * radius();
        for (const SpeakerSpot& spot : spots_) {
            const Matrix4 atSpot = front_ * Matrix4::translation(spot.x, spot.y, 0);
            canvas_.save();
            // This transform serves only the visibility test; paintOne sets its own for each disc.
            canvas_.setTransform(affineAt(atSpot, 0, 0) * base);
            const bool shown = onDevice(canvas_, QRectF(-reach, -reach, 2 * reach, 2 * reach));
            canvas_.restore();
            if (shown) paintOne(canvas_, atSpot, base, speaker);
        }
        return;
    }
    // A crowd of equal drivers: one is drawn for this frame at the box's centre and stamped on every spot.
    const Matrix4 atCentre = front_ * Matrix4::translation(0, 0, 0);
    const QTransform centreMap = affineAt(atCentre, 0, 0) * base;
    const double reach = 1.6 * radius();
    // Rounding outwards to whole units leaves room for the entire driver and puts the stamp's
    // corner on a whole coordinate.
    const QRectF bounds = centreMap.mapRect(QRectF(-reach, -reach, 2 * reach, 2 * reach)).toAlignedRect();
    const qreal ratio = canvas_.device() ? canvas_.device()->devicePixelRatioF() : 1.0;
    QImage stamp((bounds.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (stamp.isNull()) return;
    stamp.setDevicePixelRatio(ratio);
    stamp.fill(Qt::transparent);
    {
        QPainter p(&stamp);
        p.setRenderHint(QPainter::Antialiasing);
        // Shifts the drawing so that the corner of the bounds falls on the stamp's origin.
        paintOne(p, atCentre, base * QTransform::fromTranslate(-bounds.left(), -bounds.top()), speaker);
    }
    const QPointF centre = centreMap.map(QPointF(0, 0));
    canvas_.save();
    canvas_.resetTransform();
    for (const SpeakerSpot& spot : spots_) {
        // Only the distance between the projected centres is applied, so each stamp keeps the size
        // and tilt of the box's centre. With the centre at x 200 and the bounds starting at 184, a
        // spot at 230 gets its stamp at 214.
        const QPointF at = (affineAt(front_ * Matrix4::translation(spot.x, spot.y, 0), 0, 0) * base).map(QPointF(0, 0));
        canvas_.drawImage(bounds.topLeft() + (at - centre), stamp);
    }
    canvas_.restore();
}

SpeakerArt::Disc SpeakerArt::filledDisc(std::function<QBrush(double)> gradient, double lift, double discRadius) const {
    return {lift, discRadius, [gradient = std::move(gradient), discRadius](QPainter& p) {
                drawDisc(p, gradient, discRadius);
            }};
}

std::function<QBrush(double)> SpeakerArt::metal(const QColor& colour) const {
    if (detail() != Detail::fine) return [colour](double) { return QBrush(colour); };
    return [colour](double) {
        // Bright and dark alternate at each quarter turn, like light on turned metal. The first
        // and last factors are equal, so no seam shows where the turn closes.
        QConicalGradient gradient(QPointF(0, 0), 0);
        const double factors[] = {1.7, 0.6, 1.5, 0.6, 1.7};
        for (int i = 0; i < 5; ++i) gradient.setColorAt(i / 4.0, scaled(colour, factors[i]));
        return QBrush(gradient);
    };
}

SpeakerArt::Disc SpeakerArt::accentRing(double k, double w) const {
    const double r = radius();
    // The halo ends 0.42 radii outside the ring. For a ring at 1.05 that is 1.47, so the halo is
    // clear up to about 0.59 of its radius, strongest at 0.71 where the ring lies, and clear again
    // at the edge.
    const double e = 0.42 + k;
    const QColor glow = look_.glow, accent = look_.accent;
    return {0.03 * r, e * r, [=](QPainter& p) {
                // The halo's stops share the glow's colour, so it is the full-strength halo at the glow's opacity;
                // that one stays the same from frame to frame and is kept as a disc image.
                const QColor full = withAlphaF(glow, 1.0);
                p.save();
                p.setOpacity(p.opacity() * glow.alphaF());
                drawDisc(p, [=](double radius) {
                    QRadialGradient halo(QPointF(0, 0), radius);
                    const QColor clear = withAlphaF(full, 0.0);
                    halo.setColorAt(std::clamp(k / e - 0.12, 0.0, 1.0), clear);
                    halo.setColorAt(std::clamp(k / e, 0.0, 1.0), full);
                    halo.setColorAt(1.0, clear);
                    return QBrush(halo);
                }, e * r);
                p.restore();
                QPainterPath ring;
                ring.addEllipse(QPointF(0, 0), k * r, k * r);
                strokeMapped(p, ring, accent, w * r);
            }};
}

SpeakerArt::Disc SpeakerArt::bolts() const {
    const double r = radius();
    const QColor chrome = look_.chrome;
    // The reach is the bolt circle of 0.92 plus a head's 0.035. The half step in the angle starts
    // the heads at 22.5 degrees, so none sits exactly on an axis.
    return {0.1 * r, 0.955 * r, [=](QPainter& p) {
                QPainterPath heads;
                for (int i = 0; i < 8; ++i) {
                    const double angle = (i + 0.5) / 8.0 * 2.0 * std::numbers::pi;
                    heads.addEllipse(QPointF(0.92 * r * std::cos(angle), 0.92 * r * std::sin(angle)), 0.035 * r, 0.035 * r);
                }
                fillMapped(p, heads, chrome);
            }};
}

// The rim runs from halo and plate to the surround, each covering the middle of what came before.
// The cone rings and the cap follow as inside parts, which paintOne may clip.
SpeakerArt::RoundSpeaker SpeakerArt::coneDriver() const {
    const double a = radius();
    const QList<ProfilePoint> rings = ringsAlong(kCone, ringsOf(detail()));
    RoundSpeaker speaker;
    speaker.rim.append(accentRing(1.05, 0.05));
    speaker.rim.append(filledDisc(metal(look_.plate), 0.07 * a, a));
    if (detail() == Detail::fine) speaker.rim.append(bolts());
    const QColor surround = look_.surround;
    speaker.rim.append(filledDisc(
        [surround](double r) {
            QRadialGradient gradient(QPointF(0, 0), r);
            gradient.setColorAt(0.74, scaled(surround, 0.55));
            gradient.setColorAt(0.89, scaled(surround, 1.7));
            gradient.setColorAt(1.0, scaled(surround, 0.6));
            return QBrush(gradient);
        },
        0.06 * a, 0.84 * a));
    // Scales the depth of the cone: 1 at rest and -0.5 at full bulge, where a ring 0.4 deep stands
    // 0.2 out of the box. The excursion is added after this, so it moves rings and cap alike.
    const double c = 1.0 - 1.5 * look_.bulge;
    const double b = look_.excursion;
    const int n = static_cast<int>(rings.size());
    for (int i = 0; i < n; ++i) {
        const double f = shadeAlong(i, n);
        speaker.inside.append(filledDisc(vertical(scaled(look_.cone, 0.75 * f), scaled(look_.cone, 1.45 * f)),
                                         (rings[i].depth * c + b) * a, rings[i].radius * a));
    }
    // The cap comes last and is wider than the innermost ring, 0.26 against 0.22, so it closes the
    // hole in the cone.
    speaker.inside.append(filledDisc(radialFrom(-0.3, 0.4, scaled(look_.cone, 2.4), scaled(look_.cone, 0.85)),
                                     (-0.3 * c + b) * a, 0.26 * a));
    speaker.clipRadius = 0.86 * a;
    return speaker;
}

SpeakerArt::RoundSpeaker SpeakerArt::bulletTweeter() const {
    const double r = radius();
    const QList<ProfilePoint> rings = ringsAlong(kDome, ringsOf(detail()));
    RoundSpeaker speaker;
    speaker.rim.append(accentRing(1.08, 0.08));
    speaker.rim.append(filledDisc(metal(look_.chrome), 0.12 * r, r));
    const int n = static_cast<int>(rings.size());
    for (int i = 0; i < n; ++i) {
        const double f = shadeAlong(i, n);
        speaker.inside.append(filledDisc(vertical(scaled(look_.horn, 0.6 * f), scaled(look_.horn, 1.3 * f)),
                                         rings[i].depth * r, rings[i].radius * r));
    }
    // The bullet is drawn after the dome's rings, from its base to its tip, so that it stands in
    // front of them.
    for (const ProfilePoint& point : kBullet)
        speaker.inside.append(filledDisc(radialFrom(-0.35, 0.45, scaled(look_.chrome, 1.5), scaled(look_.chrome, 0.45)),
                                         point.depth * r, point.radius * r));
    speaker.clipRadius = 0.8 * r;
    return speaker;
}

// Moves each corner away from the mean of the corners: one 10 units off ends up 14.2 off. An empty
// list stays empty, without a division by zero.
QList<QPointF> SpeakerArt::grown(const QList<QPointF>& corners) {
    QPointF centroid;
    for (const QPointF& c : corners) centroid += c;
    if (!corners.isEmpty()) centroid /= static_cast<double>(corners.size());
    QList<QPointF> out;
    for (const QPointF& c : corners) out.append(centroid + 1.42 * (c - centroid));
    return out;
}

// Adds up the cross products of neighbouring corners, the last one joined to the first. The square
// (0,0), (1,0), (1,1), (0,1) gives 2 and in reverse order -2. A wall seen edge-on gives 0 and
// counts as not seen.
bool SpeakerArt::isSeenFromInside(const QList<QPointF>& points) {
    double sum = 0.0;
    const qsizetype n = points.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF& a = points[i];
        const QPointF& b = points[(i + 1) % n];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum < 0.0;
}

// Projects the corners of each section itself and draws in the canvas's coordinates, so
// perspective narrows the horn towards its throat. The order matters: glow, dark throat, walls,
// and the outline on top.
void SpeakerArt::paintHorns() {
    const double r = radius();
    const QList<ProfilePoint> rings = ringsAlong(kHorn, hornRingsOf(detail()));
    const int n = static_cast<int>(rings.size());
    const double shades[] = {1.75, 0.8, 0.5, 1.2};
    canvas_.save();
    canvas_.setPen(Qt::NoPen);
    for (const SpeakerSpot& spot : spots_) {
        auto mouthAt = [&](const ProfilePoint& point) {
            // The mouth is a rectangle 0.62 times as high as it is wide. Its corners keep one
            // order around the edge, on which both the wall pairing and isSeenFromInside depend.
            const double h = point.radius * r, v = 0.62 * h, z = point.depth * r;
            return QList<QPointF>{projectThrough(front_, spot.x - h, spot.y - v, z),
                                  projectThrough(front_, spot.x + h, spot.y - v, z),
                                  projectThrough(front_, spot.x + h, spot.y + v, z),
                                  projectThrough(front_, spot.x - h, spot.y + v, z)};
        };
        QList<QList<QPointF>> sections;
        for (const ProfilePoint& point : rings) sections.append(mouthAt(point));
        canvas_.setPen(Qt::NoPen);
        canvas_.setBrush(look_.glow);
        canvas_.drawPolygon(QPolygonF(grown(sections.first())));
        canvas_.setBrush(rgba(0xFF050506));
        canvas_.drawPolygon(QPolygonF(sections.last()));
        for (int j = 0; j + 1 < n; ++j)
            for (int k = 0; k < 4; ++k) {
                const QList<QPointF> wall{sections[j][k], sections[j][(k + 1) % 4], sections[j + 1][(k + 1) % 4],
                                          sections[j + 1][k]};
                // Walls turned away from the viewer are skipped, since they would otherwise paint
                // over the inside of the horn.
                if (!isSeenFromInside(wall)) continue;
                canvas_.setBrush(scaled(look_.horn, shades[k] * shadeAlong(j, n)));
                canvas_.drawPolygon(QPolygonF(wall));
            }
        // The corners are already projected, so this width is in canvas units and does not grow
        // with the driver.
        QPen outline(look_.accent, 2.2);
        outline.setJoinStyle(Qt::RoundJoin);
        canvas_.setPen(outline);
        canvas_.setBrush(Qt::NoBrush);
        canvas_.drawPolygon(QPolygonF(sections.first()));
    }
    canvas_.restore();
}

void SpeakerArt::paintBlankLight(double barHeight) {
    const QRectF bar(-0.15, -barHeight / 2.0, 0.3, barHeight);
    canvas_.setPen(Qt::NoPen);
    // The glow goes first and reaches half a unit beyond the bar on each side, so it remains
    // visible as a border 0.5 wide.
    canvas_.fillRect(bar.adjusted(-0.5, -0.5, 0.5, 0.5), look_.glow);
    canvas_.fillRect(bar, look_.accent);
}

}  // namespace quorvalen

/*
 * Draws one frame of the speaker stack with plain QPainter calls: each flat face gets a world
 * matrix, is multiplied by the camera and is filled as a projected 2D path. There is no depth
 * buffer, so the order of calls alone decides what covers what: light, turntable, boxes, ghosts,
 * tags. paint() hands paintFrame() to the pool painting, so the same const painter can run on
 * several threads at once. The stage light, the shadow and the still parts of the turntable are
 * therefore built under one shared lock, kept, and copied out before they are drawn.
 */
#include "screens/system_view/scene/system_scene_painter.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "widgets/animated_drawing.h"
#include "screens/system_view/scene/scene_camera.h"
#include "screens/system_view/scene/speaker_art.h"
#include "theme/app_typography.h"
#include "widgets/banded_paint.h"
#include "widgets/projected_image.h"
#include "widgets/image_blur.h"
#include "widgets/painted_layer.h"
#include "widgets/pool_thread_painting.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

constexpr double kPi = std::numbers::pi;
// Both the glow's stroke and the margin of the layer that holds it are derived from this width.
constexpr double kRimWidth = 0.9;
// The baffle: inside the front by this much, with corners of this radius.
constexpr double kBaffleInset = 0.7;
constexpr double kBaffleRound = 0.5;

QColor sceneRgba(QRgb value) { return QColor::fromRgba(value); }


// The blurred rounded rectangle of the stack's shadow in the turntable plane, at a few pixels a unit.
struct ShadowImage {
    static constexpr double kPixelsPerUnit = 6.0;
    // Negative sizes match no real stack, so the first request builds the image.
    double width = -1.0;
    double depth = -1.0;
    QImage image;
    QRectF plane;  // where the image lies in plane units
};

// Frames may be painted on several threads at once: the kept pictures are shared under a lock.
QMutex& keptLock() {
    // The mutex is not recursive. turntableLayers() holds it while paintFloor() and paintRim()
    // run, so neither of those may take it.
    static QMutex lock;
    return lock;
}

// Keeps the shadow of one stack size and replaces it when another is asked for. It is returned by
// value: QImage shares its pixels, so the caller's copy is cheap and stays valid after a
// replacement by another thread.
ShadowImage shadowFor(double width, double depth) {
    static ShadowImage cached;
    QMutexLocker locked(&keptLock());
    if (cached.width == width && cached.depth == depth) return cached;
    // Room for the blur to fade out: three times its 1.6 units plus 1.4 comes to 6.2 units on each
    // side.
    const double pad = 1.4 + 3 * 1.6;
    // The plane's y axis points to the back of the stack, so the extra 2.5 lets the shadow reach
    // further behind it. For a stack 40 wide and 20 deep the box spans -21.4 to 21.4 by -11.4 to
    // 13.9, and the padded image is 332 by 227 pixels.
    const QRectF box = QRectF(-width / 2, -depth / 2, width, depth + 2.5).adjusted(-1.4, -1.4, 1.4, 1.4);
    const QRectF plane = box.adjusted(-pad, -pad, pad, pad);
    const double k = ShadowImage::kPixelsPerUnit;
    QImage image(QSize(int(std::ceil(plane.width() * k)), int(std::ceil(plane.height() * k))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // From here shapes are given in plane units, with the plane's top left corner landing on
        // pixel (0, 0).
        p.scale(k, k);
        p.translate(-plane.topLeft());
        p.setPen(Qt::NoPen);
        p.setBrush(withAlphaF(Qt::black, 0.6));
        p.drawRoundedRect(box, 1.4, 1.4);
    }
    // The blur works in pixels, so its 1.6 units become 9.6. The painter above has ended with its
    // block before the image is read.
    cached = {width, depth, blurImage(image, 1.6 * k), plane};
    return cached;
}

}  // namespace

// Elements 8 to 10 are where the matrix sends local z, the face's normal, so the matrix must not
// scale. The light direction has a length of nearly 1, which makes the dot product a cosine. A
// face straight to the front gets 0.7 * 0.53 + 0.3 = 0.671, one straight up 0.853, and one turned
// away keeps 0.3.
double litShareOf(const Matrix4& face) {
    const double dot = face.m[8] * 0.31 + face.m[9] * 0.79 + face.m[10] * 0.53;
    return std::clamp(0.7 * std::max(0.0, dot) + 0.3, 0.0, 1.0);
}

// Dimming and muting each pull the colour at most halfway to their dark tone, one after the other,
// so a box both dimmed and muted keeps a quarter of its lit colour. The colours mixed here are
// opaque, which paintBox() and paintShell() test for before they take their shortcuts.
QColor shellColourOf(const BoxPose& pose, double lit) {
    QColor colour = lerpColor(sceneRgba(0xFF1D1D21), sceneRgba(0xFF55555E), std::clamp(lit, 0.0, 1.0));
    colour = lerpColor(colour, sceneRgba(0xFF101012), std::clamp(pose.dimmed * 0.5, 0.0, 1.0));
    return lerpColor(colour, sceneRgba(0xFF18181A), std::clamp(pose.muted * 0.5, 0.0, 1.0));
}

SystemScenePainter::SystemScenePainter(std::shared_ptr<const SpeakerStack> stack, QList<QColor> wayColours,
                                       QList<SceneTag> tags, QFont textStyle, const SceneFrameHolder* frame,
                                       const QuorvalenTheme* theme)
    : stack_(std::move(stack)), wayColours_(std::move(wayColours)), tags_(std::move(tags)),
      textStyle_(std::move(textStyle)), frame_(frame), theme_(theme) {}

// The stack, the frame holder and the theme are compared by pointer. A new frame value inside the
// same holder is not noticed here and needs its own repaint.
bool SystemScenePainter::shouldRepaint(const SystemScenePainter& previous) const {
    return stack_ != previous.stack_ || wayColours_ != previous.wayColours_ || tags_ != previous.tags_ ||
           textStyle_ != previous.textStyle_ || frame_ != previous.frame_ || theme_ != previous.theme_;
}

// A box beyond the list gets a neutral grey; a negative index is not caught.
QColor SystemScenePainter::wayColourOf(int box) const {
    return box < wayColours_.size() ? wayColours_[box] : sceneRgba(0xFF9A9AA2);
}

// The scale is the square root of the area factor at the plane's origin: a map that stretches 8
// times one way and 2 times the other gives 4. It is computed from near, which must stay declared
// before it.
SystemScenePainter::PlaneCanvas::Map::Map(const Matrix4& projection)
    : exact(projection.planeTransform()), near(affineAt(projection, 0, 0)),
      scale(std::sqrt(std::abs(near.determinant()))) {}

SystemScenePainter::PlaneCanvas::PlaneCanvas(QPainter& canvas, const Matrix4& projection)
    : PlaneCanvas(canvas, Map(projection)) {}

SystemScenePainter::PlaneCanvas::PlaneCanvas(QPainter& canvas, const Map& map)
    : canvas(canvas), exact(map.exact), near(map.near), scale(map.scale) {}

// The path is projected here and not by the painter's transform, so its bounding box is already in
// canvas coordinates for the bands. A gradient is still given in plane units and needs the affine
// map to follow the face; a solid colour has nothing to place.
void SystemScenePainter::PlaneCanvas::fill(const QPainterPath& local, QBrush brush) {
    if (brush.style() != Qt::SolidPattern) brush.setTransform(near);
    const QPainterPath mapped = exact.map(local);
    paintInBands(canvas, mapped.boundingRect(), [&] { canvas.fillPath(mapped, brush); });
}

// The pen has one width along the whole path, taken at the plane's origin, so lines do not thin
// with distance inside a face.
void SystemScenePainter::PlaneCanvas::stroke(const QPainterPath& local, const QColor& colour, double width) {
    QPen pen(colour, width * scale);
    pen.setJoinStyle(Qt::RoundJoin);
    canvas.strokePath(exact.map(local), pen);
}

void SystemScenePainter::PlaneCanvas::outline(const QRectF& local, const QColor& colour, double width) {
    // A round-joined outline is its flat-capped sides and a disc at each corner; drawn so, the sides take the
    // raster engine's fast path for wide lines.
    const QPolygonF corners = exact.map(QPolygonF(local));
    const double w = width * scale;
    canvas.save();
    canvas.setPen(QPen(colour, w, Qt::SolidLine, Qt::FlatCap));
    // A polygon made from a rectangle repeats its first corner as a fifth point, which closes the
    // last side. Sides and discs overlap, so a translucent colour would show darker at the
    // corners.
    for (int i = 0; i < 4; ++i) canvas.drawLine(corners[i], corners[i + 1]);
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(colour);
    for (int i = 0; i < 4; ++i) canvas.drawEllipse(corners[i], w / 2, w / 2);
    canvas.restore();
}

void SystemScenePainter::paint(QPainter& canvas, const QSizeF& size) const {
    if (size.width() <= 0 || size.height() <= 0 || !stack_ || stack_->boxes.isEmpty()) return;
    // A frame makes a few hundred calls that the raster engine would each hand to its thread pool; in bands of
    // rows painted at once, each thread rasterizes and fills only its own rows.
    constexpr int kBands = 8;
    // The callback may run on several threads with this one painter, so whatever paintFrame()
    // changes in members or statics has to stay behind keptLock().
    paintPreferringPool(canvas, [&](QPainter& p) { paintFrame(p, size); }, kBands);
}

void SystemScenePainter::paintFrame(QPainter& canvas, const QSizeF& size) const {
    const SceneGeometry geometry(SceneCamera::fitting(*stack_, size.width(), size.height()), frame_->value(), *stack_);
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    paintStageLight(canvas, size);
    paintTurntable(canvas, geometry, size);
    const int boxes = static_cast<int>(stack_->boxes.size());
    // Boxes are painted in index order and a later one covers an earlier one. The ghosts wait
    // until the boxes are done so that their dashes show over the neighbours, and the tags come
    // last to stay readable.
    for (int i = 0; i < boxes; ++i) paintBox(canvas, geometry, i, size);
    for (int i = 0; i < boxes; ++i) paintGhost(canvas, geometry, i);
    for (int i = 0; i < boxes; ++i) paintTag(canvas, geometry, i, size);
    canvas.restore();
}

void SystemScenePainter::paintStageLight(QPainter& canvas, const QSizeF& size) const {
    // The light only changes with the canvas and the theme: it is drawn once and reused.
    struct StageLight {
        QSize pixels;
        QRgb accent = 0;
        QImage image;
    };
    static StageLight cached;
    QMutexLocker locked(&keptLock());
    const qreal ratio = canvas.device() ? canvas.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (size * ratio).toSize();
    // The comparison is in device pixels, so a change of size redraws the light, as does a new
    // accent.
    if (cached.pixels != pixels || cached.accent != theme_->accent.rgba() || cached.image.isNull()) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // A new QImage has undefined contents and must be cleared before anything is blended into
        // it.
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(size.width() / 2, 0.56 * size.height());
        // On an 800 by 600 canvas the light has a radius of 496 around (400, 336), and its alpha
        // falls from 0.13 to 0 at the edge.
        const double radius = 0.62 * std::max(size.width(), size.height());
        QRadialGradient light(centre, radius);
        light.setColorAt(0, withAlphaF(theme_->accent, 0.13));
        light.setColorAt(0.55, withAlphaF(theme_->accent, 0.04));
        light.setColorAt(1, withAlphaF(theme_->accent, 0.0));
        p.setPen(Qt::NoPen);
        p.setBrush(light);
        p.drawEllipse(centre, radius, radius);
        p.end();
        cached = {pixels, theme_->accent.rgba(), image};
    }
    // A shared copy is taken so that the lock can be released before drawing: other threads need
    // not wait, and the pixels survive a replacement of the cache.
    const QImage light = cached.image;
    locked.unlock();
    canvas.drawImage(QPointF(0, 0), light);
}

namespace {

// A circle as a fine polygon: mapped through a projection its outline stays on the projected circle, where
// mapped curves would not.
QPainterPath circleOf(double radius) {
    // With 256 corners the polygon strays from a circle of 400 pixels radius by about 0.03 pixel.
    constexpr int kCorners = 256;
    QPolygonF corners;
    corners.reserve(kCorners);
    for (int i = 0; i < kCorners; ++i) {
        const double angle = 2.0 * kPi * i / kCorners;
        corners.append(QPointF(radius * std::cos(angle), radius * std::sin(angle)));
    }
    QPainterPath path;
    path.addPolygon(corners);
    path.closeSubpath();
    return path;
}

qreal ratioOf(const QPainter& canvas) { return canvas.device() ? canvas.device()->devicePixelRatioF() : 1.0; }

// Whether images of the canvas's pixel ratio drawn on it land on whole device pixels, unscaled.
bool isPixelAligned(const QPainter& canvas) {
    const QTransform& map = canvas.worldTransform();
    const qreal ratio = ratioOf(canvas);
    const auto whole = [ratio](qreal v) { return v * ratio == std::round(v * ratio); };
    // The transform types are ordered by complexity, so this admits the identity and pure shifts.
    // At a ratio of 1.5 a shift of 2 is whole, being 3 pixels, while a shift of 1 is not.
    return map.type() <= QTransform::TxTranslate && whole(map.dx()) && whole(map.dy());
}

}  // namespace

// The turntable is round about the axis the stack turns on, so its floor and rim look the same at every turn.
void SystemScenePainter::paintFloor(QPainter& canvas, const Matrix4& camera) const {
    const double r = envelopeOf(*stack_).first.radius;
    const Matrix4 flat = Matrix4::rotationX(-kPi / 2);
    // Turns the plane's outward z upwards, so that circles drawn in it lie flat. The darker disc
    // is 1.1 lower and 3% wider, and only its edge shows past the top disc.
    PlaneCanvas base(canvas, camera * Matrix4::translation(0, -1.1, 0) * flat);
    base.fill(circleOf(1.03 * r), sceneRgba(0xFF060607));
    PlaneCanvas top(canvas, camera * flat);
    QRadialGradient face(QPointF(0, 0), r);
    face.setColorAt(0, sceneRgba(0xFF26262B));
    face.setColorAt(1, sceneRgba(0xFF141417));
    top.fill(circleOf(r), face);
}

void SystemScenePainter::paintRim(QPainter& canvas, const Matrix4& camera, const QColor& colour, double width) const {
    PlaneCanvas top(canvas, camera * Matrix4::rotationX(-kPi / 2));
    // The line runs just inside the edge: at a radius of 40 it is 0.6 in, which leaves room for
    // half of the 0.9 wide glow.
    top.stroke(circleOf(0.985 * envelopeOf(*stack_).first.radius), colour, width);
}

SystemScenePainter::TurntableLayers SystemScenePainter::turntableLayers(const QPainter& canvas, const QSizeF& size,
                                                                       const Matrix4& camera) const {
    const qreal ratio = ratioOf(canvas);
    const QSize pixels = (size * ratio).toSize();
    QMutexLocker locked(&keptLock());
    TurntableLayers& layers = turntableLayers_;
    // The camera is missing from this test because it is fitted from the size and the stack alone,
    // and a painter keeps one stack for life. If the camera came to depend on anything else, that
    // would have to be compared too. The first thread builds the layers under the lock and the
    // others then find them ready.
    if (layers.size == size && layers.ratio == ratio && layers.accent == theme_->accent.rgba()) return layers;
    const double r = envelopeOf(*stack_).first.radius;
    const Matrix4 flat = Matrix4::rotationX(-kPi / 2);
    const PlaneCanvas::Map top(camera * flat);
    // A stroke reaches half its width beyond its path, so a full rim width plus two pixels covers
    // the glow and its antialiased edge.
    const double margin = kRimWidth * top.scale + 2.0;
    const QRectF reach = PlaneCanvas::Map(camera * Matrix4::translation(0, -1.1, 0) * flat)
                             .exact.map(circleOf(1.03 * r)).boundingRect()
                             .united(top.exact.map(circleOf(r)).boundingRect())
                             .adjusted(-margin, -margin, margin, margin);
    // The rectangle is widened to whole device pixels and cut to the canvas, so no memory goes to
    // parts that cannot be seen.
    const QRect device = QRectF(reach.topLeft() * ratio, reach.size() * ratio).toAlignedRect() & QRect(QPoint(0, 0), pixels);
    auto layerOf = [&](const std::function<void(QPainter&)>& draw) {
        // The origin goes back to canvas units: at a ratio of 1.5, device pixel 30 becomes 20,
        // which the painter maps to pixel 30 again.
        return Layer{paintedLayer(device, ratio, draw), QPointF(device.topLeft()) / ratio};
    };
    layers.floor = layerOf([&](QPainter& p) { paintFloor(p, camera); });
    // The glow is kept at full strength and drawn at the frame's opacity.
    layers.glow = layerOf([&](QPainter& p) { paintRim(p, camera, theme_->accent, kRimWidth); });
    layers.edge = layerOf([&](QPainter& p) { paintRim(p, camera, theme_->accent, 0.14); });
    layers.size = size;
    layers.ratio = ratio;
    layers.accent = theme_->accent.rgba();
    return layers;
}

void SystemScenePainter::paintTurntable(QPainter& canvas, const SceneGeometry& geometry, const QSizeF& size) const {
    const Matrix4& camera = geometry.camera().matrix;
    // Only this plane includes the turn, and it is used for the shadow alone.
    PlaneCanvas top(canvas, camera * geometry.turnMatrix() * Matrix4::rotationX(-kPi / 2));
    // The rim breathes with the ambient phase: 0.16 at phase 0 and 0.21 at phase 1.
    const double glow = 0.16 + 0.05 * geometry.frame().ambientPhase;
    // On a scaled canvas or one shifted by part of a pixel the kept layers would be resampled and
    // blur, so the parts are drawn afresh.
    if (!isPixelAligned(canvas)) {
        paintFloor(canvas, camera);
        paintStackShadow(top);
        paintRim(canvas, camera, withAlphaF(theme_->accent, glow), kRimWidth);
        paintRim(canvas, camera, theme_->accent, 0.14);
        return;
    }
    const TurntableLayers layers = turntableLayers(canvas, size, camera);
    canvas.drawImage(layers.floor.at, layers.floor.image);
    // The shadow falls on the floor but under the rim, as in the branch above. It turns with the
    // stack, which is why floor and rim are kept as separate layers.
    paintStackShadow(top);
    canvas.save();
    canvas.setOpacity(glow);
    canvas.drawImage(layers.glow.at, layers.glow.image);
    canvas.restore();
    canvas.drawImage(layers.edge.at, layers.edge.image);
}

void SystemScenePainter::paintStackShadow(PlaneCanvas& plane) const {
    const ShadowImage shadow = shadowFor(stack_->width, stack_->depth);
    QPainter& canvas = plane.canvas;
    canvas.save();
    // Combined with the canvas's own transform, so that drawing is now in plane units.
    canvas.setTransform(plane.near, true);
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    // The blur fades out well inside the image's edges, which need no antialiasing.
    canvas.setRenderHint(QPainter::Antialiasing, false);
    // The image stretched over the plane: resampled here where it can be, else by Qt in bands.
    const QSizeF drawn = shadow.image.deviceIndependentSize();
    // The scale applies first and the shift second. An image 332 pixels wide over a plane of 55.2
    // units is scaled by about 0.166.
    const QTransform stretch = QTransform::fromScale(shadow.plane.width() / drawn.width(),
                                                     shadow.plane.height() / drawn.height()) *
                               QTransform::fromTranslate(shadow.plane.left(), shadow.plane.top());
    canvas.save();
    canvas.setTransform(stretch, true);
    const bool resampled = drawImageResampled(canvas, QPointF(0, 0), shadow.image);
    canvas.restore();
    // The fallback draws in plane units, so the stretch has to be undone before it.
    if (!resampled) paintInBands(canvas, shadow.plane, [&] { canvas.drawImage(shadow.plane, shadow.image); });
    canvas.restore();
}

void SystemScenePainter::paintBox(QPainter& canvas, const SceneGeometry& geometry, int box, const QSizeF& size) const {
    const BoxPose& pose = geometry.frame().poses.value(box);
    if (pose.presence <= 0.0) return;
    // A fading box is drawn at full strength into its own image and blended once. Drawn
    // translucently piece by piece, its shell, baffle and speakers would show through one another.
    const bool layered = pose.presence < 1.0;
    QImage layer;
    QPainter* target = &canvas;
    std::optional<QPainter> layerPainter;
    if (layered) {
        const qreal ratio = canvas.device() ? canvas.device()->devicePixelRatioF() : 1.0;
        layer = QImage((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
        layer.fill(Qt::transparent);
        layerPainter.emplace(&layer);
        layerPainter->setRenderHint(QPainter::Antialiasing);
        // The layer uses the canvas's transform, so the box lands on the same pixels it would take
        // when drawn directly.
        layerPainter->setTransform(canvas.transform());
        target = &*layerPainter;
    }
    QPainter& p = *target;
    const Matrix4 space = geometry.boxSpace(box);
    const double hw = geometry.halfWidth(), hh = geometry.halfHeightOf(box), hd = stack_->depth / 2;
    // Each rotation turns local z to the face's outward normal, which isFacing() and litShareOf()
    // work from. For the left and right faces the half width is therefore half the stack's depth.
    const Side top{space * Matrix4::translation(0, hh, 0) * Matrix4::rotationX(-kPi / 2), hw, hd};
    const Side left{space * Matrix4::translation(-hw, 0, 0) * Matrix4::rotationY(-kPi / 2), hd, hh};
    const Side right{space * Matrix4::translation(hw, 0, 0) * Matrix4::rotationY(kPi / 2), hd, hh};
    const Side front{space * Matrix4::translation(0, 0, hd), hw, hh};
    const SceneCamera& camera = geometry.camera();
    // The back and the bottom are not drawn. The front follows separately because it carries the
    // baffle and the speakers.
    for (const Side* side : {&top, &left, &right}) {
        if (!camera.isFacing(side->matrix)) continue;
        const QColor face = shellColourOf(pose, litShareOf(side->matrix));
        PlaneCanvas plane(p, camera.matrix * side->matrix);
        paintShell(plane, *side, face);
    }
    if (camera.isFacing(front.matrix)) {
        const QColor face = shellColourOf(pose, litShareOf(front.matrix));
        const Matrix4 projection = camera.matrix * front.matrix;
        PlaneCanvas plane(p, projection);
        // The baffle is filled opaquely over all but the shell's rim: the shell's gradient leaves out what lies
        // well inside it (the corners' round and three pixels of its antialiased edge in).
        const double inset = kBaffleInset + (1.0 - std::numbers::sqrt2 / 2) * kBaffleRound + 3.0 / plane.scale;
        // The hole may be left out only if the baffle fully replaces what is under it; with any
        // transparency the turntable or a box behind would show through.
        const bool opaque = face.alpha() == 255 && p.opacity() == 1.0 &&
                            p.compositionMode() == QPainter::CompositionMode_SourceOver;
        paintShell(plane, front, face, opaque ? front.rect().adjusted(inset, inset, -inset, -inset) : QRectF());
        paintBaffle(plane, front, face, pose);
        const StackBox& stackBox = stack_->boxes[box];
        SpeakerArt art(p, projection, stackBox.spots,
                       SpeakerLook::of(wayColourOf(box), pose, theme_->highlight, geometry.frame().ambientPhase));
        art.paint(stackBox.kind, 0.36 * stack_->width);
        // Without a change in progress there is no ring.
        if (pose.change) paintChange(plane, front, wayColourOf(box), *pose.change);
    }
    if (layered) {
        // The painter must let go of the image before it is drawn.
        layerPainter->end();
        canvas.save();
        // The layer already contains the transform, so it is drawn without one; otherwise the
        // shift would apply twice.
        canvas.resetTransform();
        canvas.setOpacity(pose.presence);
        canvas.drawImage(QPointF(0, 0), layer);
        canvas.restore();
    }
}

void SystemScenePainter::paintShell(PlaneCanvas& plane, const Side& side, const QColor& face,
                                    const QRectF& hidden) const {
    const QRectF rect = side.rect();
    // Local y points up on the upright faces, so the rectangle's bottom(), its largest y, is the
    // upper edge and gets the lighter colour.
    QLinearGradient gradient(0, rect.bottom(), 0, rect.top());
    gradient.setColorAt(0, scaled(face, 1.18));
    gradient.setColorAt(1, scaled(face, 0.82));
    QPainterPath path;
    path.addRect(rect);
    // On a small face the inset can exceed the half extents. The rectangle is then invalid and the
    // face is filled whole.
    if (hidden.isValid()) path.addRect(hidden);  // odd-even: a hole
    constexpr double kOutline = 0.45;
    // A pixel the edge touches has its centre within √2/2 of it, and an opaque outline wholly covers the pixels
    // within its half width less √2/2: from this half width on, the face's fill needs no antialiasing.
    constexpr double kCoveringHalf = std::numbers::sqrt2;
    // With an outline of 0.45 this holds from a scale of about 6.3 pixels a unit.
    const bool covered = kOutline * plane.scale / 2 >= kCoveringHalf && face.alpha() == 255;
    const bool antialiased = plane.canvas.testRenderHint(QPainter::Antialiasing);
    if (covered) plane.canvas.setRenderHint(QPainter::Antialiasing, false);
    plane.fill(path, gradient);
    // Puts back the caller's setting, since the outline relies on its own antialiased edge to hide
    // the fill's steps.
    plane.canvas.setRenderHint(QPainter::Antialiasing, antialiased);
    plane.outline(rect, scaled(face, 1.25), kOutline);
}

void SystemScenePainter::paintBaffle(PlaneCanvas& plane, const Side& side, const QColor& face,
                                     const BoxPose& pose) const {
    QPainterPath baffle;
    baffle.addRoundedRect(side.rect().adjusted(kBaffleInset, kBaffleInset, -kBaffleInset, -kBaffleInset), kBaffleRound,
                          kBaffleRound);
    plane.fill(baffle, scaled(face, 0.84));
    plane.stroke(baffle, scaled(face, 1.5), 0.06);
    // Drawn last, over the light edge, and growing in strength as the box becomes muted.
    if (pose.muted > 0.0) plane.stroke(baffle, withAlphaF(theme_->danger, 0.85 * pose.muted), 0.22);
}

void SystemScenePainter::paintChange(PlaneCanvas& plane, const Side& side, const QColor& way, double change) const {
    // The ring spreads while it fades and thins: at a change of 0.5 it stands 1.6 units out with
    // an alpha of 0.45 and a width of 0.3, and at 1 its alpha is 0.
    const double grow = 3.2 * change;
    QPainterPath ring;
    ring.addRoundedRect(side.rect().adjusted(-grow, -grow, grow, grow), grow + 0.5, grow + 0.5);
    plane.stroke(ring, withAlphaF(way, 0.9 * (1.0 - change)), 0.5 * (1.0 - change) + 0.05);
}

void SystemScenePainter::paintGhost(QPainter& canvas, const SceneGeometry& geometry, int box) const {
    const BoxPose& pose = geometry.frame().poses.value(box);
    // A pointed box moves forward, which makes up for part of its setback; only what remains is
    // shown. A remainder of 0.3 gives half strength, 0.6 or more gives full strength, and zero or
    // less draws no ghost.
    const double net = pose.setBack - SceneGeometry::kForwardWhenPointed * pose.pointed;
    const double strength = std::clamp(net / 0.6, 0.0, 1.0) * pose.presence;
    if (strength <= 0.0) return;
    const Matrix4 through = geometry.camera().matrix * geometry.undelayedBoxSpace(box);
    const double hw = geometry.halfWidth(), hh = geometry.halfHeightOf(box), hd = stack_->depth / 2;
    QPen pen(withAlphaF(wayColourOf(box), 0.9 * strength), 1.4);
    pen.setCapStyle(Qt::RoundCap);
    canvas.setPen(pen);
    // Dashes are measured along the edge in scene units and projected afterwards, so they shorten
    // with distance like the box itself.
    auto dashes = [&](double ax, double ay, double az, double bx, double by, double bz) {
        const double length = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay) + (bz - az) * (bz - az));
        if (length == 0.0) return;
        auto point = [&](double e) {
            // Cuts the last dash at the edge's end: an edge of 3 gets dashes from 0 to 0.7, 1.2 to
            // 1.9 and 2.4 to 3.
            const double t = std::min(e, length) / length;
            return projectThrough(through, ax + t * (bx - ax), ay + t * (by - ay), az + t * (bz - az));
        };
        for (double d = 0.0; d < length; d += 1.2) canvas.drawLine(point(d), point(d + 0.7));
    };
    dashes(-hw, -hh, hd, hw, -hh, hd);
    dashes(hw, -hh, hd, hw, hh, hd);
    dashes(hw, hh, hd, -hw, hh, hd);
    dashes(-hw, hh, hd, -hw, -hh, hd);
    // Four lines run back from the corners of the ghost's front by the remaining setback and so
    // show its depth.
    for (double x : {-hw, hw})
        for (double y : {-hh, hh}) dashes(x, y, hd - net, x, y, hd);
}

QRectF SystemScenePainter::pillAt(const QPointF& anchor, const QSizeF& pill, const QSizeF& canvas) {
    // A pill 60 wide anchored at x 100 starts at 79; on a canvas 400 wide an anchor at 390 would
    // give 369 and is held at 340. The inner maximum keeps the upper bound from falling below 0
    // when the pill is wider than the canvas, which std::clamp does not allow.
    const double left = std::clamp(anchor.x() - 0.35 * pill.width(), 0.0, std::max(0.0, canvas.width() - pill.width()));
    const double top = std::clamp(anchor.y() - 0.2 * pill.height(), 0.0, std::max(0.0, canvas.height() - pill.height()));
    return {QPointF(left, top), pill};
}

void SystemScenePainter::paintTag(QPainter& canvas, const SceneGeometry& geometry, int box, const QSizeF& size) const {
    // A box without an entry gets an empty tag and draws nothing.
    const SceneTag tag = tags_.value(box);
    const BoxPose& pose = geometry.frame().poses.value(box);
    if (tag.isEmpty() || pose.presence <= 0.0) return;
    const QColor way = wayColourOf(box);
    QFont inverted = textStyle_;
    inverted.setPixelSize(13);
    inverted.setWeight(QFont::Black);
    QFont delay = textStyle_;
    delay.setFamily(AppTypography::tabularFamily());
    delay.setPixelSize(12);
    delay.setWeight(QFont::Bold);
    QFont space = textStyle_;
    space.setPixelSize(12);

    // Spans of the one line: a sign, "Ø", the delay, each a single space apart.
    struct Span {
        bool isMuteSign = false;
        QString text;
        QFont font;
        QColor colour;
        double width = 0.0;
        double height = 0.0;
    };
    QList<Span> spans;
    auto addText = [&](const QString& text, const QFont& font, const QColor& colour) {
        const QFontMetricsF metrics(font);
        spans.append({false, text, font, colour, metrics.horizontalAdvance(text), metrics.height()});
    };
    auto addGap = [&] {
        // No gap leads the line, whichever part comes first. The gap is a transparent span: it
        // takes up width, and the drawing loop skips its text.
        if (!spans.isEmpty()) addText(QStringLiteral(" "), space, Qt::transparent);
    };
    if (tag.muted) spans.append({true, {}, {}, theme_->danger, 14, 14});
    if (tag.inverted) {
        addGap();
        addText(QStringLiteral("Ø"), inverted, way);
    }
    if (tag.delayText) {
        addGap();
        addText(*tag.delayText, delay, theme_->highlight);
    }
    double textWidth = 0.0, textHeight = 0.0;
    for (const Span& span : spans) {
        textWidth += span.width;
        textHeight = std::max(textHeight, span.height);
    }
    // Adds 8 on the left and right and 4 above and below, the same offsets the spans start from
    // further down.
    const double pillWidth = textWidth + 16, pillHeight = textHeight + 8;
    const QPointF anchor = geometry.tagAnchorOf(box);
    const QRectF pill = pillAt(anchor, QSizeF(pillWidth, pillHeight), size);
    const double left = pill.left(), top = pill.top();
    canvas.setBrush(withAlphaF(theme_->surface, 0.92 * pose.presence));
    canvas.setPen(QPen(withAlphaF(way, 0.7 * pose.presence), 1.0));
    // The half pixel inset keeps the one pixel border inside the pill's rectangle.
    canvas.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), pillHeight / 2, pillHeight / 2);
    double x = left + 8;
    for (const Span& span : spans) {
        const QRectF cell(x, top + 4, span.width, textHeight);
        if (span.isMuteSign) {
            // The sign is centred by hand in the line's height, as the text is by its alignment
            // flag.
            paintLineIcon(canvas, LineIconKind::speakerOff, QRectF(x, top + 4 + (textHeight - 14) / 2, 14, 14),
                          span.colour);
        } else if (span.colour.alpha() > 0) {
            canvas.setFont(span.font);
            canvas.setPen(span.colour);
            canvas.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, span.text);
        }
        // Gaps move the position on too, although they draw nothing.
        x += span.width;
    }
}

}  // namespace quorvalen

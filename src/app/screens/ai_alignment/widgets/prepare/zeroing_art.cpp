/*
 * Shows one webp picture per zeroing moment and plays the animated ones frame by frame. A new
 * moment, the end of the settling time and the widget being shown all lead to follow(), which asks
 * assetFor() for the wanted picture and has start() decode it. From there nextFrame() re-arms its
 * own timer until the loops run out. Painting only reads the last decoded frame, so a picture that
 * fails to load leaves the previous one on show.
 */
#include "screens/ai_alignment/widgets/prepare/zeroing_art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "core/assets/asset_bundle.h"
#include "core/motion/motion_settings.h"
#include "providers/app_scope.h"
#include "rta_app.h"
#include "theme/app_theme.h"

namespace quorvalen {

namespace {

constexpr double kCorner = 12;
constexpr double kUnavailableOpacity = 0.35;

}  // namespace

ZeroingArt::ZeroingArt(Scheduler& scheduler, QWidget* parent) : QWidget(parent), scheduler_(scheduler) {
    setObjectName("ai_zeroing_art_image");
    setAccessibleName(QString());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

// Both timers call back into this widget, so they are cancelled before it goes. The scheduler is
// held by reference and must outlive the widget.
ZeroingArt::~ZeroingArt() {
    settleTimer_.cancel();
    frameTimer_.cancel();
}

// Multiplies before dividing because this is integer arithmetic: 132 * 16 / 9 gives 234.
QSize ZeroingArt::sizeHint() const { return {kHeight * 16 / 9, kHeight}; }

QString ZeroingArt::assetFor(ZeroingMoment moment, bool settling, bool animations) {
    switch (moment) {
        case ZeroingMoment::unavailable: return kRest;
        case ZeroingMoment::ready: return kLit;
        case ZeroingMoment::zeroing: return animations ? kDance : kLit;
        // With animations off the rest picture shows at once, even while settling_ is still true.
        case ZeroingMoment::zeroed: return settling && animations ? kSettle : kRest;
    }
    return kRest;
}

void ZeroingArt::setMoment(ZeroingMoment moment) {
    if (moment == moment_) return;
    const ZeroingMoment previous = moment_;
    moment_ = moment;
    // A settle timer left over from an earlier zeroing would otherwise cut the next settling
    // short.
    settleTimer_.cancel();
    settling_ = false;
    if (previous == ZeroingMoment::zeroed) rewindSettle();
    // Only a zeroing reached from ready or zeroing settles; going from unavailable straight to
    // zeroed shows the rest picture.
    if (moment == ZeroingMoment::zeroed && (previous == ZeroingMoment::ready || previous == ZeroingMoment::zeroing)) {
        settling_ = true;
        settleTimer_ = scheduler_.singleShot(kSettleTime, [this] { restAfterSettling(); });
    }
    follow();
}

void ZeroingArt::setSurface(const QColor& surface) {
    if (surface == surface_) return;
    surface_ = surface;
    update();
}

QColor ZeroingArt::tint() const {
    // An unset or light surface falls back to the theme's ground: lightness 0.2 is used as it is,
    // 1.0 is not.
    if (surface_.isValid() && surface_.lightnessF() < 0.5) return surface_;
    return findThemeData(this) ? QuorvalenTheme::of(this).artBackground : QColor(3, 3, 3);
}

void ZeroingArt::restAfterSettling() {
    settling_ = false;
    follow();
}

void ZeroingArt::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    loadAhead();
    follow();
}

void ZeroingArt::loadAhead() {
    if (loadedAhead_) return;
    // The bytes are dropped here; the flag is set only once all three load, so a failed attempt is
    // repeated at the next show.
    if (!bytesOf(kLit) || !bytesOf(kDance) || !bytesOf(kRest)) return;
    loadedAhead_ = true;
    rewindSettle();
}

// The settle picture starts again from its first frame at its next showing.
void ZeroingArt::rewindSettle() {
    // With the playback gone, follow() no longer takes the settle picture as already on show and
    // decodes it afresh. The last frame stays in frame_, so the widget does not go blank
    // meanwhile.
    if (playback_ && playback_->asset == QLatin1String(kSettle)) {
        frameTimer_.cancel();
        playback_.reset();
        shownAsset_.clear();
    }
}

std::optional<QByteArray> ZeroingArt::bytesOf(const QString& asset) const {
    RTAApp* root = RTAApp::of(this);
    return root ? root->scope().assets().load(asset) : std::nullopt;
}

void ZeroingArt::follow() {
    const QString wanted = assetFor(moment_, settling_, MotionSettings::animationsEnabled());
    // Asking again for the picture already playing must not restart it.
    if (playback_ && playback_->asset == wanted) return;
    // The picture on show stays until the next one is decoded.
    if (!start(wanted)) return;
    update();
}

bool ZeroingArt::start(const QString& asset) {
    const std::optional<QByteArray> bytes = bytesOf(asset);
    if (!bytes) return false;
    // The reader points to the buffer and the buffer to the bytes, so the three live together on
    // the heap, where moving the owning pointer leaves their addresses unchanged.
    auto playback = std::make_unique<Playback>();
    playback->asset = asset;
    playback->bytes = *bytes;
    playback->buffer.setBuffer(&playback->bytes);
    playback->buffer.open(QIODevice::ReadOnly);
    playback->reader.setDevice(&playback->buffer);
    playback->reader.setFormat("webp");
    const QImage first = playback->reader.read();
    if (first.isNull()) {
        qWarning() << "zeroing_art: could not decode" << asset << playback->reader.errorString();
        return false;
    }
    const int loops = playback->reader.loopCount();
    playback->loopsLeft = loops < 0 ? -1 : loops;
    // The old playback is given up only after the first new frame has decoded; until here a
    // failure leaves its timer and picture running.
    frameTimer_.cancel();
    playback_ = std::move(playback);
    frame_ = first;
    shownAsset_ = asset;
    frameIndex_ = 0;
    // A still picture gets no timer. The 20 ms floor keeps a zero or negative delay from firing
    // without pause.
    if (playback_->reader.imageCount() > 1)
        frameTimer_ = scheduler_.singleShot(Millis(std::max(20, playback_->reader.nextImageDelay())), [this] { nextFrame(); });
    return true;
}

void ZeroingArt::nextFrame() {
    if (!playback_) return;
    Playback& playback = *playback_;
    if (frameIndex_ + 1 >= playback.reader.imageCount()) {
        if (playback.loopsLeft == 0) return;  // the last frame stays
        // Counts the repeats after the first run, so a loop count of 2 plays the picture three
        // times; -1 is never counted down.
        if (playback.loopsLeft > 0) --playback.loopsLeft;
        // Read again from the start of the file.
        playback.reader.setDevice(nullptr);
        // The buffer must be back at byte 0 before the reader is attached to it again, or decoding
        // would not begin at the file's header.
        playback.buffer.seek(0);
        playback.reader.setDevice(&playback.buffer);
        playback.reader.setFormat("webp");
        // The increment after the read turns this into 0, the index of the first frame.
        frameIndex_ = -1;
    }
    const QImage image = playback.reader.read();
    if (image.isNull()) return;
    frame_ = image;
    ++frameIndex_;
    update();
    frameTimer_ = scheduler_.singleShot(Millis(std::max(20, playback.reader.nextImageDelay())), [this] { nextFrame(); });
}

void ZeroingArt::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (moment_ == ZeroingMoment::unavailable) painter.setOpacity(kUnavailableOpacity);
    const QRectF box = rect();
    QPainterPath clip;
    clip.addRoundedRect(box, kCorner, kCorner);
    painter.setClipPath(clip);
    const QColor ground = tint();
    painter.fillRect(box, ground);
    if (!frame_.isNull()) {
        const QSizeF fitted = QSizeF(frame_.size()).scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        // Lighten keeps the brighter value of each colour channel, so dark parts of the picture
        // merge into the ground: 10 over 30 stays 30.
        painter.setCompositionMode(QPainter::CompositionMode_Lighten);
        painter.drawImage(target, frame_);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    QLinearGradient fade(box.topLeft(), box.bottomLeft());
    // Fades from the ground's own colour at zero alpha to full ground over the lowest 30 percent,
    // from about 92 of 132 pixels down.
    QColor clear = ground;
    clear.setAlpha(0);
    fade.setColorAt(0.7, clear);
    fade.setColorAt(1, ground);
    painter.fillRect(box, fade);
}

}  // namespace quorvalen

/*
 * Draws one stage card in two stages. The picture is kept between paints and holds the shadow,
 * panel, poster, video loop, sheen, icon, text and open button; the overlay, painted over it, adds
 * the preview, the blinking mark and the dim. setInputs drops the kept layout and layers, steers
 * the animations and decides whether a loop should run. Animation ticks and video frames mark the
 * picture dirty, and it is repainted when next asked for. A repaint runs beginPicture, then the
 * rows, then finishPicture, because the rows rely on layers that beginPicture has built.
 */
#include "screens/initial/stage/stage_card.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/async/detach.h"
#include "screens/initial/stage/stage_curves.h"
#include "screens/initial/stage/stage_paint.h"
#include "screens/initial/stage/stage_dock.h"
#include "screens/initial/stage/stage_preview.h"
#include "screens/initial/stage/stage_preview_painters.h"
#include "theme/quorvalen_theme.h"
#include "widgets/banded_paint.h"
#include "widgets/frame_animation.h"
#include "widgets/image_blur.h"
#include "widgets/projected_image.h"
#include "widgets/painted_layer.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

// Corner radius of the frame, the base's shadows and the dim. innerClip uses one less because its
// box is inset by one pixel.
constexpr double kRadius = 28;
// Floor for the scaled title size and the lowest start of the search in titleFontSize.
constexpr double kMinTitle = 14;
// A card that stops wanting its loop within this time has the start cancelled, so no player is
// built for it.
constexpr Millis kLoopDelay{380};

// Pixel sizes are whole numbers, so the size is rounded down to keep glyphs no larger than was
// measured for, while the letter spacing keeps the fraction: 27.6 gives 27 pixels with a spacing
// of -0.552. The floor of 1 is there because Qt accepts no pixel size of zero or less.
QFont titleFont(double size) {
    QFont font;
    font.setPixelSize(std::max(1, int(std::floor(size))));
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.02 * size);
    return font;
}

QFont factFont(double size) {
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont tagFont() {
    QFont font;
    font.setPixelSize(14);
    font.setWeight(QFont::Bold);
    return font;
}

// Lines the text takes when wrapped at word boundaries into the width.
int lineCount(const QString& text, const QFont& font, double width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width decides where the next line starts, so it has to be set before createLine is
        // called again. It is held to at least 1 so that a zero or negative width still gives a
        // usable layout.
        line.setLineWidth(std::max(width, 1.0));
        ++lines;
    }
    layout.endLayout();
    return lines;
}

// Cards are drawn on several threads at once: the kept pictures are shared under a lock.
QMutex& keptLock() {
    static QMutex lock;
    return lock;
}

QImage posterOf(StageEntryKind kind) {
    // One store for all cards. A poster that fails to load is kept as a null image and not tried
    // again; paintFace then leaves it out.
    static QHash<int, QImage> posters;
    QMutexLocker locked(&keptLock());
    auto it = posters.find(int(kind));
    if (it == posters.end())
        it = posters.insert(int(kind), QImage(QStringLiteral(":/") + stageEntryPosterAsset(kind)));
    // Returned by value: the image shares its pixels by reference count, so it stays valid after
    // the lock is released, even if the hash moves its entries.
    return *it;
}

double follow(FrameAnimation* animation) { return animation->value(); }

// The sheen's radial gradient at full strength: 0.16 of the colour at the centre, clear from 0.6 of 420 on.
QImage sheenOf(const QColor& colour) {
    // A single picture serves all cards and is remade when the colour changes. Callers get a
    // shared copy, so a replacement made on another thread does not touch the one they are
    // drawing.
    static QImage picture;
    static QRgb made = 0;
    QMutexLocker locked(&keptLock());
    if (picture.isNull() || made != colour.rgba()) {
        // 252 is 0.6 of 420, the radius at which the gradient turns clear, so the square cuts
        // nothing visible off.
        constexpr int kReach = 252;
        QImage fresh(2 * kReach, 2 * kReach, QImage::Format_ARGB32_Premultiplied);
        fresh.fill(Qt::transparent);
        QPainter p(&fresh);
        QRadialGradient sheen(QPointF(kReach, kReach), 420);
        sheen.setColorAt(0, faded(colour, 0.16));
        sheen.setColorAt(0.6, faded(colour, 0));
        p.fillRect(fresh.rect(), sheen);
        p.end();
        picture = fresh;
        made = colour.rgba();
    }
    return picture;
}

// At most two lines of 1.08 times the size, the leading split evenly, the second elided.
void paintTitle(QPainter& painter, const QString& title, const QFont& font, const StageCard::HudLayout& hud) {
    const double lineHeight = 1.08 * hud.titleFontSize;
    const double width = std::max(hud.title.width(), 1.0);
    QTextLayout layout(title, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (first.isValid()) first.setLineWidth(width);
    QTextLine second = layout.createLine();
    if (second.isValid()) second.setLineWidth(width);
    // A third line is created merely to learn whether the text goes on past the second.
    const bool more = second.isValid() && layout.createLine().isValid();
    layout.endLayout();
    const QFontMetricsF metrics(font);
    // Places one row. A mirrored card aligns the text to the right edge. drawText wants a
    // baseline, so the font's height is centred in the line box and the ascent added: with size 20
    // the line is 21.6 high, and a font 24 high with an ascent of 19 gets its first baseline at
    // top - 1.2 + 19.
    const auto place = [&](const QString& text, int row) {
        const double advance = metrics.horizontalAdvance(text);
        const double x = hud.mirrored ? hud.title.right() - advance : hud.title.left();
        const double y = hud.title.top() + row * lineHeight + (lineHeight - metrics.height()) / 2 + metrics.ascent();
        painter.drawText(QPointF(x, y), text);
    };
    if (!first.isValid()) return;
    place(title.mid(first.textStart(), first.textLength()).trimmed(), 0);
    if (!second.isValid()) return;
    // When text remains after two lines, the second row is given all of it, so that elidedText has
    // something to cut and shows the ellipsis.
    const QString rest = more ? title.mid(second.textStart()) : title.mid(second.textStart(), second.textLength());
    place(metrics.elidedText(rest.trimmed(), Qt::ElideRight, width), 1);
}

// Quiet changes land on the end value at once; others run towards it.
void drive(FrameAnimation* animation, bool on, bool quiet) {
    if (quiet) animation->setValue(on ? 1 : 0);
    else animation->animateTo(on ? 1 : 0);
}

}  // namespace

// The gradient stays clear over the upper 0.38 of the box and darkens towards the text at the
// bottom. In a box 400 high it starts at 152, reaches 0.72 at 280 and 0.94 at the lower edge. The
// clear stops use the veil's own colour, so the blend does not pass through another hue.
void Veil::paint(QPainter& painter, const QRectF& box, const QColor& veilColor) {
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0, faded(veilColor, 0));
    gradient.setColorAt(0.38, faded(veilColor, 0));
    gradient.setColorAt(0.7, faded(veilColor, 0.72));
    gradient.setColorAt(1, faded(veilColor, 0.94));
    painter.fillRect(box, gradient);
}

MarkDot::MarkDot(Scheduler& scheduler, QObject* parent)
    : QObject(parent), blink_(new FrameAnimation(scheduler, Millis(1200), this)) {
    connect(blink_, &FrameAnimation::ticked, this, &MarkDot::changed);
}

void MarkDot::setBlinking(bool blinking) {
    // The animation's running state is the sole record of blinking, so a repeated request returns
    // here and does not restart the blink in mid-cycle.
    if (blinking == blink_->isRunning()) return;
    if (blinking) blink_->repeat();
    else blink_->setValue(0);
    emit changed();
}

bool MarkDot::blinking() const { return blink_->isRunning(); }

double MarkDot::opacity() const {
    if (!blink_->isRunning()) return 1.0;
    const double v = blink_->value();
    const double half = v < 0.5 ? v * 2 : (1 - v) * 2;
    return 1.0 - 0.65 * easeInOut(half);
}

// The glow reaches 10 beyond the dot's radius of 4.5, which gives the 14.5 below. Pen and brush
// are left changed, so the caller has to save and restore the painter.
void MarkDot::paint(QPainter& painter, QPointF centre, const QColor& color) const {
    const double o = opacity();
    QRadialGradient glow(centre, 4.5 + 10);
    glow.setColorAt(0, faded(color, 0.8 * o));
    glow.setColorAt(1, faded(color, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, 14.5, 14.5);
    painter.setBrush(faded(color, o));
    painter.drawEllipse(centre, 4.5, 4.5);
}

OpenButton::OpenButton(Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      scale_(new FrameAnimation(scheduler, Millis(450), this)),
      opacity_(new FrameAnimation(scheduler, Millis(300), this)) {
    for (auto* animation : {scale_, opacity_}) connect(animation, &FrameAnimation::ticked, this, &OpenButton::changed);
}

void OpenButton::setFront(bool front, bool quiet) {
    front_ = front;
    drive(scale_, front, quiet);
    drive(opacity_, front, quiet);
}

// Signals real changes alone, because every signal makes the card repaint its picture.
void OpenButton::setFocusShown(bool shown) {
    if (focusShown_ == shown) return;
    focusShown_ = shown;
    emit changed();
}

// Runs from 0.82 to 1. The control point at 1.4 carries the curve a little past 1, so the button
// briefly grows beyond full size before it comes to rest.
double OpenButton::scale() const {
    static const QEasingCurve curve = cubicCurve(0.2, 1.4, 0.4, 1.0);
    // The static's initialisation runs settle() once, under the language's own guard against
    // concurrent entry, and before any thread evaluates the curve.
    static const bool settled = settle(curve);
    Q_UNUSED(settled);
    return 0.82 + 0.18 * curve.valueForProgress(scale_->value());
}

double OpenButton::opacity() const { return ease(opacity_->value()); }

void OpenButton::paint(QPainter& painter, const QRectF& box, const QColor& accent,
                       const QuorvalenTheme& theme) const {
    const double o = opacity();
    // A fully faded button is skipped altogether, which is the resting state of a card that is not
    // in front.
    if (o <= 0) return;
    painter.save();
    painter.setOpacity(painter.opacity() * o);
    const QPointF centre = box.center();
    // Moving the centre to the origin and back makes the scaling grow from the button's middle
    // instead of the card's corner.
    painter.translate(centre);
    painter.scale(scale(), scale());
    painter.translate(-centre);
    const double r = box.width() / 2;
    QRadialGradient glow(centre, r + 24);
    glow.setColorAt(0, faded(accent, 0.8));
    // Stops are fractions of the glow's radius, so this one falls 2 inside the disc's rim: for a
    // box 56 wide, r is 28 and the stop is 26 / 52 = 0.5. What is seen around the disc thus starts
    // near 0.45 and fades out. The box must be at least 4 wide for the stop to lie within range.
    glow.setColorAt((r - 2) / (r + 24), faded(accent, 0.45));
    glow.setColorAt(1, faded(accent, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, r + 24, r + 24);
    painter.setBrush(accent);
    painter.drawEllipse(centre, r, r);
    paintLineIcon(painter, LineIconKind::arrowForward, QRectF(centre - QPointF(14, 14), QSizeF(28, 28)),
                  theme.onStrongFill);
    // The ring is drawn inside the same save, so it scales and fades with the button.
    if (focusShown_) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(theme.focus, 2));
        painter.drawEllipse(centre, r + 5, r + 5);
    }
    painter.restore();
}

// The animations, the mark and the button are parented to the card, so Qt deletes them with it.
// The preview may be null, and showsPreview checks for that before it is used.
StageCard::StageCard(Scheduler& scheduler, StagePreview* preview, LoopFactory loopFactory, QObject* parent)
    : QObject(parent),
      scheduler_(scheduler),
      preview_(preview),
      loopFactory_(std::move(loopFactory)),
      poster_(new FrameAnimation(scheduler, Millis(1200), this)),
      text_(new FrameAnimation(scheduler, Millis(350), this)),
      previewFade_(new FrameAnimation(scheduler, Millis(500), this)),
      sheen_(new FrameAnimation(scheduler, Millis(400), this)),
      loopFade_(new FrameAnimation(scheduler, Millis(500), this)),
      mark_(new MarkDot(scheduler, this)),
      open_(new OpenButton(scheduler, this)) {
    for (auto* animation : {poster_, text_, previewFade_, sheen_, loopFade_})
        connect(animation, &FrameAnimation::ticked, this, &StageCard::markDirty);
    // The mark is drawn over the picture, so its blink leaves the picture as it is.
    connect(mark_, &MarkDot::changed, this, &StageCard::changed);
    // Unlike the mark, the button is part of the picture, so its ticks have to renew it.
    connect(open_, &OpenButton::changed, this, &StageCard::markDirty);
}

StageCard::~StageCard() {
    // The pending start captures this card, so it must not outlive it. Both calls run while the
    // child animations still exist, since Qt deletes children in the QObject base destructor, and
    // discardLoop resets loopFade_.
    loopStart_.cancel();
    discardLoop();
}

// Without a factory the result is null, which openLoop treats as a failed loop, leaving the poster
// in place.
std::unique_ptr<platform::VideoPlayer> StageCard::buildLoopController(platform::VideoPlayerFactory* players,
                                                                     const QString& assetPath) {
    return players ? players->createPlayer(assetPath) : nullptr;
}

void StageCard::setInputs(const Inputs& inputs) {
    // These comparisons need the old inputs, so they come before the assignment below.
    const bool kindChanged = hasInputs_ && inputs.entry.kind != inputs_.entry.kind;
    const bool first = !hasInputs_;
    // Covers the inputs that shape the picture, the layout or the loop; dim is left out on
    // purpose. A new field that affects any of these has to be added here, or changing it alone
    // would leave the card as it was.
    const bool same = hasInputs_ && inputs.entry == inputs_.entry && inputs.size == inputs_.size &&
                      inputs.front == inputs_.front && inputs.standing == inputs_.standing &&
                      inputs.onLeft == inputs_.onLeft && inputs.sheenCenter == inputs_.sheenCenter &&
                      inputs.label == inputs_.label && inputs.quiet == inputs_.quiet &&
                      inputs.loopsAllowed == inputs_.loopsAllowed && inputs.textScale == inputs_.textScale;
    // Stored even when nothing else differs, so that paintOverlay sees the new dim. No signal is
    // sent in that case.
    inputs_ = inputs;
    hasInputs_ = true;
    if (same) return;  // the dim alone is drawn by the overlay
    metrics_ = CardMetrics::of(inputs_.size);
    // The layers are drawn from the layout, the tint and the lit state, so they are dropped
    // together with the layout. beginPicture makes them again.
    hud_.reset();
    iconLayer_.reset();
    textLayer_.reset();
    veilLayer_.reset();
    frameLayer_.reset();
    // The first inputs set the animations straight to their end values, so a new card appears at
    // rest instead of animating into place.
    if (first) {
        for (auto* animation : {poster_, text_, previewFade_, sheen_}) animation->setValue(inputs_.front ? 1 : 0);
        open_->setFront(inputs_.front, true);
    }
    syncAnimations();
    // The kind selects the loop's asset. A new kind gets a fresh try after an earlier failure, and
    // the old loop has to go before followLoopWish, which would otherwise see it and keep it.
    if (kindChanged) {
        loopFailed_ = false;
        loopStart_.cancel();
        discardLoop();
    }
    followLoopWish();
    markDirty();
}

void StageCard::syncAnimations() {
    const bool front = inputs_.front;
    const bool quiet = inputs_.quiet;
    drive(poster_, front, quiet);
    drive(text_, front, quiet);
    drive(previewFade_, front, quiet);
    drive(sheen_, front, quiet);
    open_->setFront(front, quiet);
    // A marked card that is not in front, or is quiet, shows its mark steady.
    mark_->setBlinking(inputs_.entry.marked && front && !quiet);
}

double StageCard::textOpacity() const { return ease(follow(text_)); }
double StageCard::previewOpacity() const { return ease(follow(previewFade_)); }

// The poster is 4 percent too large at the side and shrinks to exact size in front. The curve
// stays within 0 and 1, so the factor does not fall below 1 and the poster keeps covering the
// card.
double StageCard::posterScale() const {
    static const QEasingCurve curve = cubicCurve(0.2, 0.8, 0.2, 1.0);
    static const bool settled = settle(curve);
    Q_UNUSED(settled);
    return 1.04 - 0.04 * curve.valueForProgress(follow(poster_));
}

bool StageCard::animating() const {
    for (auto* animation : {poster_, text_, previewFade_, sheen_, loopFade_})
        if (animation->isRunning()) return true;
    return mark_->blinking();
}

// Sets the flag and announces it, without painting. Several ticks before the next request
// therefore cost one repaint.
void StageCard::markDirty() {
    dirty_ = true;
    emit changed();
}

// Finds a title size that needs at most two lines and breaks no word. The scaled size is taken if
// it fits; otherwise the range below it is halved until it is no wider than 0.25. With base 28 and
// text scale 1.5 the range is 28 to 42, and six halvings bring it from 14 down to about 0.22.
double StageCard::titleFontSize(double base, double width) const {
    const double scaled = std::max(base * inputs_.textScale, kMinTitle);
    // The key holds everything the result depends on, so this kept size survives setInputs and
    // needs no reset there.
    const TitleFitKey key{base, inputs_.entry.title, scaled, width};
    if (titleKey_ && *titleKey_ == key) return titleSize_;
    ++titleFits_;
    double size = scaled;
    if (!fitsWithoutBreakingWords(scaled, width)) {
        // The base size is a good lower end when it fits. If not, the search starts from the
        // minimum, which is accepted untested: a very long title may still overflow there and is
        // elided by paintTitle.
        double low = fitsWithoutBreakingWords(base, width) ? base : kMinTitle;
        double high = scaled;
        while (high - low > 0.25) {
            const double mid = (low + high) / 2;
            if (fitsWithoutBreakingWords(mid, width)) low = mid;
            else high = mid;
        }
        // The lower end is returned because, unless it is still the untested minimum, it is a size
        // that was found to fit.
        size = low;
    }
    titleKey_ = key;
    titleSize_ = size;
    return size;
}

// The line count alone is not enough: word wrap leaves an overlong word sticking out of its line
// without adding one, so each word is measured too. A title without words passes the second test.
bool StageCard::fitsWithoutBreakingWords(double fontSize, double width) const {
    const QFont font = titleFont(fontSize);
    const QString& title = inputs_.entry.title;
    if (lineCount(title, font, width) > 2) return false;
    const QFontMetricsF metrics(font);
    const QStringList words = title.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return std::all_of(words.begin(), words.end(),
                       [&](const QString& word) { return metrics.horizontalAdvance(word) <= width; });
}

bool StageCard::usesUprightHud() const {
    if (inputs_.standing) return true;
    // Tested at the unscaled size, so a larger text scale shrinks the title instead of switching
    // the arrangement.
    return !fitsWithoutBreakingWords(metrics_.titleSize, metrics_.lyingTitleWidth());
}

StageCard::HudLayout StageCard::hudLayout() const {
    // Kept until setInputs resets it. makeFaceLayers fills it before any row is painted, so the
    // rows merely read it.
    if (!hud_) hud_ = layOutHud();
    return *hud_;
}

// Places everything upward from the bottom edge as if the card were not mirrored, and reflects the
// finished rectangles at the end, so the placing code has one case to handle.
StageCard::HudLayout StageCard::layOutHud() const {
    HudLayout hud;
    const CardMetrics& m = metrics_;
    const double w = inputs_.size.width();
    const double h = inputs_.size.height();
    hud.upright = usesUprightHud();
    hud.mirrored = !inputs_.front && inputs_.onLeft;
    // The extra 1 here and in bottom is the frame's width.
    const double left = 1 + m.padding;
    const double bottom = h - 1 - m.padding;
    const double iconSize = inputs_.front ? m.frontIconSize : m.sideIconSize;
    const double titleWidth = hud.upright ? m.uprightTitleWidth() : m.lyingTitleWidth();
    hud.titleFontSize = titleFontSize(m.titleSize, titleWidth);
    const QFont font = titleFont(hud.titleFontSize);
    const double lineHeight = 1.08 * hud.titleFontSize;
    // paintTitle draws at most two rows, so the height is reserved for one or two even when the
    // text would need more.
    const int lines = std::clamp(lineCount(inputs_.entry.title, font, titleWidth), 1, 2);
    double titleTextWidth = 0;
    {
        QTextLayout layout(inputs_.entry.title, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        // Measures the widest of the rows that will be shown, which decides where the tag can go.
        for (int i = 0; i < 2; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(std::max(titleWidth, 1.0));
            titleTextWidth = std::max(titleTextWidth, line.naturalTextWidth());
        }
        layout.endLayout();
    }
    const double factHeight = std::ceil(1.2 * m.factSize * inputs_.textScale);
    const QFontMetricsF tagMetrics(tagFont());
    const double tagWidth = inputs_.entry.tag ? tagMetrics.horizontalAdvance(*inputs_.entry.tag) + 16 : 0;
    const double tagHeight = 22;
    // The tag follows the title if both fit with a gap of 10. In a width of 300, a title 200 wide
    // leaves room for a tag of 80 (290) but not of 100 (310); the latter gets a row of its own,
    // adding 4 + 22 to the name's height.
    const bool tagOnTitleLine = inputs_.entry.tag && titleTextWidth + 10 + tagWidth <= titleWidth;
    const double nameHeight =
        lines * lineHeight + (inputs_.entry.tag && !tagOnTitleLine ? 4 + tagHeight : 0);
    const double textHeight = nameHeight + 4 + factHeight;
    const double metaHeight = std::max(iconSize, textHeight);
    const double textWidth = std::max(titleTextWidth + (tagOnTitleLine ? 10 + tagWidth : 0), tagWidth);

    // Icon and text share their lower edge, and the block is as high as the taller one. With
    // metaBottom 300, an icon of 64 starts at 236 and text 50 high starts at 250.
    auto placeMeta = [&](double metaLeft, double metaBottom) {
        const double top = metaBottom - metaHeight;
        hud.icon = QRectF(metaLeft, metaBottom - iconSize, iconSize, iconSize);
        const double textLeft = metaLeft + iconSize + 12;
        const double textTop = top + metaHeight - textHeight;
        hud.title = QRectF(textLeft, textTop, titleWidth, lines * lineHeight);
        if (inputs_.entry.tag) {
            hud.tag = tagOnTitleLine
                          ? QRectF(textLeft + titleTextWidth + 10, textTop + (lineHeight - tagHeight) / 2 +
                                                                        (lines - 1) * lineHeight,
                                   tagWidth, tagHeight)
                          : QRectF(textLeft, textTop + lines * lineHeight + 4, tagWidth, tagHeight);
        }
        hud.factLine = QRectF(textLeft, textTop + nameHeight + 4, titleWidth, factHeight);
        // 9 is the diameter of the dot that MarkDot paints, centred here on the fact line.
        // paintText moves the fact aside for it.
        if (inputs_.entry.marked) hud.mark = QRectF(textLeft, hud.factLine.center().y() - 4.5, 9, 9);
    };

    hud.open = QRectF(left + m.contentWidth - m.openSize, bottom - m.openSize, m.openSize, m.openSize);
    if (hud.upright) {
        const double rowHeight = std::max(metaHeight, m.openSize);
        placeMeta(left, bottom);
        // The upright preview takes the full content width, 10 above whichever is higher, the text
        // block or the button.
        hud.preview = QRectF(left, bottom - rowHeight - 10 - m.previewHeight, m.contentWidth, m.previewHeight);
    } else {
        placeMeta(left, bottom);
        const double metaWidth = std::min(m.lyingMetaWidth(), iconSize + 12 + textWidth);
        // The lying preview gets what is left between text and button. Of 900, a block of 300, a
        // button of 56 and two gaps of 20 leave 504, which is cut to 440. When nothing is left the
        // width is 0, and the rectangle counts as empty.
        const double previewWidth = std::clamp(m.contentWidth - metaWidth - m.openSize - 2 * m.gap, 0.0, 440.0);
        hud.preview = QRectF(hud.open.left() - m.gap - previewWidth, bottom - m.previewHeight, previewWidth,
                             m.previewHeight);
    }
    if (hud.mirrored) {
        // Reflects about the card's vertical middle: on a card 400 wide, a rectangle from 30 to 90
        // moves to 310 to 370. An absent tag or mark keeps its null rectangle.
        auto mirror = [w](QRectF& r) {
            if (!r.isNull()) r.moveLeft(w - r.right());
        };
        for (QRectF* r : {&hud.icon, &hud.title, &hud.tag, &hud.factLine, &hud.mark, &hud.preview, &hud.open})
            mirror(*r);
    }
    return hud;
}

// Does the whole repaint in one call. Callers that paint in parts must keep the same order: begin,
// all rows, finish. The reference is to the kept picture, so its content changes with the next
// repaint.
const QImage& StageCard::picture() {
    if (!needsPicture()) return picture_;
    beginPicture();
    paintPictureRows(0, picture_.height());
    finishPicture();
    return picture_;
}

bool StageCard::needsPicture() const { return dirty_ || picture_.isNull(); }

// With a loop, every part would call paint on the same player, so the picture is then to be
// painted in one go.
bool StageCard::paintsPictureInRows() const { return !loop_; }

void StageCard::beginPicture() {
    const QuorvalenTheme theme = QuorvalenTheme::darkColors();
    // The face is painted on a copy of the base, into the picture's own memory where the size allows.
    const QImage& base = baseLayer(inputs_.front || inputs_.entry.lit, stageEntryTint(inputs_.entry.kind), theme);
    // A new image has undefined pixels. Key 0 belongs to a null image, so it cannot match the base
    // and forces the full copy below.
    if (picture_.size() != base.size() || picture_.format() != base.format()) {
        picture_ = QImage(base.size(), base.format());
        pictureBase_ = 0;
    }
    // The key changes when the base is rebuilt and also when the card switches between its lit and
    // unlit base, so both cases copy the whole image.
    if (pictureBase_ != base.cacheKey()) {
        // One block copy is enough because size and format, and with them the row length, are
        // equal. bits() first detaches the picture from any copy held elsewhere, which keeps its
        // old pixels.
        std::memcpy(picture_.bits(), base.constBits(), size_t(base.sizeInBytes()));
        pictureBase_ = base.cacheKey();
        reducedStale_ = picture_.rect();
    } else {
        // The same base: the face covers only the card's box, so only that part is renewed.
        const QSize box(int(std::ceil(inputs_.size.width())), int(std::ceil(inputs_.size.height())));
        // The box is rounded up to whole pixels and widened by 2, since the frame layer reaches 1
        // beyond the card. A card 300.4 wide renews 305 columns.
        const QRect face = QRect(QPoint(kMargin, kMargin), box).adjusted(-2, -2, 2, 2) & base.rect();
        const qsizetype stride = base.bytesPerLine();
        uchar* to = picture_.bits();
        const uchar* from = base.constBits();
        // Copying the old background back is what erases the previous face; translucent layers
        // would otherwise build up with each repaint. Both images have 4 bytes a pixel.
        for (int y = face.top(); y <= face.bottom(); ++y)
            std::memcpy(to + y * stride + face.left() * 4, from + y * stride + face.left() * 4, size_t(face.width()) * 4);
        // United rather than replaced, because the picture may be repainted several times before
        // reducedPicture takes up the change.
        reducedStale_ |= face;
    }
    makeFaceLayers(theme);
}

// Paints rows from top up to but not including bottom, and needs beginPicture to have run. Ranges
// that do not overlap write to separate memory.
void StageCard::paintPictureRows(int top, int bottom) {
    // The rows as a picture of their own on the same pixels (detached by beginPicture): the engine draws only
    // what falls on them.
    QImage rows(const_cast<uchar*>(picture_.constBits()) + qsizetype(top) * picture_.bytesPerLine(), picture_.width(),
                bottom - top, picture_.bytesPerLine(), picture_.format());
    QPainter painter(&rows);
    // Shifting up by top puts the card's coordinates in place for this band, so paintFace need not
    // know it draws only a part.
    painter.translate(kMargin, kMargin - top);
    paintFace(painter, QuorvalenTheme::darkColors());
}

void StageCard::paintPicturePart(int part, int parts) {
    const int rows = picture_.height();
    // Taking both ends from the same formula leaves no gap or overlap: 101 rows in 4 parts are cut
    // at 0, 25, 50, 75 and 101.
    paintPictureRows(rows * part / parts, rows * (part + 1) / parts);
}

// Until this runs, needsPicture keeps answering true, so it belongs after the last row.
void StageCard::finishPicture() { dirty_ = false; }

const QImage& StageCard::reducedPicture() {
    // Comes first because a repaint may enlarge reducedStale_, which is read below.
    const QImage& whole = picture();
    // Sizes are rounded up so that a partial block at the edge gets its own pixel: 401 becomes
    // 101. Without a reduced picture of the right size everything is made anew; otherwise the
    // stale part alone is renewed.
    if (reduced_.isNull() || reduced_.size() != QSize((whole.width() + 3) / 4, (whole.height() + 3) / 4))
        reduced_ = reducedByFour(whole);
    else if (!reducedStale_.isEmpty())
        renewReducedByFour(whole, reduced_, reducedStale_);
    reducedStale_ = QRect();
    return reduced_;
}

QRect StageCard::reducedInk() {
    const QRect ink = pictureInk();
    if (ink.isEmpty()) return {};
    // Blocks wholly outside the ink are clear.
    const QRect blocks(QPoint(ink.left() / 4, ink.top() / 4), QPoint(ink.right() / 4, ink.bottom() / 4));
    // Widened by one block on each side and held inside the reduced picture. Ink from column 37 to
    // 410 lies in blocks 9 to 102 and gives 8 to 103.
    return blocks.adjusted(-1, -1, 1, 1) & reducedPicture().rect();
}

// Builds the layers that are missing; ticks and video frames reuse the existing ones, and
// setInputs clears them. It has to run before paintFace, which uses the layers without checking
// them.
void StageCard::makeFaceLayers(const QuorvalenTheme& theme) {
    const QColor accent = stageEntryTint(inputs_.entry.kind);
    const QRectF box(QPointF(0, 0), inputs_.size);
    const QRectF inner = box.adjusted(1, 1, -1, -1);
    const bool lit = inputs_.front || inputs_.entry.lit;
    if (!veilLayer_)
        veilLayer_ = Layer::of(inner, [&](QPainter& layer) { Veil::paint(layer, inner, theme.stageBackground); });
    if (!frameLayer_) {
        frameLayer_ = Layer::of(box.adjusted(-1, -1, 1, 1), [&](QPainter& layer) {
            QPainterPath frame;
            // The half-pixel inset centres the 1-wide pen on the outermost pixels, so the straight
            // edges stay sharp.
            frame.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
            layer.setBrush(Qt::NoBrush);
            layer.setPen(QPen(lit ? faded(accent, 0.55) : faded(theme.highlight, 0.14), 1));
            layer.drawPath(frame);
        });
    }
    // The icon with its glow, and the text: kept as pictures (at whole pixels) until the layout changes.
    const HudLayout hud = hudLayout();
    if (!iconLayer_) {
        // The glow reaches 20 beyond the icon's half width: an icon of 48 gives 44, so a square of
        // 88.
        const double reach = hud.icon.width() * 0.5 + 20;
        const QRectF bounds(hud.icon.center() - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach));
        iconLayer_ = Layer::of(bounds.united(hud.icon), [&](QPainter& layer) {
            QRadialGradient glow(hud.icon.center(), reach);
            glow.setColorAt(0, faded(accent, 0.35));
            glow.setColorAt(1, faded(accent, 0));
            layer.setPen(Qt::NoPen);
            layer.setBrush(glow);
            layer.drawEllipse(hud.icon.center(), reach, reach);
            paintLineIcon(layer, stageEntryIcon(inputs_.entry.kind), hud.icon, accent);
        });
    }
    if (!textLayer_) {
        QRectF bounds = hud.title.united(hud.factLine);
        if (!hud.tag.isNull()) bounds = bounds.united(hud.tag);
        // The margin of 8 leaves room for glyphs that overhang their layout rectangle, which the
        // layer's edge would otherwise cut off.
        textLayer_ = Layer::of(bounds.adjusted(-8, -8, 8, 8), [&](QPainter& layer) { paintText(layer, hud, theme, accent); });
    }
}

QRect StageCard::pictureInk() {
    // The face stays inside the card's box, which the base already fills.
    const QImage& image = picture();
    // Asking for the picture first makes sure that the base for the present lit state exists and
    // its ink has been measured.
    const QRect ink = baseInks_[inputs_.front || inputs_.entry.lit ? 1 : 0];
    return ink.isEmpty() ? QRect() : ink.adjusted(-2, -2, 2, 2) & image.rect();
}

QRect StageCard::pictureOpaque() {
    // Called for its effect: it brings the base, and with it the opaque area, up to date.
    picture();
    return baseOpaque_[inputs_.front || inputs_.entry.lit ? 1 : 0];
}

// Paints from back to front: poster, loop, veil, sheen and HUD inside the rounded clip, then the
// frame without it, as the frame lies on the card's outer edge. It may run once for each band, so
// it should change nothing in the card.
void StageCard::paintFace(QPainter& painter, const QuorvalenTheme& theme) {
    const QRectF box(QPointF(0, 0), inputs_.size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // The scrim under the poster is part of the base.
    const QRectF inner = box.adjusted(1, 1, -1, -1);
    painter.save();
    painter.setClipPath(innerClip(inner));
    const QImage poster = posterOf(inputs_.entry.kind);
    if (!poster.isNull()) {
        // The larger ratio fills both directions and the clip cuts the surplus. For an inner box
        // of 400 by 200 and a poster of 1000 by 400 the ratios are 0.4 and 0.5; 0.5 draws 500 by
        // 200, losing 50 on each side.
        const double cover = std::max(inner.width() / poster.width(), inner.height() / poster.height()) *
                             posterScale();
        const QSizeF drawn(poster.width() * cover, poster.height() * cover);
        painter.drawImage(QRectF(inner.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), poster);
    }
    if (loop_) {
        const QSize video = loop_->videoSize();
        // As long as the player reports no size, the loop is left out and the poster beneath stays
        // visible.
        if (!video.isEmpty()) {
            const double cover = std::max(inner.width() / video.width(), inner.height() / video.height());
            const QSizeF drawn(video.width() * cover, video.height() * cover);
            painter.setOpacity(ease(follow(loopFade_)));
            loop_->paint(painter, QRectF(inner.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn));
            painter.setOpacity(1);
        }
    }
    painter.drawImage(veilLayer_->origin, veilLayer_->image);
    if (inputs_.sheenCenter) {
        // The centre is given relative to the box: 0 is the middle and 1 the right or lower edge.
        // In a box 400 wide, 0.5 lies 100 right of the middle.
        const QPointF c(inner.center().x() + inputs_.sheenCenter->x() * inner.width() / 2,
                        inner.center().y() + inputs_.sheenCenter->y() * inner.height() / 2);
        // The sheen's disc at full strength, drawn at its strength: a gradient over the whole card costs more.
        const QImage sheen = sheenOf(theme.highlight);
        painter.save();
        painter.setOpacity(painter.opacity() * ease(follow(sheen_)));
        painter.drawImage(c - QPointF(sheen.width() / 2.0, sheen.height() / 2.0), sheen);
        painter.restore();
    }
    paintHud(painter, hudLayout(), theme);
    painter.restore();

    // 32 rows at the top and bottom hold the rounded corners; 4 columns are enough for the
    // straight sides.
    drawEdges(painter, *frameLayer_, int(kRadius) + 4, 4);
    painter.restore();
}

// Used for the scrim in the base and for the face above it, so both end on the same curve.
QPainterPath StageCard::innerClip(const QRectF& inner) {
    QPainterPath clip;
    clip.addRoundedRect(inner, kRadius - 1, kRadius - 1);
    return clip;
}

void StageCard::drawEdges(QPainter& painter, const Layer& layer, int rows, int columns) {
    // Only the rim holds ink.
    const QImage& image = layer.image;
    const int w = image.width();
    const int h = image.height();
    auto blit = [&](const QRect& source) { drawImageInBands(painter, layer.origin + source.topLeft(), image, source); };
    // Strips that met or overlapped would blend translucent ink twice, so a small image is drawn
    // whole. Otherwise, at a height of 200 with 32 rows, the side strips cover the 136 rows in
    // between.
    if (2 * rows >= h || 2 * columns >= w) {
        blit(image.rect());
        return;
    }
    blit(QRect(0, 0, w, rows));
    blit(QRect(0, h - rows, w, rows));
    blit(QRect(0, rows, columns, h - 2 * rows));
    blit(QRect(w - columns, rows, columns, h - 2 * rows));
}

// Builds what lies behind the face: shadow, glow when lit, panel and scrim. These are costly and
// depend on size, tint and lit state alone. The theme is not part of the key, so a caller passing
// varying themes would have to add it.
const QImage& StageCard::baseLayer(bool lit, const QColor& accent, const QuorvalenTheme& theme) {
    // Both lit states are kept: the front moves back and forth between cards.
    const BaseKey key{inputs_.size, accent.rgba()};
    QImage& base = bases_[lit ? 1 : 0];
    std::optional<BaseKey>& baseKey = baseKeys_[lit ? 1 : 0];
    if (baseKey && *baseKey == key) return base;
    const QSizeF size = inputs_.size;
    const QRectF box(QPointF(0, 0), size);
    // The margin on all sides gives the shadow and the glow room outside the card's box.
    base = QImage(QSize(int(std::ceil(size.width())) + 2 * kMargin, int(std::ceil(size.height())) + 2 * kMargin),
                   QImage::Format_ARGB32_Premultiplied);
    base.fill(Qt::transparent);
    QPainter painter(&base);
    painter.translate(kMargin, kMargin);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSoftShadow(painter, box.adjusted(30, 30, -30, -30).translated(0, 30), kRadius,
                    faded(theme.scrim, 0.9), QPointF(0, 0), 51.10);
    if (lit) {
        paintSoftShadow(painter, box.adjusted(6, 6, -6, -6), kRadius, faded(accent, 0.55), QPointF(0, 0), 38.97);
        painter.setPen(QPen(faded(accent, 0.3), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(-1, -1, 1, 1), kRadius + 1, kRadius + 1);
    }
    QPainterPath frame;
    frame.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    QLinearGradient frameFill(box.topLeft(), box.bottomLeft());
    frameFill.setColorAt(0, theme.neonPanelTop);
    frameFill.setColorAt(1, theme.neonPanelBottom);
    painter.fillPath(frame, frameFill);
    const QRectF inner = box.adjusted(1, 1, -1, -1);
    painter.setClipPath(innerClip(inner));
    painter.fillRect(inner, theme.scrim);
    painter.end();
    baseKey = key;
    // Measured once for each build, so pictureInk need not scan pixels at every repaint.
    baseInks_[lit ? 1 : 0] = inkBounds(base);
    // The body below and above its rounded corners, if the base fills it opaquely.
    const QRect body = QRectF(box.translated(kMargin, kMargin)).toAlignedRect().adjusted(2, int(kRadius) + 2, -2, -int(kRadius) - 2);
    bool opaque = !body.isEmpty();
    for (int y = body.top(); opaque && y <= body.bottom(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(base.constScanLine(y));
        // A single translucent pixel ends the scan and leaves the area empty, so the rectangle is
        // reported only when all of it is opaque.
        opaque = std::all_of(row + body.left(), row + body.right() + 1, [](QRgb p) { return qAlpha(p) == 255; });
    }
    baseOpaque_[lit ? 1 : 0] = opaque ? body : QRect();
    return base;
}

// Rounds the bounds outward to whole pixels, so the layer can be drawn at its origin without
// resampling. Empty bounds still give one pixel, so that an image can be made.
StageCard::Layer StageCard::Layer::of(const QRectF& bounds, const std::function<void(QPainter&)>& draw) {
    const QRect area = bounds.toAlignedRect();
    return {paintedLayer(QRect(area.topLeft(), area.size().expandedTo(QSize(1, 1))), 1.0, draw), area.topLeft()};
}

void StageCard::paintHud(QPainter& painter, const HudLayout& hud, const QuorvalenTheme& theme) const {
    painter.drawImage(iconLayer_->origin, iconLayer_->image);
    const double textOpacity = this->textOpacity();
    // The text fades as one picture, while the icon keeps its full strength on side cards.
    if (textOpacity > 0) {
        painter.save();
        painter.setOpacity(painter.opacity() * textOpacity);
        painter.drawImage(textLayer_->origin, textLayer_->image);
        painter.restore();
    }
    open_->paint(painter, hud.open, stageEntryTint(inputs_.entry.kind), theme);
}

// Runs when the text layer is built, not at each repaint; the fading is applied later, in
// paintHud.
void StageCard::paintText(QPainter& painter, const HudLayout& hud, const QuorvalenTheme& theme,
                          const QColor& accent) const {
    const StageEntry& entry = inputs_.entry;
    const QFont font = titleFont(hud.titleFontSize);
    painter.setFont(font);
    painter.setPen(theme.highlight);
    paintTitle(painter, entry.title, font, hud);
    if (entry.tag) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawRoundedRect(hud.tag, hud.tag.height() / 2, hud.tag.height() / 2);
        painter.setFont(tagFont());
        painter.setPen(theme.onStrongFill);
        painter.drawText(hud.tag, Qt::AlignCenter, *entry.tag);
    }
    QRectF fact = hud.factLine;
    // Leaves a gap of 8 beside the mark. A mark from 100 to 109 moves the start of the fact to
    // 117; on a mirrored card the mark is on the right, so the right edge moves instead.
    if (entry.marked) {
        if (hud.mirrored) fact.setRight(hud.mark.left() - 8);
        else fact.setLeft(hud.mark.right() + 8);
    }
    if (entry.fact) {
        painter.setFont(factFont(metrics_.factSize * inputs_.textScale));
        painter.setPen(QColor::fromRgba(0xFFA6A6AC));
        painter.drawText(fact, (hud.mirrored ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                         QFontMetricsF(painter.font()).elidedText(*entry.fact, Qt::ElideRight, fact.width()));
    }
}

bool StageCard::showsPreview() const { return preview_ && previewOpacity() > 0; }

const QImage& StageCard::flatPanel(const HudLayout& hud, qreal ratio, const QuorvalenTheme& theme) const {
    // A drawing that stands still keeps its panel.
    const std::unique_ptr<StagePreviewPainter> drawing = preview_->painterAt(theme, preview_->time());
    // The time is not in the key, but the drawing's look is: the panel is redrawn when the look at
    // the present moment differs from the kept one.
    const PanelKey key{drawing->look(), hud.preview, ratio, theme.stageBackground.rgba()};
    if (panelKey_ && *panelKey_ == key) return panelPicture_;
    // A clear pixel on every side, as the resampling needs.
    const QRectF area = hud.preview.adjusted(-1, -1, 1, 1);
    // The size is in device pixels. A preview of 200 by 100 at ratio 2 has an area of 202 by 102,
    // so 404 by 204, plus 2 for rounding. Setting the ratio on the image lets the painter below go
    // on in card units.
    panelPicture_ = QImage((area.size() * ratio).toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    panelPicture_.setDevicePixelRatio(ratio);
    panelPicture_.fill(Qt::transparent);
    QPainter flat(&panelPicture_);
    flat.translate(-area.topLeft());
    StagePreview::paintPanel(flat, hud.preview, *drawing, theme);
    flat.end();
    panelKey_ = key;
    return panelPicture_;
}

// Draws the panel ahead of paintOverlay, which then finds it by its key. That works if the ratio
// matches the later painter's and the look has not changed in between; otherwise paintOverlay
// draws it again.
void StageCard::preparePanel(bool projective, qreal ratio) {
    const HudLayout hud = hudLayout();
    if (projective && showsPreview() && !hud.preview.isEmpty()) flatPanel(hud, ratio, QuorvalenTheme::darkColors());
}

// Paints what changes without renewing the picture. The dim comes last so that it also covers the
// preview and the mark.
void StageCard::paintOverlay(QPainter& painter) const {
    const QuorvalenTheme theme = QuorvalenTheme::darkColors();
    if (showsPreview()) {
        const HudLayout hud = hudLayout();
        painter.save();
        painter.setOpacity(painter.opacity() * previewOpacity());
        if (painter.transform().type() == QTransform::TxProject && !hud.preview.isEmpty()) {
            // Under a perspective Qt maps every curve of the panel point by point: the panel is drawn flat
            // once per moment and resampled through the card's map.
            const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
            const QImage& panel = flatPanel(hud, ratio, theme);
            // The offset of 1 makes up for the clear border that flatPanel adds around the
            // preview.
            drawImageProjected(painter, hud.preview.topLeft() - QPointF(1, 1), panel, panel.rect());
        } else {
            StagePreview::paintPanel(painter, hud.preview, *preview_->painterAt(theme, preview_->time()), theme);
        }
        painter.restore();
    }
    // The mark fades with the text, because it stands beside the fact line.
    if (inputs_.entry.marked && textOpacity() > 0) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(painter.opacity() * textOpacity());
        mark_->paint(painter, hudLayout().mark.center(), stageEntryTint(inputs_.entry.kind));
        painter.restore();
    }
    if (inputs_.dim > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(QPointF(0, 0), inputs_.size), kRadius, kRadius);
        painter.fillPath(clip, faded(QColor::fromRgba(0xFF050506), std::clamp(inputs_.dim, 0.0, 1.0)));
    }
}

// A failure counts until the card gets another kind; setInputs clears the flag then.
bool StageCard::wantsLoop() const {
    return inputs_.front && inputs_.loopsAllowed && !inputs_.quiet && !loopFailed_;
}

void StageCard::followLoopWish() {
    if (!wantsLoop()) {
        loopStart_.cancel();
        discardLoop();
        return;
    }
    // Called at every change of inputs, so a loop that is open or already waiting to start is left
    // alone and the delay does not begin again.
    if (loop_ || loopStart_.active()) return;
    loopStart_ = scheduler_.singleShot(kLoopDelay, [this] { detach(openLoop(), "stage_card"); });
}

// Opens the player step by step. During each co_await the card may be destroyed or its loop
// discarded, so every step is followed by the same check: first that the card still exists, and
// only then that loop_ is still this player.
QCoro::Task<void> StageCard::openLoop() {
    loopStart_.cancel();
    QPointer<StageCard> self(this);
    std::unique_ptr<platform::VideoPlayer> made = loopFactory_ ? loopFactory_(stageEntryLoopAsset(inputs_.entry.kind))
                                                               : nullptr;
    if (!made) {
        loopFailed_ = true;
        report(QStringLiteral("no video player"));
        co_return;
    }
    // The coroutine holds its own share, so the player outlives a pending step even if the card
    // lets go of it meanwhile.
    std::shared_ptr<platform::VideoPlayer> player(std::move(made));
    // Set before the first wait, so that discardLoop can reach the player and followLoopWish does
    // not start a second one.
    loop_ = player;
    // Each new frame renews the picture.
    player->setFrameHandler([self, raw = player.get()] {
        if (self && self->loop_.get() == raw) self->markDirty();
    });
    markDirty();
    platform::VideoStepError error = co_await player->initialize();
    if (!self || loop_ != player) co_return;
    // Each step runs only if the earlier ones gave no error, so the first error passes down to the
    // report below.
    if (!error) error = co_await player->setLooping(true);
    if (!self || loop_ != player) co_return;
    if (!error) error = co_await player->setVolume(0);
    if (!self || loop_ != player) co_return;
    if (!error) error = co_await player->play();
    if (!self || loop_ != player) co_return;
    if (error) {
        report(*error);
        // The flag is set so that followLoopWish does not open the same failing loop again.
        loopFailed_ = true;
        discardLoop();
        co_return;
    }
    loopShowing_ = true;
    // The fade starts once the player is playing; until then the loop is drawn at the strength 0
    // that discardLoop leaves.
    drive(loopFade_, true, inputs_.quiet);
    markDirty();
}

void StageCard::discardLoop() {
    if (!loop_) return;
    // Emptying loop_ is also what stops an openLoop that is still waiting: its next check finds
    // another value and returns.
    std::shared_ptr<platform::VideoPlayer> player = std::move(loop_);
    loop_.reset();
    loopShowing_ = false;
    // Back to the start, so that the next loop fades in from nothing.
    loopFade_->setValue(0);
    // Closing takes time, and the card may be gone before it ends. The player is therefore passed
    // as a parameter, which lives in the coroutine's frame, and the lambda captures nothing.
    detach(
        [](std::shared_ptr<platform::VideoPlayer> player) -> QCoro::Task<void> {
            if (const auto error = co_await player->dispose())
                qDebug().noquote() << "StageCard: the loop does not play (" + *error + "); the art stays.";
        }(player),
        "stage_card");
}

void StageCard::report(const QString& error) const {
    // At most one line a second.
    const Millis now = scheduler_.now();
    // Messages that come too soon are dropped and do not move the time, so the second counts from
    // the last printed line: of reports at 0, 600 and 1100 ms, the first and third appear.
    if (lastReport_ && now - *lastReport_ < Millis(1000)) return;
    lastReport_ = now;
    qDebug().noquote() << "StageCard: the loop does not play (" + error + "); the art stays.";
}

}  // namespace quorvalen

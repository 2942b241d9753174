/*
 * Implements the small painted widgets a via card is built from. A setter stores the content, asks
 * for a new layout or repaint, and paintEvent later draws from the stored values alone. Animated
 * widgets run a FrameAnimation from 0 to 1 whose ticks call update(), and the value painted is
 * worked out from that progress on each repaint. Signs, waves and bars let the mouse through to
 * whatever lies beneath them, while tappable widgets accept the press and run their callback on
 * release. Output numbers are stored from zero and shown from one.
 */
#include "screens/system_view/widgets/via_card_parts.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "widgets/animated_drawing.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"

namespace quorvalen::via_card {

namespace {

// Measuring and painting both go through here, so a size hint only fits the drawn text while both
// sides pass the same size and weight. The size is in pixels, not points.
QFont numberFont(int size, int weight) {
    QFont font;
    font.setFamily(AppTypography::tabularFamily());
    font.setPixelSize(size);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Outputs count from zero inside and from one on screen: {0, 2} with ", " gives "1, 3". An empty
// list gives an empty string.
QString numbersOf(const QList<int>& outputs, const QString& separator) {
    QStringList numbers;
    for (int output : outputs) numbers << QString::number(output + 1);
    return numbers.join(separator);
}

// Starts (or jumps) an animation of the given length from 0 to 1.
void restart(std::unique_ptr<FrameAnimation>& animation, Scheduler& scheduler, const QWidget* widget, Millis length,
             QWidget* repaint) {
    const Millis duration = motionFor(widget, length);
    if (!animation || animation->period() != duration) {
        animation = std::make_unique<FrameAnimation>(scheduler, std::max(duration, Millis(1)));
        QObject::connect(animation.get(), &FrameAnimation::ticked, repaint, qOverload<>(&QWidget::update));
    }
    playFromStart(*animation, duration.count() > 0);
}

double progressOf(const std::unique_ptr<FrameAnimation>& animation) { return animation ? animation->value() : 1.0; }

}  // namespace

double easeInOutCubic(double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }

// A refusal only stands out in the warning colour if the caller asks for it; otherwise it reads
// like ordinary text. The switch has no default, so a compiler can warn when a new state is added,
// and the final return covers confirmed.
QColor stateColourOf(SettingState state, const QuorvalenTheme& theme, bool amberWhenRefused) {
    switch (state) {
        case SettingState::onItsWay: return theme.info;
        case SettingState::refused: return amberWhenRefused ? theme.warning : theme.textPrimary;
        case SettingState::confirmed: break;
    }
    return theme.textPrimary;
}

// Builds the words and the one-based numbers together: {0} gives "output 1" and {0, 1} gives
// "outputs 1, 2" in English. The plural rule follows the table found for the widget, or the
// current one if the widget has none.
QString outputsPhrase(const QWidget* widget, const QList<int>& outputs) {
    const AppLocalizations* table = AppLocalizations::of(widget);
    const QString language = (table ? *table : currentL10n()).localeName();
    const qsizetype n = outputs.size();
    // Portuguese counts 0 and 1 as one; English and Spanish exactly 1.
    const bool one = language.startsWith(QLatin1String("pt")) ? n <= 1 : n == 1;
    const QString numbers = numbersOf(outputs, QStringLiteral(", "));
    return (one ? pickFor(widget, "output ", "salida ", "saída ") : pickFor(widget, "outputs ", "salidas ", "saídas ")) +
           numbers;
}

// ---- StateSign

StateSign::StateSign(QWidget* parent) : QWidget(parent) {
    setFixedSize(20, 20);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

// Visibility is part of the state: a confirmed setting hides the sign. If the parent is not on
// screen yet, setVisible(true) still clears the hidden flag, which Setting::arrange relies on to
// reserve room.
void StateSign::setState(SettingState state) {
    state_ = state;
    setVisible(state != SettingState::confirmed);
    update();
}

void StateSign::paintEvent(QPaintEvent*) {
    if (state_ == SettingState::confirmed) return;
    QPainter painter(this);
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    if (state_ == SettingState::onItsWay) paintLineIcon(painter, LineIconKind::sync, QRectF(2, 2, 16, 16), theme.info);
    else paintLineIcon(painter, LineIconKind::warning, QRectF(0, 0, 20, 20), theme.warning);
}

// ---- Pill

Pill::Pill(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

// Shadows QWidget::font(), so the unqualified calls in sizeHint and paintEvent get this font and
// not the widget's own.
QFont Pill::font() const {
    QFont f;
    f.setPixelSize(12);
    f.setWeight(QFont::ExtraBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return f;
}

// The upper-case form is stored, not made while painting, so the size hint measures the letters
// that are drawn.
void Pill::setContent(const QString& text, const QColor& colour) {
    text_ = text.toUpper();
    colour_ = colour;
    updateGeometry();
    update();
}

QSize Pill::sizeHint() const {
    // Leaves 8 pixels on each side of the text. Rounding up keeps a fractional advance from losing
    // its last pixel.
    return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_))) + 16, 20};
}

void Pill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel outline, which is centred on its path, inside the
    // widget. At a height of 20 the box is 19 high and the 9.5 radius makes the ends fully round.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withAlphaF(colour_, 0.7), 1));
    painter.setBrush(withAlphaF(colour_, 0.16));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setFont(font());
    painter.setPen(colour_);
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

// ---- OutputsBadge

OutputsBadge::OutputsBadge(QWidget* parent) : QWidget(parent) {}

void OutputsBadge::setOutputs(const QList<int>& outputs) {
    numbers_ = outputs;
    text_ = numbersOf(outputs, QStringLiteral(", "));
    setToolTip(outputsPhrase(this, outputs));
    updateGeometry();
    update();
}

QSize OutputsBadge::sizeHint() const {
    const double w = QFontMetricsF(numberFont(13, 800)).horizontalAdvance(text_) + 12;
    // The minimum of 20 keeps a badge with one narrow digit square instead of thinner than it is
    // high.
    return {std::max(20, int(std::ceil(w))), 20};
}

void OutputsBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlphaF(theme.highlight, 0.12));
    painter.drawRoundedRect(rect(), 6, 6);
    painter.setFont(numberFont(13, 800));
    painter.setPen(theme.textPrimary);
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

// ---- MutedOutputs

MutedOutputs::MutedOutputs(QWidget* parent) : QWidget(parent) {}

void MutedOutputs::setMuted(const QList<int>& outputs) {
    numbers_ = outputs;
    // The icon and digits are only painted, so this name is what a screen reader gets.
    setAccessibleName(pickFor(this, "muted", "mudo", "mudo") + QStringLiteral(": ") + outputsPhrase(this, outputs));
    updateGeometry();
    update();
}

void MutedOutputs::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Runs the setter again with the same list, because the accessible name holds translated
    // words. The argument refers to the very member being assigned, which QList tolerates.
    if (event->type() == QEvent::LanguageChange) setMuted(numbers_);
}

QStringList MutedOutputs::numbers() const {
    QStringList list;
    for (int n : numbers_) list << QString::number(n + 1);
    return list;
}

// Has to agree with the steps in paintEvent: 16 for the icon, then 24 per output, made of a
// 4-pixel gap and a 20-pixel box. Two outputs need 64, with boxes starting at 20 and 44.
QSize MutedOutputs::sizeHint() const { return {int(16 + numbers_.size() * 24), 20}; }

void MutedOutputs::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor red = QuorvalenTheme::of(this).danger;
    paintLineIcon(painter, LineIconKind::speakerOff, QRectF(0, 2, 16, 16), red);
    painter.setFont(numberFont(13, 800));
    double x = 20;
    for (int n : numbers_) {
        const QRectF box(x + 0.5, 0.5, 19, 19);
        painter.setPen(QPen(withAlphaF(red, 0.7), 1));
        painter.setBrush(withAlphaF(red, 0.16));
        painter.drawRoundedRect(box, 6, 6);
        painter.setPen(red);
        painter.drawText(box, Qt::AlignCenter, QString::number(n + 1));
        x += 24;
    }
}

// ---- PolarityWave

PolarityWave::PolarityWave(Scheduler& scheduler, QWidget* parent) : QWidget(parent) {
    setFixedSize(18, 12);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    flip_ = std::make_unique<FrameAnimation>(scheduler, Millis(320));
    connect(flip_.get(), &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
    // Progress 1 means at rest, so amplitude() returns the target until a flip is started.
    flip_->setValue(1);
}

// Defaulted here, where frame_animation.h is included, so that the unique_ptr deletes a complete
// type.
PolarityWave::~PolarityWave() = default;

// Runs between 1 for normal and -1 for inverted. Halfway through a full flip it is 0, so the wave
// is drawn as a flat line before it rises the other way round.
double PolarityWave::amplitude() const { return from_ + (to_ - from_) * easeInOutCubic(flip_->value()); }

// The first call takes the target without motion, so a new wave doesn't flip as it appears. Later
// calls animate only when the polarity changes; the same polarity just takes the new colour.
void PolarityWave::setWave(bool inverted, const QColor& colour) {
    colour_ = colour;
    const double target = inverted ? -1.0 : 1.0;
    if (!started_) {
        started_ = true;
        from_ = to_ = target;
    } else if (target != to_) {
        // Read before to_ changes and the animation restarts, as amplitude() depends on both. A
        // flip interrupted at amplitude 0 then turns back from 0 instead of jumping to an end.
        from_ = amplitude();
        to_ = target;
        playFromStart(*flip_, motionFor(this, Millis(320)).count() > 0);
    }
    update();
}

void PolarityWave::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour_, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double w = width(), h = height(), v = amplitude();
    QPolygonF line;
    // Draws one sine period as 24 segments. The minus sign is there because y grows downwards, so
    // a normal wave rises first. With a height of 12 the peak lies 5.04 from the middle, which
    // leaves just enough room for half of the 1.8 pen.
    for (int i = 0; i <= 24; ++i)
        line << QPointF(i / 24.0 * w, h / 2 - std::sin(2 * std::numbers::pi * i / 24) * v * 0.42 * h);
    painter.drawPolyline(line);
}

// ---- PolarityByOutput

PolarityByOutput::PolarityByOutput(Scheduler& scheduler, QWidget* parent) : QWidget(parent), scheduler_(scheduler) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PolarityByOutput::setOutputs(const QList<int>& outputs, const QList<int>& inverted, const QColor& ink) {
    // Compared before outputs_ is overwritten. With an unchanged list the existing waves are kept,
    // and only an existing wave can animate a change of polarity.
    const bool sameOutputs = outputs == outputs_;
    outputs_ = outputs;
    inverted_ = inverted;
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    QList<PolarityWave*> waves = findChildren<PolarityWave*>(Qt::FindDirectChildrenOnly);
    if (!sameOutputs) {
        // Deleting a child also removes it from this widget, but the local list would still hold
        // dangling pointers, hence the clear. The loop below then creates fresh waves, which show
        // their polarity at once.
        qDeleteAll(waves);
        waves.clear();
    }
    const QFontMetricsF metrics(numberFont(14, 800));
    int x = 0;
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const bool flipped = inverted.contains(outputs[i]);
        // Leaves room for the number that paintEvent draws before the wave. With a digit 9 pixels
        // wide the first wave sits at 13 and the next number begins at 39, as 13 + 18 + 8.
        x += int(std::ceil(metrics.horizontalAdvance(QString::number(outputs[i] + 1)))) + 4;
        if (waves.size() <= i) waves.append(new PolarityWave(scheduler_, this));
        waves[i]->move(x, 4);
        waves[i]->setWave(flipped, flipped ? ink : theme.textSecondary);
        // A child created after its parent has been shown stays hidden until it is shown itself.
        waves[i]->show();
        x += waves[i]->width() + 8;
    }
    // Takes off the gap behind the last wave. An empty list would give -8, so the width is held at
    // 0.
    setFixedSize(std::max(0, x - 8), 20);
    applyLabel();
    update();
}

void PolarityByOutput::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(numberFont(14, 800));
    painter.setPen(QuorvalenTheme::of(this).textPrimary);
    const QFontMetricsF metrics(painter.font());
    double x = 0;
    for (int output : outputs_) {
        const QString text = QString::number(output + 1);
        const double w = std::ceil(metrics.horizontalAdvance(text));
        painter.drawText(QRectF(x, 0, w, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        // Must match the positions in setOutputs: a gap of 4, the wave's fixed width of 18 and a
        // gap of 8. Changing one side alone would put numbers on top of waves.
        x += w + 4 + 18 + 8;
    }
}

// Spells out what the waves only show as a shape, for example "Output 1: normal, Output 2:
// inverted". Kept apart from setOutputs so that a language change can rebuild the words without
// touching the waves.
void PolarityByOutput::applyLabel() {
    QStringList parts;
    for (int output : outputs_)
        parts << pickFor(this, "Output ", "Salida ", "Saída ") + QString::number(output + 1) + QStringLiteral(": ") +
                     (inverted_.contains(output) ? pickFor(this, "inverted", "invertida", "invertida")
                                                 : pickFor(this, "normal", "normal", "normal"));
    setAccessibleName(parts.join(QStringLiteral(", ")));
}

void PolarityByOutput::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) applyLabel();
}

// ---- GainBar

GainBar::GainBar(Scheduler& scheduler, QWidget* parent) : QWidget(parent) {
    setFixedHeight(12);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    slide_ = std::make_unique<FrameAnimation>(scheduler, Millis(320));
    connect(slide_.get(), &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
    slide_->setValue(1);
}

GainBar::~GainBar() = default;

// The fraction of half the track that is filled, from -1 at the far left to 1 at the far right.
// During a slide it lies between the old and the new target.
double GainBar::shownValue() const { return from_ + (to_ - from_) * easeOutCubic(slide_->value()); }

void GainBar::setGain(std::optional<double> gainDb, double spanDb, const QColor& colour) {
    // Turns decibels into a share of the span: 3 dB of 6 gives 0.5, and -9 dB of 6 is held at -1.
    // An absent gain or a span that isn't positive gives 0, which also avoids dividing by zero.
    const double target = gainDb && spanDb > 0 ? std::clamp(*gainDb / spanDb, -1.0, 1.0) : 0.0;
    colour_ = colour;
    if (!started_) {
        started_ = true;
        from_ = to_ = target;
    } else if (target != to_) {
        // Starts from what is on screen, so a gain changed in mid-slide continues smoothly. It has
        // to be read before to_ and the progress change.
        from_ = shownValue();
        to_ = target;
        playFromStart(*slide_, motionFor(this, Millis(320)).count() > 0);
    }
    update();
}

void GainBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    const double w = width(), h = height(), v = shownValue();
    const QRectF track(0, h / 2 - 3, w, 6);
    QPainterPath trackShape;
    trackShape.addRoundedRect(track, 3, 3);
    painter.fillPath(trackShape, theme.border);
    // The fill grows from the middle, a, to b. At width 200 a value of 0.5 runs from 100 to 150,
    // and -0.5 from 50 to 100, which is why the rectangle takes the smaller of the two as its left
    // edge.
    const double a = w / 2, b = a + v * w / 2;
    const QRectF fill(QPointF(std::min(a, b), track.top()), QPointF(std::max(a, b), track.bottom()));
    if (fill.width() > 0) {
        painter.save();
        painter.setClipPath(trackShape);
        // Intersecting keeps the rounded track ends; the default operation would replace the first
        // clip and let the fill show square corners.
        painter.setClipRect(fill, Qt::IntersectClip);
        painter.fillRect(fill, withAlphaF(colour_, 0.9));
        painter.setPen(QPen(withAlphaF(Qt::black, 0.28), 2));
        // Each stripe leans to the right by the widget's height, so the first one starts that far
        // left of the fill. Starting at the edge itself would leave a corner without stripes.
        for (double x = fill.left() - h; x < fill.right(); x += 6)
            painter.drawLine(QPointF(x, track.bottom()), QPointF(x + h, track.top()));
        // Lifts the clip again, as the centre mark drawn next is taller than the track and would
        // be cut off.
        painter.restore();
    }
    painter.setPen(QPen(theme.textPrimary, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(a, 1), QPointF(a, h - 1));
}

// ---- Swapping

Swapping::Swapping(Scheduler& scheduler, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), alignment_(alignment) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    swap_ = std::make_unique<FrameAnimation>(scheduler, Millis(280));
    connect(swap_.get(), &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
    swap_->setValue(1);
}

Swapping::~Swapping() = default;

void Swapping::setContent(const QString& text, const QFont& font, const QColor& colour) {
    // Worked out before text_ is replaced. A null text means nothing has been set yet, so the
    // first content appears without motion. A new font or colour alone doesn't start a swap.
    const bool changed = text != text_ && !text_.isNull();
    font_ = font;
    colour_ = colour;
    if (changed) {
        // Only one outgoing text is kept. If a swap is interrupted, the text that was coming in
        // becomes the one going out, and the earlier one is dropped. It is painted in the new font
        // and colour.
        old_ = text_;
        playFromStart(*swap_, motionFor(this, Millis(280)).count() > 0);
    }
    text_ = text;
    updateGeometry();
    update();
}

QSize Swapping::sizeHint() const {
    const QFontMetricsF metrics(font_);
    return {int(std::ceil(metrics.horizontalAdvance(text_))) + 1, int(std::ceil(metrics.height()))};
}

// A width of 0 lets a layout squeeze the text below its natural width; paintEvent then shrinks it
// to fit.
QSize Swapping::minimumSizeHint() const { return {0, sizeHint().height()}; }

void Swapping::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setClipRect(rect());
    painter.setFont(font_);
    const QFontMetricsF metrics(font_);
    const double natural = metrics.horizontalAdvance(text_);
    // A value wider than its box is scaled down to fit.
    if (natural > width() && natural > 0) {
        const double k = width() / natural;
        painter.translate(alignment_ & Qt::AlignRight ? width() * (1 - 1 / k) * k : 0, height() * (1 - k) / 2);
        painter.scale(k, k);
    }
    // Measured in the painter's scaled units, so it takes the natural width when the text is too
    // wide. A text of 200 in a width of 100 is scaled by 0.5, and the 200 units then span 100
    // pixels.
    const QRectF box(0, 0, std::max<double>(width(), natural), height());
    const double t = swap_->value();
    const int flags = int(alignment_ | Qt::AlignVCenter | Qt::TextSingleLine);
    if (t < 1.0 && !old_.isNull()) {
        // The cube makes the old text leave slowly at first: at half time it is still 0.875 opaque
        // and has moved up by under a tenth of the height. The new text meanwhile rises from 0.7
        // of the height below.
        const double out = t * t * t;
        painter.setOpacity(1 - out);
        painter.setPen(colour_);
        painter.drawText(box.translated(0, -0.7 * height() * out), flags, old_);
    }
    const double in = easeOutCubic(t);
    // At rest the opacity is set to exactly 1 and doesn't depend on how the easing rounds at its
    // end.
    painter.setOpacity(t < 1.0 ? in : 1.0);
    painter.setPen(colour_);
    painter.drawText(box.translated(0, 0.7 * height() * (1 - in)), flags, text_);
}

// ---- InputTag

InputTag::InputTag(QWidget* parent) : QWidget(parent) { setFixedHeight(24); }

void InputTag::setContent(const QString& label, SettingState state, bool tappable, std::function<void()> onTap) {
    label_ = label;
    state_ = state;
    tappable_ = tappable;
    onTap_ = std::move(onTap);
    setToolTip(pickFor(this, "Input", "Entrada", "Entrada"));
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateGeometry();
    update();
}

void InputTag::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) setToolTip(pickFor(this, "Input", "Entrada", "Entrada"));
}

void InputTag::setWidthLimit(double limit) {
    // Reads tappable_, so setContent has to run first, and again before this if that flag changes.
    // A limit of 100 becomes 97 for a tappable tag; small or negative limits end at 0.
    limit_ = std::max(0.0, tappable_ ? limit - 3 : limit);
    updateGeometry();
}

// Adds left padding 8, icon 14, gap 4, the label and right padding 8, so a 40-pixel label needs
// 74. The first three make the 26 at which paintEvent starts the label, and the font has to be the
// same there.
double InputTag::naturalWidth() const {
    QFont font;
    font.setPixelSize(13);
    font.setWeight(QFont::ExtraBold);
    return 8 + 14 + 4 + QFontMetricsF(font).horizontalAdvance(label_) + 8;
}

QSize InputTag::sizeHint() const { return {int(std::ceil(std::min(naturalWidth(), limit_))), 24}; }

void InputTag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    const double natural = naturalWidth();
    if (natural > width() && natural > 0) {
        // A tag narrower than its natural width shrinks as a whole, icon and outline included. At
        // 37 of 74 pixels the factor is 0.5, and moving down by 6 centres the 12-pixel result in
        // the height of 24.
        const double k = width() / natural;
        painter.translate(0, height() * (1 - k) / 2);
        painter.scale(k, k);
    }
    const QRectF box(0.75, 0.75, natural - 1.5, height() - 1.5);
    if (tappable_) {
        painter.setPen(QPen(theme.frameOutline, 1.5));
        painter.setBrush(Qt::NoBrush);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlphaF(theme.highlight, 0.12));
    }
    painter.drawRoundedRect(box, 6, 6);
    const QColor ink = stateColourOf(state_, theme, true);
    paintLineIcon(painter, LineIconKind::input, QRectF(8, (height() - 14) / 2.0, 14, 14), ink);
    QFont font;
    font.setPixelSize(13);
    font.setWeight(QFont::ExtraBold);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(26, 0, natural - 26, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     label_);
}

// Ignoring the press passes it on to the parent, so a tag that can't be tapped doesn't swallow
// taps meant for the widget around it. Accepting it is what brings the release here.
void InputTag::mousePressEvent(QMouseEvent* event) {
    if (tappable_) event->accept();
    else event->ignore();
}

void InputTag::mouseReleaseEvent(QMouseEvent* event) {
    if (!tappable_) {
        event->ignore();
        return;
    }
    // Releasing outside the tag cancels the tap.
    if (rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

// ---- MuteTarget

MuteTarget::MuteTarget(Scheduler&, QWidget* parent) : QWidget(parent) {
    setFixedSize(56, 56);
    setCursor(Qt::PointingHandCursor);
    disc_ = new QWidget(this);
    disc_->setObjectName(QStringLiteral("system_view_mute_disc"));
    disc_->setGeometry(4, 4, 48, 48);
    disc_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Both this and disc_ are plain child widgets that draw nothing themselves. Whether this one
    // is visible tells paintEvent to fill the left half.
    half_ = new QWidget(this);
    half_->setObjectName(QStringLiteral("system_view_mute_half"));
    half_->setGeometry(4, 4, 24, 48);
    half_->setAttribute(Qt::WA_TransparentForMouseEvents);
    half_->hide();
    sign_ = new StateSign(this);
    sign_->move(36, 0);
}

MuteTarget::~MuteTarget() = default;

void MuteTarget::setContent(bool allMuted, bool uneven, SettingState state, std::function<void()> onTap) {
    allMuted_ = allMuted;
    uneven_ = uneven;
    state_ = state;
    onTap_ = std::move(onTap);
    // The half disc stands for a mixed state that has settled: some but not all outputs muted and
    // no change on its way.
    half_->setVisible(uneven && !allMuted && state != SettingState::onItsWay);
    sign_->setState(state);
    sign_->raise();
    setAccessibleName(pickFor(this, "muted", "mudo", "mudo"));
    update();
}

// Solid only once a full mute is confirmed. While it is on its way or refused, the disc stays an
// outline.
bool MuteTarget::isFilled() const { return allMuted_ && state_ == SettingState::confirmed; }

// A full mute shows the crossed speaker even before it is confirmed, whereas a mixed state drops
// back to the plain speaker while a change is on its way.
LineIconKind MuteTarget::iconKind() const {
    return allMuted_ || (uneven_ && state_ != SettingState::onItsWay) ? LineIconKind::speakerOff : LineIconKind::speaker;
}

QColor MuteTarget::ringColour() const {
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    if (state_ == SettingState::onItsWay) return theme.info;
    return isFilled() ? theme.danger : theme.frameOutline;
}

double MuteTarget::ringWidth() const { return state_ == SettingState::onItsWay ? 3.0 : 1.5; }

void MuteTarget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    const QRectF disc(4, 4, 48, 48);
    if (isFilled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.danger);
        painter.drawEllipse(disc);
    }
    if (half_->isVisible()) {
        // The sector from the bottom through the left to the top, closed through the centre.
        QPainterPath sector;
        sector.moveTo(disc.center());
        // Angles run counter-clockwise from three o'clock, so a start of 90 and a sweep of 180
        // cover the left half.
        sector.arcTo(disc, 90, 180);
        sector.closeSubpath();
        painter.fillPath(sector, theme.danger);
    }
    const double ring = ringWidth();
    painter.setPen(QPen(ringColour(), ring));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so the inset of half its width keeps the outer edge on the
    // 48-pixel disc for both the 1.5 and the 3 ring.
    painter.drawEllipse(disc.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    const QColor icon = state_ == SettingState::onItsWay ? theme.info : isFilled() ? theme.onStrongFill : theme.textPrimary;
    paintLineIcon(painter, iconKind(), QRectF(14, 14, 28, 28), icon);
}

// Accepted everywhere in the square, corners included, so the press doesn't also reach the parent.
void MuteTarget::mousePressEvent(QMouseEvent* event) { event->accept(); }

void MuteTarget::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF centre(28, 28);
    const QPointF d = event->position() - centre;
    // Only the circle of radius 28 counts. A release at (2, 2) is about 36.8 from the centre and
    // does nothing, although it lies inside the widget.
    if (std::hypot(d.x(), d.y()) <= 28 && onTap_) onTap_();
}

// ---- Setting

Setting::Setting(Scheduler& scheduler, QWidget* parent) : QWidget(parent) {
    value_ = new Swapping(scheduler, Qt::AlignLeft, this);
    sign_ = new StateSign(this);
}

void Setting::setGlyph(QWidget* glyph) {
    // Without this check, passing the current glyph again would delete it and then go on using it.
    if (glyph_ == glyph) return;
    // The setting owns its glyph: the previous one is destroyed at once, so callers must not hold
    // on to it. Null just removes it.
    delete glyph_;
    glyph_ = glyph;
    // setParent hides a widget, so it has to be shown again.
    if (glyph_) glyph_->setParent(this), glyph_->show();
    arrange();
}

void Setting::setCustomValue(QWidget* value) {
    if (custom_ == value) return;
    delete custom_;
    custom_ = value;
    if (custom_) custom_->setParent(this), custom_->show();
    // The text is hidden, not discarded: it still answers text() and keeps its geometry while a
    // custom widget stands in its place.
    value_->setVisible(!custom_);
    arrange();
}

void Setting::setContent(const QString& text, const std::optional<QString>& subLine, SettingState state,
                         std::function<void()> onTap) {
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    value_->setContent(text, numberFont(14, 700), state == SettingState::onItsWay ? theme.info : theme.textPrimary);
    subText_ = subLine.value_or(QString());
    state_ = state;
    sign_->setState(state);
    onTap_ = std::move(onTap);
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Comes after the sub line, sign and callback are stored, because each of them shifts the
    // positions or the padding.
    arrange();
    updateGeometry();
    update();
}

QString Setting::text() const { return value_->text(); }

int Setting::heightForWidth(int) const {
    const int content = 18 + (subText_.isEmpty() ? 0 : 15);
    return onTap_ ? std::max(48, content + 16) : content;
}

QSize Setting::sizeHint() const { return {140, heightForWidth(140)}; }

void Setting::resizeEvent(QResizeEvent*) { arrange(); }

void Setting::arrange() {
    const int pad = onTap_ ? 10 : 0;
    const int content = 18 + (subText_.isEmpty() ? 0 : 15);
    // Centres the content when there is a frame around it: a height of 48 with one line starts at
    // 15. Without a callback it starts at the top edge.
    const int top = onTap_ ? (height() - content) / 2 : 0;
    int x = pad;
    if (glyph_) {
        glyph_->move(x, top + (onTap_ ? (18 - glyph_->height()) / 2 : 3));
        x += glyph_->width() + 6;
    }
    // Whether the sign shows, not whether it is on screen yet: a card is often filled before it is shown.
    const int right = width() - pad - (sign_->isHidden() ? 0 : 22);
    if (custom_) custom_->move(x, top + (18 - custom_->height()) / 2);
    // Set even while a custom value hides the text, since paintEvent derives the sub line's box
    // from this geometry. The lower bound keeps the width from going negative in a very narrow
    // setting.
    value_->setGeometry(x, top, std::max(0, right - x), 18);
    sign_->move(width() - pad - 20, top);
}

void Setting::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    if (onTap_) {
        const double w = state_ == SettingState::onItsWay ? 2.0 : 1.5;
        painter.setPen(QPen(state_ == SettingState::onItsWay ? theme.info : theme.frameOutline, w));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 10, 10);
    }
    if (!subText_.isEmpty()) {
        QFont font;
        font.setPixelSize(11);
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        painter.setPen(theme.textSecondary);
        // Moves the value's 18-pixel box down by 17 and cuts it to 15. With the value at 8 the sub
        // line takes 25 to 40, and it shares the value's left edge and width, so it also stays
        // clear of the sign.
        const QRect box = value_->geometry().translated(0, 17).adjusted(0, 0, 0, -3);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(subText_, Qt::ElideRight, box.width()));
    }
}

// A setting without a callback lets the press through to its parent, so it behaves like part of
// the surface behind it.
void Setting::mousePressEvent(QMouseEvent* event) {
    if (onTap_) event->accept();
    else event->ignore();
}

void Setting::mouseReleaseEvent(QMouseEvent* event) {
    if (!onTap_) {
        event->ignore();
        return;
    }
    // The callback is known to be set here, so only the position is tested; letting go outside the
    // setting does nothing.
    if (rect().contains(event->position().toPoint())) onTap_();
}

}  // namespace quorvalen::via_card

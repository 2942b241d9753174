/*
 * Shows a decibel range as two readouts and a slider with two thumbs, and offers preset, automatic
 * and reset buttons. A drag moves a thumb between whole steps, and the slider passes the resulting
 * pair through the card to the host's callbacks. The card doesn't write that pair into its own
 * readouts: they follow when the host calls setRange, which fills both readouts and the slider and
 * reports nothing back, so the two directions don't loop. The readouts crossfade from old to new
 * text.
 */
#include "screens/landing/settings/magnitude_axis_range_card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "screens/landing/dialogs/lab_dialog_styles.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "utils/fixed_decimals.h"
#include "utils/landing_texts.h"
#include "widgets/frame_animation.h"
#include "widgets/line_icon.h"

namespace quorvalen {

QString axisDbText(double db) { return fixedDecimals(db, 1) + QStringLiteral(" dB"); }

// ---- FadingText ----

FadingText::FadingText(Scheduler& scheduler, Millis duration, QWidget* parent)
    : QWidget(parent), fade_(new FrameAnimation(scheduler, duration, this)) {
    // Start as a finished fade, so that a paint before the first setText doesn't treat the text as
    // still coming in.
    fade_->setValue(1.0);
    connect(fade_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// An equal text returns early, so a host that repeats the same range doesn't restart the fade. A
// change in mid-fade turns the text that was coming in into the one going out; the text before it
// is dropped.
void FadingText::setText(const QString& text) {
    if (text == text_) return;
    previous_ = text_;
    text_ = text;
    fade_->setValue(0.0);
    playFromStart(*fade_);
    updateGeometry();
    update();
}

void FadingText::setPixelSize(int size, int weight) {
    pixelSize_ = size;
    weight_ = weight;
    updateGeometry();
}

// As wide as the wider of the two texts, so the outgoing one isn't cut off while it fades.
// previous_ stays set after the fade, so it counts until the next change.
QSize FadingText::sizeHint() const {
    QFont f = font();
    f.setPixelSize(pixelSize_);
    f.setWeight(QFont::Weight(weight_));
    const QFontMetrics metrics(f);
    const int widest = std::max(metrics.horizontalAdvance(text_), metrics.horizontalAdvance(previous_));
    return {widest + 4, metrics.height() + 2};
}

QSize FadingText::minimumSizeHint() const { return sizeHint(); }

void FadingText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont f = font();
    f.setPixelSize(pixelSize_);
    f.setWeight(QFont::Weight(weight_));
    painter.setFont(f);
    QColor color = QuorvalenTheme::of(this).textPrimary;
    // The two texts share one rectangle and right edge, and their strengths add up to one: at t =
    // 0.25 the old text has 75% of the theme colour's alpha and the new one 25%. At 1 only the new
    // text is drawn.
    const double t = easeOut(fade_->value());
    if (t < 1.0 && !previous_.isEmpty()) {
        QColor old = color;
        old.setAlphaF(color.alphaF() * (1.0 - t));
        painter.setPen(old);
        painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, previous_);
    }
    color.setAlphaF(color.alphaF() * t);
    painter.setPen(color);
    painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, text_);
}

// ---- DbRangeSlider ----

DbRangeSlider::DbRangeSlider(double lowerDb, double upperDb, QWidget* parent)
    : QWidget(parent),
      lower_(lowerDb),
      upper_(std::max(upperDb, lowerDb)),
      divisions_(std::max(1, int(std::lround((upper_ - lower_) / chart_layout::kAxisStep)))) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Thumbs are held as step indexes from 0 to divisions_, not as decibels; the last index stands
    // for the upper limit. divisions_ is at least 1, even for equal limits, because positions are
    // divided by it.
    high_ = divisions_;
}

// Rounds to the nearest step and holds values outside the limits at the ends. With limits -60 and
// 60 and 120 divisions, -20 gives 40 / 120 * 120 = 40. Equal limits return 0 before the division
// by their difference.
int DbRangeSlider::indexOf(double db) const {
    if (upper_ <= lower_) return 0;
    return std::clamp(int(std::lround((db - lower_) / (upper_ - lower_) * divisions_)), 0, divisions_);
}

// A pointer beyond the track counts as its nearer end, so a drag may leave the widget. On a 200 px
// track with 120 divisions, 50 px from the left gives 0.25 and index 30.
int DbRangeSlider::indexAtX(double x) const {
    const double fraction = std::clamp((x - trackLeft()) / trackWidth(), 0.0, 1.0);
    return int(std::lround(fraction * divisions_));
}

// Goes through the index, so the result is the place where a thumb for this value would sit, not
// the exact proportional position.
double DbRangeSlider::xOf(double db) const { return trackLeft() + trackWidth() * indexOf(db) / divisions_; }

// Accepts the pair in either order and calls neither callback, so the host can send back a range
// it has just received. It also moves a thumb that is being dragged.
void DbRangeSlider::setValues(double minDb, double maxDb) {
    const int low = indexOf(std::min(minDb, maxDb));
    const int high = indexOf(std::max(minDb, maxDb));
    if (low == low_ && high == high_) return;
    low_ = low;
    high_ = high;
    update();
}

// The pair sent to the host goes through the same clamp that setRange uses. Mind the argument
// order: maximum first.
MagnitudeAxisRange DbRangeSlider::reported() const { return clampMagnitudeAxisRange(maxValue(), minValue()); }

// The nearer thumb is taken and jumps to the pointer at once, so a click on the bare track also
// changes the range. With thumbs at 100 and 200 px, a press at 140 is 40 from the low one and 60
// from the high one, so the low one moves.
void DbRangeSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const double x = event->position().x();
    const double toLow = std::abs(x - trackLeft() - trackWidth() * low_ / divisions_);
    const double toHigh = std::abs(x - trackLeft() - trackWidth() * high_ / divisions_);
    // Thumbs on one spot: the side the press lies on decides.
    if (toLow == toHigh) dragged_ = x < trackLeft() + trackWidth() * low_ / divisions_ ? Thumb::low : Thumb::high;
    else dragged_ = toLow < toHigh ? Thumb::low : Thumb::high;
    // dragged_ must be set by now: moveTo treats anything but Thumb::low as the high thumb.
    moveTo(x);
}

void DbRangeSlider::mouseMoveEvent(QMouseEvent* event) {
    if (dragged_ != Thumb::none) moveTo(event->position().x());
}

// The end of the drag is reported even when no step changed. dragged_ is cleared first, so the
// repaint drops the thumb label and code run by the callback finds the drag finished.
void DbRangeSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (dragged_ == Thumb::none || event->button() != Qt::LeftButton) return;
    dragged_ = Thumb::none;
    update();
    const MagnitudeAxisRange range = reported();
    if (onChangeEnd) onChangeEnd(range.min, range.max);
}

// The thumbs may meet but not cross: with low at 30 and high at 50, dragging low to 70 stops it at
// 50.
void DbRangeSlider::moveTo(double x) {
    const int index = indexAtX(x);
    int& moved = dragged_ == Thumb::low ? low_ : high_;
    const int other = dragged_ == Thumb::low ? high_ : low_;
    const int bounded = dragged_ == Thumb::low ? std::min(index, other) : std::max(index, other);
    // Repaint before the early return, because a press that changes no step must still bring up
    // the thumb label.
    update();
    // Several pointer positions fall on one step; the host hears only of a real change of index.
    if (bounded == moved) return;
    // Store the index before calling reported(), which reads the thumbs' values, and call the host
    // last, since it may set the slider again from inside the callback.
    moved = bounded;
    const MagnitudeAxisRange range = reported();
    if (onChanged) onChanged(range.min, range.max);
}

void DbRangeSlider::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The track lies near the bottom edge, which leaves 6 px below the thumbs of radius 8 and the
    // space above for the drag label.
    const double y = height() - 14.0;
    const double left = trackLeft();
    const double right = left + trackWidth();
    const double lowX = left + trackWidth() * low_ / divisions_;
    const double highX = left + trackWidth() * high_ / divisions_;
    painter.setPen(QPen(colors.textMuted, 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(left, y), QPointF(right, y));
    painter.setPen(QPen(colors.accent, 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(lowX, y), QPointF(highX, y));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.accent);
    painter.drawEllipse(QPointF(lowX, y), 8, 8);
    painter.drawEllipse(QPointF(highX, y), 8, 8);
    // Thumb labels while dragging.
    if (dragged_ == Thumb::none) return;
    QFont f = painter.font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    painter.setFont(f);
    painter.setPen(colors.textPrimary);
    const double thumbX = dragged_ == Thumb::low ? lowX : highX;
    const QString label = axisDbText(dragged_ == Thumb::low ? minValue() : maxValue());
    const double w = painter.fontMetrics().horizontalAdvance(label) + 8;
    // Centred on the thumb but kept inside the widget: a 50 px label over a thumb at 10 px would
    // start at -15 and is moved to 0. The inner max keeps the upper bound from falling below 0 in
    // a very narrow widget, which std::clamp doesn't allow.
    const QRectF box(std::clamp(thumbX - w / 2, 0.0, std::max(0.0, width() - w)), 0, w, 16);
    painter.drawText(box, Qt::AlignCenter, label);
}

// ---- MagnitudeAxisRangeCard ----

const QList<int>& MagnitudeAxisRangeCard::presetSpans() {
    static const QList<int> spans{40, 60, 80, 120};
    return spans;
}

MagnitudeAxisRangeCard::MagnitudeAxisRangeCard(Scheduler& scheduler, Inputs inputs, QWidget* parent)
    : QFrame(parent), inputs_(std::move(inputs)) {
    // Refers to the member, because the inputs parameter has already been moved from.
    const QString& p = inputs_.keyPrefix;
    setObjectName(p + "_card");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto* readouts = new QHBoxLayout;
    readouts->setSpacing(10);
    // value is a reference to the member pointer, so each call fills in minValue_ or maxValue_ for
    // setRange to use.
    auto readout = [&](const QString& key, const QString& caption, FadingText*& value) {
        auto* box = new QFrame(this);
        box->setObjectName(key);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(10, 8, 10, 8);
        auto* label = new QLabel(caption, box);
        captions_.append(label);
        value = new FadingText(scheduler, Millis(180), box);
        value->setObjectName(key + "_text");
        value->setPixelSize(14, 600);
        row->addWidget(label);
        row->addStretch(1);
        row->addWidget(value);
        readouts->addWidget(box, 1);
    };
    readout(p + "_value_min", LandingTexts::minimumLabel(), minValue_);
    readout(p + "_value_max", LandingTexts::maximumLabel(), maxValue_);
    column->addLayout(readouts);

    slider_ = new DbRangeSlider(inputs_.lowerLimitDb, inputs_.upperLimitDb, this);
    slider_->setObjectName(p + "_slider");
    // The callback is looked up in inputs_ when the slider reports, and an empty one is skipped.
    slider_->onChanged = [this](double min, double max) {
        if (inputs_.onRangeChanged) inputs_.onRangeChanged(min, max);
    };
    slider_->onChangeEnd = [this](double min, double max) {
        if (inputs_.onRangeChangeEnd) inputs_.onRangeChangeEnd(min, max);
    };
    column->addWidget(slider_);

    quickLabel_ = new QLabel(LandingTexts::magnitudeAxisQuickRangesLabel(), this);
    column->addWidget(quickLabel_);
    auto* presets = new QHBoxLayout;
    presets->setSpacing(8);
    for (int span : presetSpans()) {
        auto* button = new QPushButton(QString::number(span) + QStringLiteral(" dB"), this);
        button->setObjectName(p + "_preset_" + QString::number(span));
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, span] {
            if (inputs_.onPresetSelected) inputs_.onPresetSelected(span);
        });
        presets->addWidget(button, 1);
        buttons_.append(button);
    }
    column->addLayout(presets);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    // Takes the address of a callback inside inputs_, so the click runs whatever is stored there
    // at that time. The pointer stays valid because the button is a child of the card that holds
    // inputs_.
    auto action = [&](const QString& key, const QString& label, std::function<void()>* callback) {
        auto* button = new QPushButton(label, this);
        button->setObjectName(key);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [callback] {
            if (*callback) (*callback)();
        });
        actions->addWidget(button, 1);
        buttons_.append(button);
    };
    action(p + "_btn_auto", LandingTexts::autoButton(), &inputs_.onAutoPressed);
    action(p + "_btn_reset", LandingTexts::resetButton(), &inputs_.onResetPressed);
    column->addLayout(actions);

    // Both calls need the finished widgets: setRange writes to the readouts and the slider, and
    // applyLook reaches into buttons_ by position.
    setRange(inputs_.minDb, inputs_.maxDb);
    applyLook();
}

// inputs_ keeps the values as given, while the readouts and the slider show the clamped pair, so
// the two displays agree with each other.
void MagnitudeAxisRangeCard::setRange(double minDb, double maxDb) {
    inputs_.minDb = minDb;
    inputs_.maxDb = maxDb;
    shown_ = clampMagnitudeAxisRange(maxDb, minDb);
    minValue_->setText(axisDbText(shown_.min));
    maxValue_->setText(axisDbText(shown_.max));
    slider_->setValues(shown_.min, shown_.max);
}

void MagnitudeAxisRangeCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) applyLook();
    QFrame::changeEvent(event);
}

void MagnitudeAxisRangeCard::applyLook() {
    // Without theme data the card stays unstyled for now; a later palette change tries again.
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    // A new sheet changes the palette, which calls here again: set it only when it differs.
    const QString sheet = outlinedBoxStyle(QStringLiteral("QFrame#") + objectName(), colors.border, 10) +
                          outlinedBoxStyle(QStringLiteral("QFrame#") + inputs_.keyPrefix + "_value_min", colors.border, 8) +
                          outlinedBoxStyle(QStringLiteral("QFrame#") + inputs_.keyPrefix + "_value_max", colors.border, 8);
    if (styleSheet() == sheet) return;
    setStyleSheet(sheet);
    for (QLabel* caption : captions_) styleLabel(caption, colors.textSecondary, 13);
    styleLabel(quickLabel_, colors.textSecondary, 12, 600);
    for (QWidget* button : buttons_)
        styleOutlinedButton(static_cast<QAbstractButton*>(button), colors.textPrimary, colors.border);
    // Found by position: the constructor appends the presets first, then auto, then reset. A
    // button appended after these would take over the reset icon.
    auto* autoButton = static_cast<QAbstractButton*>(buttons_.at(buttons_.size() - 2));
    auto* resetButton = static_cast<QAbstractButton*>(buttons_.back());
    autoButton->setIcon(lineIcon(LineIconKind::sparkles, colors.textPrimary, 16));
    resetButton->setIcon(lineIcon(LineIconKind::restart, colors.textPrimary, 16));
}


}  // namespace quorvalen

/*
 * Draws a button whose fill, mark and label are painted by hand, while a child ProgressRing takes
 * the mark's place during a measurement. New inputs go through refresh, which updates the enabled
 * state, tooltip and spinner and then asks for a new layout and repaint. The size hint and the
 * painting share the same label, font and scaled measures, so a change to padding or gap must be
 * made in both.
 */
#include "screens/landing/widgets/delay_measure_button.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "theme/app_theme.h"
#include "utils/landing_texts.h"
#include "widgets/line_icon.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace {

// Multiplies first, then clamps and rounds: for the mark, 16 at scale 1.5 is 24 and is held to 22,
// and at 0.5 it is 8 and is raised to 12.
int scaled(double k, double base, double low, double high) { return int(std::lround(std::clamp(base * k, low, high))); }

QColor measureAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

}  // namespace

DelayMeasureButton::DelayMeasureButton(Scheduler& scheduler, std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent), spinner_(new ProgressRing(scheduler, 16, this)) {
    setObjectName("delay_measure_button");
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    spinner_->hide();
    connect(this, &QAbstractButton::clicked, this, [cb = std::move(onPressed)] {
        if (cb) cb();
    });
    refresh();
}

void DelayMeasureButton::setInputs(const Inputs& inputs) {
    inputs_ = inputs;
    refresh();
}

// The compact label stays the same during a measurement; the spinner and the tooltip show the
// difference.
QString DelayMeasureButton::label() const {
    if (inputs_.compact) return LandingTexts::measureDelayShortButton();
    return inputs_.isMeasuring ? LandingTexts::measuringDelay() : LandingTexts::measureDelay();
}

int DelayMeasureButton::markSize() const { return scaled(inputs_.scale, 16, 12, 22); }

int DelayMeasureButton::leastHeight() const { return scaled(inputs_.scale, 44, 28, 44); }

bool DelayMeasureButton::showsSpinner() const { return inputs_.isMeasuring; }

QFont DelayMeasureButton::labelFont() const {
    QFont font = this->font();
    // A given size is used without scaling or limits. Otherwise scale 1.5 gives 21, held to 18.
    font.setPixelSize(int(std::lround(inputs_.labelFontSize ? *inputs_.labelFontSize
                                                            : std::clamp(14 * inputs_.scale, 11.0, 18.0))));
    font.setWeight(QFont::DemiBold);
    return font;
}

QSize DelayMeasureButton::sizeHint() const {
    const double k = inputs_.scale;
    const QFontMetricsF metrics(labelFont());
    // A compact button has a mark only while measuring, so its hint grows when a measurement
    // starts.
    const bool mark = !inputs_.compact || inputs_.isMeasuring;
    // At scale 1 the full form needs the text plus 32 for padding and 24 for mark and gap; an idle
    // compact one needs only the text plus 32.
    const int width = int(std::ceil(metrics.horizontalAdvance(label()))) + 2 * scaled(k, 16, 8, 24) +
                      (mark ? markSize() + (inputs_.compact ? 3 : 8) : 0);
    const int height = std::max(leastHeight(), int(std::ceil(metrics.height())) + 2 * scaled(k, 10, 6, 16));
    return {std::max(44, width), height};
}

// Narrower than most hints, so a layout may squeeze the button; paintEvent then shortens the
// label.
QSize DelayMeasureButton::minimumSizeHint() const { return {44, leastHeight()}; }

void DelayMeasureButton::refresh() {
    // A disabled button emits no clicks, which keeps a second measurement from being started here.
    setEnabled(!inputs_.isMeasuring);
    setToolTip(inputs_.compact ? (inputs_.isMeasuring ? LandingTexts::measuringDelay() : LandingTexts::measureDelay())
                               : QString());
    const int s = markSize();
    spinner_->setFixedSize(s, s);
    spinner_->setVisible(inputs_.isMeasuring);
    if (findThemeData(this)) spinner_->setColor(QuorvalenTheme::of(this).onButtonFill);
    // Label, mark and scale all enter the size hint, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void DelayMeasureButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) refresh();
}

void DelayMeasureButton::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const bool usable = isEnabled();
    const QColor fill = usable ? colors.buttonFill : measureAlpha(colors.buttonFill, 120);
    const QColor text = usable ? colors.onButtonFill : measureAlpha(colors.onButtonFill, 140);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() ? fill.darker(115) : fill);
    p.drawRoundedRect(QRectF(rect()), 10, 10);

    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const bool mark = !inputs_.compact || inputs_.isMeasuring;
    const int s = markSize();
    const double gap = inputs_.compact ? 3 : 8;
    const double pad = scaled(inputs_.scale, 16, 8, 24);
    // At width 200 and scale 1 the full form leaves 200 - 32 - 24 = 144 for the label; longer text
    // is elided.
    const double room = std::max(0.0, width() - 2 * pad - (mark ? s + gap : 0));
    const QString shown = metrics.elidedText(label(), Qt::ElideRight, room);
    const double content = (mark ? s + gap : 0) + metrics.horizontalAdvance(shown);
    // Mark and text are centred as one block: content of 120 in a width of 200 starts the mark at
    // 40 and the text at 64.
    double x = (width() - content) / 2;
    const double cy = height() / 2.0;
    if (mark) {
        // The spinner is a child widget that paints itself, so it is only moved to where the clock
        // would be.
        if (inputs_.isMeasuring) spinner_->move(int(x), int(cy - s / 2.0));
        else paintLineIcon(p, LineIconKind::clock, QRectF(x, cy - s / 2.0, s, s), text);
        x += s + gap;
    }
    p.setFont(font);
    p.setPen(text);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

}  // namespace quorvalen

/*
 * Lets the user pick a colour by hue and saturation and returns it through a coroutine. A press or
 * drag on a slider is converted to a value and reported through onChanged; the dialog stores the
 * cleaned value, and refresh pushes it back to both sliders and the swatch. The dialog's hue_ and
 * saturation_ are the source of truth, while the sliders hold just a painter with what to draw.
 * Save closes with the current colour, and Cancel closes without one.
 */
#include "screens/landing/dialogs/hsv_color_picker_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "screens/landing/dialogs/lab_dialog_styles.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "utils/landing_texts.h"

namespace quorvalen {

namespace {

// The swatch's corner radius is half of this, which makes it a circle.
constexpr int kSwatch = 44;

// The finite test comes first because std::clamp would let NaN through. A hue of −20 becomes 0 and
// 400 becomes 360.
double saneHue(double hue) { return std::isfinite(hue) ? std::clamp(hue, 0.0, 360.0) : 0.0; }
// An unusable saturation falls back to full, unlike the hue, which falls back to 0.
double saneSaturation(double s) { return std::isfinite(s) ? std::clamp(s, 0.0, 1.0) : 1.0; }

// QColor takes the hue as a fraction of the circle. The remainder folds 360 onto 0, which is the
// same red, and 90 becomes 0.25.
QColor hsv(double hue, double saturation) {
    return QColor::fromHsvF(float(std::fmod(saneHue(hue), 360.0) / 360.0), float(saneSaturation(saturation)), 1.0f, 1.0f);
}

// Centres the track vertically: in a slider 28 high, a track of 24 starts at y = 2.
QRectF capsuleOf(QSizeF size, double trackHeight) {
    return {0, (size.height() - trackHeight) / 2, size.width(), trackHeight};
}

// The ring is drawn after the fill so that it stays on top. Its 2.5 pixel stroke is centred on the
// circle's edge, so half of it reaches past the radius.
void paintThumb(QPainter& painter, QPointF centre, double radius, const QColor& fill, const QColor& ring) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(QPen(ring, 2.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius);
}

}  // namespace

// ---- painters ----

void HueTrackPainter::paint(QPainter& painter, QSizeF size) const {
    // A width that is not positive and finite leaves nothing to draw and would give unusable
    // gradient and thumb positions.
    if (!std::isfinite(size.width()) || size.width() <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = capsuleOf(size, kTrackHeight);
    QLinearGradient gradient(track.topLeft(), track.topRight());
    // Spreads the colours evenly from 0 to 1: with four of them the stops are 0, 1/3, 2/3 and 1. A
    // single colour is placed at 0, which avoids a division by zero.
    for (int i = 0; i < gradientColors.size(); ++i)
        gradient.setColorAt(gradientColors.size() > 1 ? double(i) / (gradientColors.size() - 1) : 0, gradientColors[i]);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);
    const double h = saneHue(hue);
    // The position uses the unfolded hue, so 360 keeps the thumb at the right end although its
    // colour equals that of 0. At hue 180 on a track 280 wide the thumb sits at x = 140.
    paintThumb(painter, {h / 360.0 * size.width(), size.height() / 2}, kThumbRadius, hsv(h, 1), ringColor);
    painter.restore();
}

// The gradient colours are not compared here; HueSlider::setHue checks them itself.
bool HueTrackPainter::shouldRepaint(const HueTrackPainter& previous) const {
    return hue != previous.hue || ringColor != previous.ringColor;
}

void SaturationTrackPainter::paint(QPainter& painter, QSizeF size) const {
    if (!std::isfinite(size.width()) || size.width() <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = capsuleOf(size, kTrackHeight);
    const double h = saneHue(hue);
    QLinearGradient gradient(track.topLeft(), track.topRight());
    // The ends are the same hue at saturation 0 and 1, so the track has to be repainted when the
    // hue changes, even if the saturation stays.
    gradient.setColorAt(0, hsv(h, 0));
    gradient.setColorAt(1, hsv(h, 1));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);
    const double s = saneSaturation(saturation);
    paintThumb(painter, {s * size.width(), size.height() / 2}, kThumbRadius, hsv(h, s), ringColor);
    painter.restore();
}

bool SaturationTrackPainter::shouldRepaint(const SaturationTrackPainter& previous) const {
    return hue != previous.hue || saturation != previous.saturation || ringColor != previous.ringColor;
}

// ---- sliders ----

ColorTrackSlider::ColorTrackSlider(double maximum, QWidget* parent) : QWidget(parent), maximum_(maximum) {
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
}

// For a width of 280 and a maximum of 360, x = 70 gives 70 / 280 × 360 = 90. A drag past either
// end stays at 0 or 360.
std::optional<double> ColorTrackSlider::valueAt(double x, double width, double maximum) {
    if (!std::isfinite(width) || width <= 0 || !std::isfinite(x)) return std::nullopt;
    return std::clamp(x, 0.0, width) / width * maximum;
}

// Mouse positions are in widget coordinates, so the thumb room is taken off before the conversion.
// Nothing is reported while the value is unusable or no callback is set.
void ColorTrackSlider::report(double x) {
    if (const std::optional<double> value = valueAt(trackX(x), trackWidth(), maximum_); value && onChanged) onChanged(*value);
}

void ColorTrackSlider::mousePressEvent(QMouseEvent* event) { report(event->position().x()); }

void ColorTrackSlider::mouseMoveEvent(QMouseEvent* event) {
    // Move events carry no single causing button, so the held buttons are tested instead.
    if (event->buttons() & Qt::LeftButton) report(event->position().x());
}

// Needs reachable theme data, which refresh checks before calling. It does not call onChanged, so
// the dialog can set the hue from within that callback without a loop.
void HueSlider::setHue(double hue) {
    HueTrackPainter next = painter_;
    next.hue = hue;
    next.ringColor = QuorvalenTheme::of(this).alwaysWhite;
    next.gradientColors = SignalColors::of(this).hueTrack;
    // The comparison needs the old painter, so it comes before the assignment. update() just
    // schedules the paint, which then sees the new values.
    if (next.shouldRepaint(painter_) || next.gradientColors != painter_.gradientColors) update();
    painter_ = std::move(next);
}

void HueSlider::paintEvent(QPaintEvent*) { paintTrack(painter_); }

void SaturationSlider::setHueAndSaturation(double hue, double saturation) {
    SaturationTrackPainter next{hue, saturation, QuorvalenTheme::of(this).alwaysWhite};
    if (next.shouldRepaint(painter_)) update();
    painter_ = next;
}

void SaturationSlider::paintEvent(QPaintEvent*) { paintTrack(painter_); }

// ---- dialog ----

HsvColorPickerDialog::HsvColorPickerDialog(const QColor& initial, const QString& keyPrefix, const QString& title,
                                           QWidget* parent)
    : ModalDialog(parent),
      hue_(saneHue(initial.hsvHueF() * 360.0)),
      saturation_(saneSaturation(initial.hsvSaturationF())),
      title_(new QLabel(title)),
      swatch_(new QWidget),
      hueSlider_(new HueSlider),
      saturationSlider_(new SaturationSlider),
      cancel_(new QPushButton),
      save_(new QPushButton) {
    // QColor gives a hue of −1 for greys. Times 360 and clamped, that starts the hue slider at 0,
    // with saturation 0.
    setObjectName(keyPrefix + "_dialog");
    setFrame(16, 1, &QuorvalenTheme::borderStrong);
    setFocusPolicy(Qt::NoFocus);
    hueSlider_->setObjectName(keyPrefix + "_hue_slider");
    saturationSlider_->setObjectName(keyPrefix + "_saturation_slider");
    cancel_->setObjectName(keyPrefix + "_cancel_button");
    save_->setObjectName(keyPrefix + "_save_button");
    swatch_->setObjectName(keyPrefix + "_swatch");
    swatch_->setFixedSize(kSwatch, kSwatch);
    swatch_->setAttribute(Qt::WA_StyledBackground);

    auto* body = new QWidget;
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    content->addWidget(swatch_, 0, Qt::AlignHCenter);
    content->addSpacing(16);
    content->addWidget(hueSlider_, 0, Qt::AlignHCenter);
    content->addSpacing(12);
    content->addWidget(saturationSlider_, 0, Qt::AlignHCenter);
    // The swatch and sliders can scroll when the dialog is short, while the title and buttons stay
    // in view.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    makeTransparent(scroll);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(16);
    column->addWidget(title_);
    column->addWidget(scroll, 1);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    actions->addWidget(cancel_);
    actions->addWidget(save_);
    column->addLayout(actions);

    // Capturing this is fine for lifetime because the sliders are children of the dialog and do
    // not outlive it.
    hueSlider_->onChanged = [this](double hue) { setHue(hue); };
    saturationSlider_->onChanged = [this](double saturation) { setSaturation(saturation); };
    connect(cancel_, &QPushButton::clicked, this, [this] { closeWith(std::nullopt); });
    connect(save_, &QPushButton::clicked, this, [this] { closeWith(currentColor()); });
    applyLook();
}

QColor HsvColorPickerDialog::currentColor() const { return hsv(hue_, saturation_); }

// Screen widths of 200, 400 and 1000 give 140, 280 and 320.
double HsvColorPickerDialog::contentWidthFor(double screenWidth) {
    if (!std::isfinite(screenWidth)) return 280;
    return std::clamp(screenWidth - 120, 140.0, 320.0);
}

// Despite being const, this sets the sliders' fixed widths, and it must do so before asking the
// layout for its natural height. A host 400 wide gives 280 + 2 × 12 for the thumbs + 40 for the
// side margins = 344.
QSize HsvColorPickerDialog::sizeHint() const {
    const QWidget* host = parentWidget();
    const int w = int(contentWidthFor(host ? host->width() : 400));
    hueSlider_->setTrackWidth(w);
    saturationSlider_->setTrackWidth(w);
    const QSize natural = QWidget::sizeHint();
    return {w + 2 * ColorTrackSlider::kThumbRoom + 40, natural.height()};
}

// The value is stored even when refresh can't draw it yet; a later applyLook shows it.
void HsvColorPickerDialog::setHue(double hue) {
    hue_ = saneHue(hue);
    refresh();
}

void HsvColorPickerDialog::setSaturation(double saturation) {
    saturation_ = saneSaturation(saturation);
    refresh();
}

// A hue change also alters the saturation track and the swatch, so the three are updated together.
void HsvColorPickerDialog::refresh() {
    if (!findThemeData(this)) return;
    hueSlider_->setHue(hue_);
    saturationSlider_->setHueAndSaturation(hue_, saturation_);
    swatch_->setStyleSheet(QStringLiteral("background: %1; border: 2px solid %2; border-radius: %3px;")
                               .arg(cssColor(currentColor()), cssColor(QuorvalenTheme::of(this).textPrimary))
                               .arg(kSwatch / 2));
}

// Closes at most once: a second click, or one before the dialog is open, is ignored. An empty
// colour takes the dismiss path, which leaves no answer to read.
void HsvColorPickerDialog::closeWith(std::optional<QColor> color) {
    if (closed_ || !isOpen()) return;
    closed_ = true;
    if (color) finish(*color);
    else dismiss();
}

void HsvColorPickerDialog::showEvent(QShowEvent* event) {
    applyLook();
    ModalDialog::showEvent(event);
}

// LanguageChange is handled here because applyLook also sets the button texts.
void HsvColorPickerDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange) applyLook();
    ModalDialog::changeEvent(event);
}

// The button texts need no theme, so they are set before the check. The title comes from the
// caller and keeps its text.
void HsvColorPickerDialog::applyLook() {
    cancel_->setText(LandingTexts::cancelDelayButton());
    save_->setText(LandingTexts::saveSnapshotsFileButton());
    if (findThemeData(this)) {
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        styleLabel(title_, colors.textPrimary, 16, 600);
        styleOutlinedButton(cancel_, colors.textPrimary, colors.borderStrong);
        styleFilledButton(save_, colors.buttonFill, colors.onButtonFill);
    }
    refresh();
}

// The colour and strings are taken by value because the coroutine suspends while the dialog is
// open, and references could outlive the caller's objects.
QCoro::Task<std::optional<QColor>> showHsvColorPickerDialog(QWidget* context, QColor initial, QString keyPrefix,
                                                            QString title) {
    auto* dialog = new HsvColorPickerDialog(initial, keyPrefix, title);
    const std::optional<QVariant> answer = co_await ModalDialog::open(context, dialog, keyPrefix + "_dialog");
    // Covers both a close without an answer and an answer that does not hold a colour.
    if (!answer || !answer->canConvert<QColor>()) co_return std::nullopt;
    co_return answer->value<QColor>();
}

}  // namespace quorvalen

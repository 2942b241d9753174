/*
 * Draws a scissors button for one equalizer band and reports taps without changing itself. A click
 * passes the opposite of state_ to the callback; the owner answers through setState(), which
 * updates the checked flag, the spoken name, the size and the picture together. CutPainter draws
 * only the frame and fill, and paintEvent() adds the icon, the text and the focus ring on top.
 */
#include "screens/kivo_dj/widgets/kivo_cut_button.h"

#include <QEvent>
#include <QPainter>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

constexpr double kIcon = 24;
constexpr double kGap = 6;
constexpr double kSide = 12;
const QColor kDark = QColor::fromRgba(0xFF0A0A0C);
const QColor kLight = QColor::fromRgba(0xFFDEDEDE);

}  // namespace

void CutPainter::paint(QPainter& painter, const QRectF& bounds) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the outline, which is centred on the edge: with a pen of 2 it
    // covers 1 to 3 pixels from the bounds.
    const QRectF face = bounds.adjusted(2, 2, -2, -2);
    if (on) {
        painter.setPen(QPen(kLight, 2));
        painter.setBrush(band);
    } else {
        painter.setPen(QPen(QColor::fromRgba(0xFF1F1F1F), 1));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawRoundedRect(face, 10, 10);
    // Without a label, a stroke across the icon marks the on state. On a 48 by 48 button it runs
    // from (40, 8) to (8, 40).
    if (on && iconOnly) {
        painter.setPen(QPen(kDark, 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(bounds.right() - 8, bounds.top() + 8), QPointF(bounds.left() + 8, bounds.bottom() - 8));
    }
    painter.restore();
}

KivoCutButton::KivoCutButton(EqBand band, QString deckText, KillState state, std::function<void(KillState)> onChange,
                             std::optional<QString> label, std::optional<QString> onLabel, QWidget* parent)
    : QAbstractButton(parent),
      band_(band),
      deckText_(std::move(deckText)),
      state_(state),
      onChange_(std::move(onChange)),
      label_(std::move(label)),
      onLabel_(std::move(onLabel)) {
    // Checkable so that the state is exposed as a checked flag. nextCheckState() is overridden to
    // do nothing, so a click does not flip it and only setChecked() does.
    setCheckable(true);
    setChecked(state_ == KillState::on);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The request is worked out from state_, so two taps before the owner answers ask for the
        // same state twice.
        if (onChange_) onChange_(state_ == KillState::on ? KillState::off : KillState::on);
    });
    speak();
}

void KivoCutButton::setState(KillState state) {
    if (state == state_) return;
    state_ = state;
    setChecked(state_ == KillState::on);
    speak();
    // The on-label may be wider or narrower than the label, so the layout has to ask for the size
    // again.
    updateGeometry();
    update();
}

QString KivoCutButton::nameOf(const QWidget* widget, EqBand band) {
    switch (band) {
        case EqBand::bass: return pickFor(widget, "Bass", "Graves", "Grave");
        case EqBand::mid: return pickFor(widget, "Mid", "Medios", "Médio");
        case EqBand::treble: return pickFor(widget, "Treble", "Agudos", "Agudo");
    }
    return {};
}

QString KivoCutButton::shortNameOf(const QWidget* widget, EqBand band) {
    switch (band) {
        case EqBand::bass: return pickFor(widget, "LOW", "GRAVE", "GRAVE");
        case EqBand::mid: return pickFor(widget, "MID", "MEDIO", "MÉDIO");
        case EqBand::treble: return pickFor(widget, "HIGH", "AGUDO", "AGUDO");
    }
    return {};
}

// A value outside the three bands falls back to the bass colour, where the name functions return
// an empty string.
QColor KivoCutButton::colorOf(EqBand band) {
    switch (band) {
        case EqBand::bass: return KivoPalette::waveLow();
        case EqBand::mid: return KivoPalette::waveMid();
        case EqBand::treble: return KivoPalette::waveHigh();
    }
    return KivoPalette::waveLow();
}

void KivoCutButton::speak() {
    const QString name = nameOf(this, band_);
    const bool on = state_ == KillState::on;
    // The three values go in through a single arg() call, so a percent sign and digit inside the
    // deck text is not taken for a placeholder.
    setAccessibleName(pickFor(this, "%1 cut of deck %2: %3", "Corte de %1 del deck %2: %3", "Corte de %1 do deck %2: %3")
                          .arg(name, deckText_,
                               on ? pickFor(this, "on", "activado", "ligado")
                                  : pickFor(this, "off", "desactivado", "desligado")));
}

void KivoCutButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) speak();
    QAbstractButton::changeEvent(event);
}

QString KivoCutButton::shownLabel() const {
    if (state_ == KillState::on && onLabel_) return *onLabel_;
    return label_.value_or(QString());
}

QSize KivoCutButton::sizeHint() const {
    // label_ alone decides whether there is text; an on-label given without it is neither measured
    // here nor painted.
    if (!label_) return {48, 48};
    const QFontMetricsF metrics(KivoTextStyles::heavy14().font(font()));
    // The fixed parts add up to 12 + 24 + 6 + 12 = 54. A text 40.2 wide gives 94.2, rounded up to
    // 95 so that it is not cut.
    const double width = kSide + kIcon + kGap + metrics.horizontalAdvance(shownLabel()) + kSide;
    return {std::max(48, int(std::ceil(width))), 48};
}

void KivoCutButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool on = state_ == KillState::on;
    const QColor band = colorOf(band_);
    CutPainter{band, on, !label_}.paint(painter, QRectF(rect()));
    const QColor ink = on ? kDark : band;
    const QString text = shownLabel();
    const QFont font = KivoTextStyles::heavy14().font(this->font());
    // Includes the gap before the text, so icon, gap and text are centred as one block. At 120
    // wide with a text of 40 this is 46, left is (120 - 24 - 46) / 2 = 25, and the text runs from
    // 55 to 95, leaving 25 on the right too. Without a label it is 0 and the icon is centred
    // alone.
    const double textWidth = label_ ? QFontMetricsF(font).horizontalAdvance(text) + kGap : 0;
    const double left = (width() - kIcon - textWidth) / 2;
    paintLineIcon(painter, LineIconKind::scissors, QRectF(left, (height() - kIcon) / 2, kIcon, kIcon), ink);
    if (label_) {
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(QRectF(left + kIcon + kGap, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    if (hasFocus()) {
        // CutPainter restored the painter on leaving, so antialiasing has to be turned on again.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(0xFF00D4FF), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11, 11);
    }
}

}  // namespace quorvalen

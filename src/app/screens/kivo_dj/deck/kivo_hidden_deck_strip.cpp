/*
 * Draws the narrow column that stands in for a deck taken off the desk. The constructor builds
 * five stacked parts, and refresh() turns the current inputs into their texts, colours and
 * readings; the constructor, setInputs() and showEvent() all go through it. refresh() ends in
 * place(), which stacks the parts from top to bottom and also runs on a resize. The button
 * callbacks look at the stored inputs at the moment of the tap, so new inputs take effect without
 * rebuilding the buttons. The painted texts share one small widget that shrinks its content to
 * fit.
 */
#include "screens/kivo_dj/deck/kivo_hidden_deck_strip.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <optional>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/deck/kivo_deck_panel.h"
#include "screens/kivo_dj/state/kivo_layout_state.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_level_meter.h"
#include "screens/kivo_dj/widgets/kivo_output_names.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "utils/minutes_and_seconds.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

const QColor kStripFill = QColor::fromRgba(0xFF111114);
const QColor kDark = QColor::fromRgba(0xFF0A0A0C);
const QColor kPlaying = QColor::fromRgba(0xFF00FF88);
const QColor kStopped = QColor::fromRgba(0xFF999999);
const QColor kStopFill = QColor::fromRgba(0xFF1A1A1E);
const QColor kStopBorder = QColor::fromRgba(0xFF3D3D3D);
constexpr int kStateIcon = 30;
constexpr int kStopIcon = 28;
constexpr int kIconTextGap = 2;

}  // namespace

// An optional icon above a text, scaled down (never up) as a whole to fit and centred.
class KivoHiddenDeckStrip::Face : public QWidget {
public:
    using QWidget::QWidget;
    // The style's font is derived from the widget's present font, and the natural size depends on
    // it, so the geometry is announced anew after the font is set.
    void set(std::optional<LineIconKind> icon, int iconSize, const QString& text, const TextStyle& style) {
        icon_ = icon;
        iconSize_ = iconSize;
        text_ = text;
        colour_ = style.color;
        setFont(style.font(font()));
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    QColor colour() const { return colour_; }
    std::optional<LineIconKind> icon() const { return icon_; }
    // The unscaled size that scale() and paintEvent() both work from. With a 30 px icon and a text
    // 14 high it is 30 + 2 + 14 = 46 high and as wide as the wider of the two; the gap counts only
    // when there is a text. Without icon and text it is 0 by 0.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        const int textWidth = text_.isEmpty() ? 0 : metrics.horizontalAdvance(text_);
        const int textHeight = text_.isEmpty() ? 0 : metrics.height();
        if (!icon_) return {textWidth, textHeight};
        return {std::max(iconSize_, textWidth), iconSize_ + (textHeight ? kIconTextGap + textHeight : 0)};
    }
    // Lets a face be made smaller than its content; the painting then scales down instead of
    // clipping.
    QSize minimumSizeHint() const override { return {0, 0}; }
    // One factor for both directions keeps the proportions. Content of 60 by 40 in a room of 48 by
    // 40 gives min(1, 0.8, 1) = 0.8. Empty content returns 1 early, which avoids dividing by zero.
    double scale() const {
        const QSize natural = sizeHint();
        if (natural.isEmpty()) return 1;
        return std::min({1.0, double(width()) / natural.width(), double(height()) / natural.height()});
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QSize natural = sizeHint();
        if (natural.isEmpty()) return;
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const double s = scale();
        // The offset is computed from the scaled size but applied before the scaling, so it is in
        // widget pixels. Everything drawn after it uses the natural, unscaled coordinates.
        painter.translate((width() - natural.width() * s) / 2, (height() - natural.height() * s) / 2);
        painter.scale(s, s);
        int top = 0;
        if (icon_) {
            paintLineIcon(painter, *icon_, QRectF((natural.width() - iconSize_) / 2.0, 0, iconSize_, iconSize_), colour_);
            top = iconSize_ + kIconTextGap;
        }
        painter.setFont(font());
        painter.setPen(colour_);
        painter.drawText(QRectF(0, top, natural.width(), natural.height() - top), Qt::AlignCenter, text_);
    }

private:
    std::optional<LineIconKind> icon_;
    int iconSize_ = 0;
    QString text_;
    QColor colour_;
};

KivoHiddenDeckStrip::Sizes KivoHiddenDeckStrip::Sizes::of(KivoStageForm form) {
    if (form == KivoStageForm::phone) return {56, 4, 48};
    return {72, 8, 56};
}

// Object names and button keys are taken from the deck given here and are not renewed by
// refresh(). The faces must exist before the closing refresh(), which fills them all.
KivoHiddenDeckStrip::KivoHiddenDeckStrip(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    const DeckId deck = inputs_.deck;
    const QColor colour = KivoPalette::deck(deck);

    backFace_ = new Face;
    KivoPressable::Options back;
    back.key = bringBackKey(deck);
    back.fill = colour;
    back.border = colour;
    // Captures only the strip and reads the layout on each tap, so a layout swapped in by
    // setInputs() is the one used. A null layout makes the tap do nothing.
    back.onTap = [this] {
        if (inputs_.layout) inputs_.layout->showBothDecks();
    };
    back_ = new KivoPressable(back, backFace_, this);

    state_ = new Face(this);
    state_->setObjectName(stateKey(deck));

    meter_ = new KivoLevelMeter(QString(), this);
    meter_->setObjectName(meterKey(deck));

    remaining_ = new Face(this);
    remaining_->setObjectName(remainingKey(deck));

    stopFace_ = new Face;
    KivoPressable::Options stop;
    stop.key = stopKey(deck);
    stop.fill = kStopFill;
    stop.border = kStopBorder;
    stop.onTap = [this] {
        if (inputs_.onStop) inputs_.onStop(inputs_.deck);
    };
    stop_ = new KivoPressable(stop, stopFace_, this);
    refresh();
}

void KivoHiddenDeckStrip::setInputs(Inputs inputs) {
    // Compared before the move below, which overwrites the old form. Only a change between the
    // phone width of 56 and the 72 of the other forms needs a new layout pass from the parent.
    const bool resized = Sizes::of(inputs.form).width != Sizes::of(inputs_.form).width;
    inputs_ = std::move(inputs);
    refresh();
    if (resized) updateGeometry();
}

QWidget* KivoHiddenDeckStrip::state() const { return state_; }
QWidget* KivoHiddenDeckStrip::remaining() const { return remaining_; }
bool KivoHiddenDeckStrip::showsPlaying() const { return inputs_.view.state == DeckState::playing; }
QColor KivoHiddenDeckStrip::stateColour() const { return state_->colour(); }
QString KivoHiddenDeckStrip::remainingText() const { return remaining_->text(); }
QString KivoHiddenDeckStrip::bringBackText() const { return backFace_->text(); }
QString KivoHiddenDeckStrip::stopText() const { return stopFace_->text(); }

void KivoHiddenDeckStrip::refresh() {
    const AppLocalizations& t = kivoTextsOf(this);
    const DeckId deck = inputs_.deck;
    const QString letter = deckName(deck).toUpper();
    const QColor colour = KivoPalette::deck(deck);

    back_->setColours(colour, colour);
    // The arrow stands on the outer side of the letter: before it for deck A, after it for deck B.
    backFace_->set(std::nullopt, 0, deck == DeckId::a ? QStringLiteral("‹ ") + letter : letter + QStringLiteral(" ›"),
                   KivoTextStyles::heavy20(kDark));
    back_->setAccessibleName(t.pick(QStringLiteral("Bring deck %1 back: both decks on screen").arg(letter),
                                    QStringLiteral("Traer el deck %1 de vuelta: los dos decks en pantalla").arg(letter),
                                    QStringLiteral("Trazer o deck %1 de volta: os dois decks na tela").arg(letter)));

    const bool playing = showsPlaying();
    const QColor stateColour = playing ? kPlaying : kStopped;
    const QString word = playing ? t.pick(QStringLiteral("Playing"), QStringLiteral("Tocando"), QStringLiteral("Tocando"))
                                 : t.pick(QStringLiteral("Stopped"), QStringLiteral("Detenido"), QStringLiteral("Parado"));
    // Word, icon and colour all follow the same flag, so any state other than playing shows as
    // stopped with the pause icon.
    state_->set(playing ? LineIconKind::play : LineIconKind::pause, kStateIcon, word,
                KivoTextStyles::semibold11(stateColour));
    state_->setAccessibleName(word);

    meter_->setReading(inputs_.meter.level, meterZoneOf(inputs_.meter.zone), inputs_.yellow, inputs_.red);
    meter_->setLabel(t.pick(QStringLiteral("Signal level of deck %1").arg(letter),
                            QStringLiteral("Nivel de la señal del deck %1").arg(letter),
                            QStringLiteral("Nível do sinal do deck %1").arg(letter)));

    if (inputs_.view.remaining) {
        const QString r = minutesAndSeconds(*inputs_.view.remaining);
        // U+2212 is the real minus sign, not a hyphen. It is only painted; the accessible name
        // below gets the time without it.
        remaining_->set(std::nullopt, 0, QString(QChar(0x2212)) + r, KivoTextStyles::heavy15());
        remaining_->setAccessibleName(t.pick(QStringLiteral("Deck %1 time remaining: %2").arg(letter, r),
                                             QStringLiteral("Tiempo restante del deck %1: %2").arg(letter, r),
                                             QStringLiteral("Tempo restante do deck %1: %2").arg(letter, r)));
    } else {
        // Clears the text and the accessible name, so no earlier time lingers. The empty face
        // paints nothing, yet place() keeps its row, so the stop button does not jump.
        remaining_->set(std::nullopt, 0, QString(), KivoTextStyles::heavy15());
        remaining_->setAccessibleName(QString());
    }

    stopFace_->set(LineIconKind::stop, kStopIcon, t.pick(QStringLiteral("STOP"), QStringLiteral("PARAR"), QStringLiteral("PARAR")),
                   KivoTextStyles::semibold11());
    stop_->setAccessibleName(t.pick(QStringLiteral("Stop deck %1: the sound ramps down").arg(letter),
                                    QStringLiteral("Detener el deck %1: el sonido baja en rampa").arg(letter),
                                    QStringLiteral("Parar o deck %1: o som desce em rampa").arg(letter)));
    // Needed even when the strip keeps its size: the state face's height comes from the font set
    // above, and no resize event would follow such a change.
    place();
    update();
}

// The heights of the buttons, the state and the remaining time are fixed, and the meter absorbs
// the difference. On a phone the buttons take 2 * 48 = 96 and the gaps 4 * 12 = 48, so the meter
// gets the inner height less 144, the state height and the remaining row. In a strip too short for
// that the meter goes to 0, never negative.
void KivoHiddenDeckStrip::place() {
    const Sizes sizes = Sizes::of(inputs_.form);
    const QRect inner = rect().adjusted(sizes.inset, sizes.inset, -sizes.inset, -sizes.inset);
    const int w = std::max(0, inner.width());
    const int stateHeight = state_->sizeHint().height();
    // Five items 12 apart; the meter takes what the others leave.
    const int fixed = 2 * sizes.buttonHeight + stateHeight + kRemainingHeight + 4 * kGap;
    const int meterHeight = std::max(0, inner.height() - fixed);
    int y = inner.top();
    back_->setGeometry(inner.left(), y, w, sizes.buttonHeight);
    y += sizes.buttonHeight + kGap;
    state_->setGeometry(inner.left(), y, w, stateHeight);
    y += stateHeight + kGap;
    constexpr int kMeterWidth = 14;
    // Centred in the column: on a phone strip 56 wide the inner width is 48, so the meter starts
    // at 4 + (48 - 14) / 2 = 21.
    meter_->setGeometry(inner.left() + (w - kMeterWidth) / 2, y, kMeterWidth, meterHeight);
    y += meterHeight + kGap;
    remaining_->setGeometry(inner.left(), y, w, kRemainingHeight);
    y += kRemainingHeight + kGap;
    stop_->setGeometry(inner.left(), y, w, sizes.buttonHeight);
}

void KivoHiddenDeckStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(KivoPalette::deck(inputs_.deck), 1));
    painter.setBrush(kStripFill);
    // The half pixel inset puts the 1 px outline on pixel centres, so it stays sharp and is not
    // cut at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

void KivoHiddenDeckStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void KivoHiddenDeckStrip::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();  // the texts follow the language of the screen it now lives in
}

}  // namespace quorvalen

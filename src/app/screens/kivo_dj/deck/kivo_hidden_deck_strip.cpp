#include "screens/kivo_dj/deck/kivo_hidden_deck_strip.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/deck/kivo_show_strip.h"
#include "screens/kivo_dj/state/kivo_layout_state.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_level_meter.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "theme/app_typography.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

const QColor kLight = QColor::fromRgba(0xFFDEDEDE);
const QColor kPlaying = QColor::fromRgba(0xFF00FF88);
const QColor kStopped = QColor::fromRgba(0xFF999999);

}  // namespace

// One centred line, its font scaled down until the text fits the width.
class KivoHiddenDeckStrip::FitText : public QWidget {
public:
    explicit FitText(const TextStyle& style) : style_(style) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setMinimumHeight(QFontMetrics(style_.font(font())).height());
    }
    void set(const QString& text, const QColor& colour) {
        text_ = text;
        style_.color = colour;
        update();
    }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QFont f = style_.font(font());
        const int wide = QFontMetrics(f).horizontalAdvance(text_);
        if (wide > width() && wide > 0) f.setPixelSize(std::max(1, int(f.pixelSize() * double(width()) / wide)));
        p.setFont(f);
        p.setPen(style_.color);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text_);
    }

private:
    TextStyle style_;
    QString text_;
};

KivoHiddenDeckStrip::KivoHiddenDeckStrip(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    const bool phone = inputs_.form == KivoStageForm::phone;
    const int inset = phone ? 4 : 8;
    const int buttonHeight = phone ? 48 : 56;
    const DeckId deck = inputs_.deck;
    const QColor colour = KivoPalette::deck(deck);
    setFixedWidth(widthFor(inputs_.form));

    backText_ = new FitText(KivoTextStyles::heavy20(QColor::fromRgba(0xFF0A0A0C)));
    KivoPressable::Options back;
    back.key = bringBackKey(deck);
    back.fill = colour;
    back.border = colour;
    back.onTap = [this] {
        if (inputs_.layout) inputs_.layout->showBothDecks();
    };
    back_ = new KivoPressable(back, backText_);
    back_->setFixedHeight(buttonHeight);

    auto* state = new QWidget;
    auto* stateColumn = new QVBoxLayout(state);
    stateColumn->setContentsMargins(0, 0, 0, 0);
    stateColumn->setSpacing(2);
    stateIcon_ = new LineIcon(LineIconKind::pause, 30);
    stateIcon_->setObjectName(stateKey(deck));
    stateWord_ = new FitText(KivoTextStyles::semibold11());
    stateColumn->addWidget(stateIcon_, 0, Qt::AlignHCenter);
    stateColumn->addWidget(stateWord_);

    meter_ = new KivoLevelMeter(QString());
    meter_->setObjectName(meterKey(deck));
    meter_->setFixedWidth(14);

    TextStyle timeStyle = KivoTextStyles::heavy15();
    timeStyle.family = AppTypography::tabularFamily();
    remaining_ = new FitText(timeStyle);
    remaining_->setObjectName(remainingKey(deck));
    remaining_->setFixedHeight(22);

    auto* stopFace = new QWidget;
    auto* stopColumn = new QVBoxLayout(stopFace);
    stopColumn->setContentsMargins(0, 0, 0, 0);
    stopColumn->setSpacing(0);
    auto* stopIcon = new LineIcon(LineIconKind::stop, 28);
    stopIcon->setColor(kLight);
    stopWord_ = new FitText(KivoTextStyles::semibold11(kLight));
    stopColumn->addWidget(stopIcon, 0, Qt::AlignHCenter);
    stopColumn->addWidget(stopWord_);
    KivoPressable::Options stop;
    stop.key = stopKey(deck);
    stop.fill = QColor::fromRgba(0xFF1A1A1E);
    stop.border = QColor::fromRgba(0xFF3D3D3D);
    stop.onTap = [this] {
        if (inputs_.onStop) inputs_.onStop(inputs_.deck);
    };
    stop_ = new KivoPressable(stop, stopFace);
    stop_->layout()->setContentsMargins(2, 2, 2, 2);
    stop_->setFixedHeight(buttonHeight);
    back_->layout()->setContentsMargins(2, 2, 2, 2);
    // The faces take the whole button, so that their text can fit its width.
    back_->layout()->setAlignment(backText_, {});
    stop_->layout()->setAlignment(stopFace, {});

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(12);
    column->addWidget(back_);
    column->addWidget(state);
    column->addWidget(meter_, 1, Qt::AlignHCenter);
    column->addWidget(remaining_);
    column->addWidget(stop_);
    refresh();
}

void KivoHiddenDeckStrip::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    refresh();
}

QString KivoHiddenDeckStrip::stateWord() const { return stateWord_->text(); }
QString KivoHiddenDeckStrip::remainingText() const { return remaining_->text(); }

void KivoHiddenDeckStrip::refresh() {
    const DeckId deck = inputs_.deck;
    const QString letter = deckName(deck).toUpper();
    backText_->set(deck == DeckId::a ? QStringLiteral("\u2039 ") + letter : letter + QStringLiteral(" \u203A"),
                   QColor::fromRgba(0xFF0A0A0C));
    back_->setAccessibleName(pickFor(this, "Bring deck %1 back: both decks on screen",
                                     "Traer el deck %1 de vuelta: los dos decks en pantalla",
                                     "Trazer o deck %1 de volta: os dois decks na tela")
                                 .arg(letter));

    const bool playing = inputs_.view.state == DeckState::playing;
    const QString word = playing ? pickFor(this, "Playing", "Tocando", "Tocando") : pickFor(this, "Stopped", "Detenido", "Parado");
    stateIcon_->setKind(playing ? LineIconKind::play : LineIconKind::pause);
    stateIcon_->setColor(playing ? kPlaying : kStopped);
    stateIcon_->setAccessibleName(word);
    stateWord_->set(word, playing ? kPlaying : kStopped);

    meter_->setReading(inputs_.meter.level, meterZoneOf(inputs_.meter.zone), inputs_.yellow, inputs_.red);
    meter_->setLabel(pickFor(this, "Signal level of deck %1", "Nivel de la señal del deck %1", "Nível do sinal do deck %1")
                         .arg(letter));

    if (inputs_.view.remaining) {
        const QString shown = kivoRemainingText(inputs_.view.remaining);
        remaining_->set(shown, kLight);
        remaining_->setAccessibleName(pickFor(this, "Deck %1 time remaining: %2", "Tiempo restante del deck %1: %2",
                                              "Tempo restante do deck %1: %2")
                                          .arg(letter, shown.mid(1)));
    } else {
        remaining_->set(QString(), kLight);
        remaining_->setAccessibleName(QString());
    }

    stopWord_->set(pickFor(this, "STOP", "PARAR", "PARAR"), kLight);
    stop_->setAccessibleName(pickFor(this, "Stop deck %1: the sound ramps down", "Detener el deck %1: el sonido baja en rampa",
                                     "Parar o deck %1: o som desce em rampa")
                                 .arg(letter));
}

void KivoHiddenDeckStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(KivoPalette::deck(inputs_.deck), 1));
    p.setBrush(QColor::fromRgba(0xFF111114));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

void KivoHiddenDeckStrip::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) refresh();
}

}  // namespace quorvalen

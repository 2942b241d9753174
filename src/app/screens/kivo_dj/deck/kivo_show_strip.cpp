/*
 * Lays out and drives a compact strip with one block per deck and a crossfader. State flows in
 * through listeners on the controller's two decks and its mixer, each renewing just its own part;
 * commands flow back from the buttons and the fader as calls on the controller. Each deck block
 * derives its layout from its width, and its letter size too, so a resize both places and
 * refreshes it. The strip keeps a reference to the controller, which must outlive it.
 */
#include "screens/kivo_dj/deck/kivo_show_strip.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <algorithm>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/kivo_dj/state/kivo_controller.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_fader.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "screens/kivo_dj/widgets/kivo_transport.h"
#include "theme/app_typography.h"
#include "utils/minutes_and_seconds.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

const QColor kShowPanelFill = QColor::fromRgba(0xFF111114);
const QColor kPanelEdge = QColor::fromRgba(0xFF3D3D3D);
const QColor kShowLight = QColor::fromRgba(0xFFDEDEDE);
const QColor kLit = QColor::fromRgba(0xFF00FF88);

void paintPanel(QWidget* widget) {
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kPanelEdge, 1));
    p.setBrush(kShowPanelFill);
    // Inset by half a pixel so the 1 px outline falls on whole pixels inside the widget.
    p.drawRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

QLabel* deckLetter(DeckId deck) {
    auto* label = new QLabel(deckName(deck).toUpper());
    applyTextStyle(label, KivoTextStyles::heavy18(KivoPalette::deck(deck)));
    return label;
}

// Adapts a task with a result to one without, for use with detach(). The outcome is dropped; the
// task is taken by value so that it lives in this coroutine until it is done.
QCoro::Task<void> awaitOutcome(QCoro::Task<SoundGateOutcome> task) { co_await std::move(task); }

}  // namespace

// An em dash stands for an unknown time; otherwise a minus sign leads the time. The block's
// refresh() relies on that sign being exactly one character when it cuts it off.
QString kivoRemainingText(std::optional<std::chrono::microseconds> remaining) {
    if (!remaining) return QString(QChar(0x2014));
    return QString(QChar(0x2212)) + minutesAndSeconds(*remaining);
}

// A box with the strip's panel look.
class KivoShowStrip::Panel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { paintPanel(this); }
};

// One centred line of painted text; it says only its accessible name.
class KivoShowStrip::DeckBlock::Text : public QWidget {
public:
    using QWidget::QWidget;
    void set(const QString& text, const QFont& font, const QColor& colour) {
        // Decks may report changes that leave the text as it was; only a real difference causes a
        // repaint.
        if (text == text_ && font == font_ && colour == colour_) return;
        text_ = text, font_ = font, colour_ = colour;
        update();
    }
    const QString& text() const { return text_; }
    const QFont& textFont() const { return font_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font_);
        p.setPen(colour_);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text_);
    }

private:
    QString text_;
    QFont font_;
    QColor colour_;
};

KivoShowStrip::KivoShowStrip(KivoController& controller, bool upright, QWidget* parent)
    : QWidget(parent), controller_(controller), upright_(upright) {
    setFixedHeight(heightFor(upright));
    for (DeckId deck : kBothDecks) blocks_[deckIndex(deck)] = new DeckBlock(controller, deck, this);
    crossfader_ = new Panel(this);
    crossfader_->setObjectName(QStringLiteral("kivoShowStripCrossfader"));
    // Made without a parent; adding it to the layout of the crossfader box below gives it one, as
    // with the letters.
    fader_ = new KivoFader(controller_.mixer.value().crossfader, [this](double v) { controller_.setCrossfader(v); },
                           QString(), Qt::Horizontal, kShowLight, std::nullopt);
    fader_->setObjectName(QStringLiteral("kivoDjCrossfader"));
    if (upright_) {
        auto* row = new QHBoxLayout(crossfader_);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(10);
        row->addWidget(deckLetter(DeckId::a));
        row->addWidget(fader_, 1);
        row->addWidget(deckLetter(DeckId::b));
    } else {
        auto* column = new QVBoxLayout(crossfader_);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(0);
        auto* letters = new QHBoxLayout;
        letters->addWidget(deckLetter(DeckId::a));
        letters->addStretch(1);
        letters->addWidget(deckLetter(DeckId::b));
        column->addLayout(letters);
        column->addWidget(fader_, 1);
    }
    // The order deck A, deck B, mixer matters: the destructor removes the listeners by these
    // positions.
    listeners_ << controller_.deckA.addListener([this] { blocks_[0]->refresh(); })
               << controller_.deckB.addListener([this] { blocks_[1]->refresh(); })
               << controller_.mixer.addListener([this] { fader_->setValue(controller_.mixer.value().crossfader); });
    refresh();
}

// The callbacks capture this strip, so leaving them registered would let the controller call into
// a destroyed widget.
KivoShowStrip::~KivoShowStrip() {
    controller_.deckA.removeListener(listeners_[0]);
    controller_.deckB.removeListener(listeners_[1]);
    controller_.mixer.removeListener(listeners_[2]);
}

// Scales from 340 at a strip width of 1256, with a floor of 232. A width of 1000 gives 340 * 976 /
// 1232 = 269 in whole numbers; a width of 800 would give 214 and is raised to 232.
int KivoShowStrip::crossfaderWidth(int width) { return std::max(232, 340 * (width - 24) / 1232); }

KivoShowStrip::DeckBlock* KivoShowStrip::block(DeckId deck) const { return blocks_[deckIndex(deck)]; }

void KivoShowStrip::refresh() {
    fader_->setAccessibleName(pickFor(this, "Crossfader: from deck A to deck B", "Crossfader: del deck A al deck B",
                                      "Crossfader: do deck A ao deck B"));
    fader_->setValue(controller_.mixer.value().crossfader);
    for (DeckBlock* block : blocks_) block->refresh();
}

// The wording is looked up through the widget, so both a language change and a move to another
// parent can alter it.
void KivoShowStrip::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) refresh();
}

void KivoShowStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// Upright, the decks share a row 112 high with the crossfader 88 high beneath; otherwise the
// crossfader sits between them. Deck B is placed from the right edge, so a pixel lost in the
// halving widens a gap instead of leaving the strip short of its edge.
void KivoShowStrip::place() {
    const int w = width();
    if (upright_) {
        const int deck = (w - kGap) / 2;
        blocks_[0]->setGeometry(0, 0, deck, 112);
        blocks_[1]->setGeometry(w - deck, 0, deck, 112);
        crossfader_->setGeometry(0, 112 + kGap, w, 88);
        return;
    }
    const int c = crossfaderWidth(w);
    const int deck = (w - 2 * kGap - c) / 2;
    blocks_[0]->setGeometry(0, 0, deck, height());
    crossfader_->setGeometry(deck + kGap, 0, c, height());
    blocks_[1]->setGeometry(w - deck, 0, deck, height());
}

// Shares out r, what remains after padding, time and gaps. As r shrinks, play gives way first down
// to 150, then the letter from 44 to 28, then CUE from 100 to 69, and at last play again. For r =
// 270 the letter gets 28, CUE 92 and play 150. At r = 201 play still has 104; at 200 it has 103,
// and the block changes to two lines.
KivoShowStrip::DeckBlock::Fit KivoShowStrip::DeckBlock::fitFor(int width) {
    const int r = width - 2 * kPadding - kTime - 3 * kGap;
    Fit fit;
    fit.letter = std::clamp(r - 250, 28, 44);
    fit.cue = std::clamp(r - fit.letter - 150, 69, 100);
    fit.play = r - fit.letter - fit.cue;
    if (fit.play < 104) return Fit{false, 28, 69, 0};
    return fit;
}

KivoShowStrip::DeckBlock::DeckBlock(KivoController& controller, DeckId deck, QWidget* parent)
    : QWidget(parent), controller_(controller), deck_(deck), letter_(new Text(this)), time_(new Text(this)) {
    setObjectName(QStringLiteral("kivoShowStrip-") + deckName(deck));
    time_->setObjectName(QStringLiteral("kivoShowStripTime-") + deckName(deck));
    auto* cueText = new QLabel(QStringLiteral("CUE"));
    applyTextStyle(cueText, KivoTextStyles::heavy18(kShowLight));
    KivoPressable::Options cue;
    cue.key = KivoTransport::cueKey(deck);
    cue.fill = QColor::fromRgba(0xFF242428);
    // Press and release are separate commands, so the controller learns how long CUE is held. A
    // tap callback alone could not tell it that.
    cue.onPress = [this] { detach(awaitOutcome(controller_.cueDown(deck_)), "kivo_show_strip"); };
    cue.onRelease = [this] { controller_.cueUp(deck_); };
    cue_ = new KivoPressable(cue, cueText, this);
    playIcon_ = new LineIcon(LineIconKind::play, 44);
    KivoPressable::Options play;
    play.key = KivoTransport::playKey(deck);
    play.onTap = [this] {
        // Uses the flag stored by the last refresh(), so the tap acts on the state the icon shows.
        if (playing_) controller_.pause(deck_);
        else detach(awaitOutcome(controller_.play(deck_)), "kivo_show_strip");
    };
    play_ = new KivoPressable(play, playIcon_, this);
    refresh();
}

// Derives everything shown from the deck's current view. It is safe to repeat, and it must run
// after a width change as well as after a deck change.
void KivoShowStrip::DeckBlock::refresh() {
    const KivoDeckView& view = controller_.deck(deck_).value();
    const QString letter = deckName(deck_).toUpper();
    playing_ = view.state == DeckState::playing;

    QFont letterFont = KivoTextStyles::heavy32().font(font());
    // Half the letter's column: 22 px at the full 44, 14 px at the narrow 28.
    letterFont.setPixelSize(std::max(1, fit().letter / 2));
    letter_->set(letter, letterFont, KivoPalette::deck(deck_));

    TextStyle timeStyle = KivoTextStyles::heavy26(kShowLight);
    timeStyle.size = 28;
    timeStyle.family = AppTypography::tabularFamily();
    time_->set(kivoRemainingText(view.remaining), timeStyle.font(font()), kShowLight);
    if (view.remaining) {
        // Drops the leading minus sign, so the accessible name carries the plain time.
        const QString shown = kivoRemainingText(view.remaining).mid(1);
        time_->setAccessibleName(pickFor(this, "Deck %1 time remaining: %2", "Tiempo restante del deck %1: %2",
                                         "Tempo restante do deck %1: %2")
                                     .arg(letter, shown));
    } else {
        // The dash shown without a time gets no name; clearing it removes the one from an earlier
        // track.
        time_->setAccessibleName(QString());
    }

    // The fill is passed back unchanged; the border alone marks the cue point.
    cue_->setColours(cue_->fill(), QColor::fromRgba(view.atCuePoint ? 0xFFDEDEDE : 0xFF3D3D3D));
    cue_->setPressableEnabled(view.hasTrack);
    cue_->setAccessibleName(view.atCuePoint ? pickFor(this, "Deck %1 cue: at the cue point", "Cue del deck %1: en el punto",
                                                      "Cue do deck %1: no ponto")
                                                  .arg(letter)
                                            : pickFor(this, "Deck %1 cue", "Cue del deck %1", "Cue do deck %1").arg(letter));

    playIcon_->setKind(playing_ ? LineIconKind::pause : LineIconKind::play);
    playIcon_->setColor(playing_ ? QColor::fromRgba(0xFF0A0A0C) : kShowLight);
    play_->setColours(playing_ ? kLit : QColor::fromRgba(0xFF1A1A1E), playing_ ? kLit : kPanelEdge);
    // Stricter than CUE, which needs only a track: play also needs the deck to be playable.
    play_->setPressableEnabled(view.hasTrack && view.playable);
    play_->setAccessibleName((playing_ ? pickFor(this, "Play and pause %1: playing", "Reproducir y pausar %1: reproduciendo",
                                                 "Tocar e pausar %1: tocando")
                                       : pickFor(this, "Play and pause %1: paused", "Reproducir y pausar %1: en pausa",
                                                 "Tocar e pausar %1: pausado"))
                                 .arg(letter));
}

QWidget* KivoShowStrip::crossfaderBlock() const { return crossfader_; }
QWidget* KivoShowStrip::DeckBlock::time() const { return time_; }
QWidget* KivoShowStrip::DeckBlock::letter() const { return letter_; }
QString KivoShowStrip::DeckBlock::timeText() const { return time_->text(); }
QFont KivoShowStrip::DeckBlock::letterFont() const { return letter_->textFont(); }

void KivoShowStrip::DeckBlock::paintEvent(QPaintEvent*) { paintPanel(this); }

void KivoShowStrip::DeckBlock::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
    // The letter's font size follows the width, so new geometry alone is not enough.
    refresh();
}

void KivoShowStrip::DeckBlock::place() {
    const QRect inner = rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const Fit f = fit();
    const bool b = deck_ == DeckId::b;
    if (f.oneLine) {
        // Deck A: letter, time, CUE, play; deck B: CUE, play, time, letter.
        QList<std::pair<QWidget*, int>> items = {{letter_, f.letter}, {time_, kTime}, {cue_, f.cue}, {play_, f.play}};
        // Mirrors the outer parts so that each letter is at the outer edge, but CUE stays left of
        // play on both decks.
        if (b) items = {{cue_, f.cue}, {play_, f.play}, {time_, kTime}, {letter_, f.letter}};
        int x = inner.left();
        for (const auto& [widget, w] : items) {
            widget->setGeometry(x, inner.top(), w, inner.height());
            x += w + kGap;
        }
        return;
    }
    const int line = 36;
    const QRect first(inner.left(), inner.top(), inner.width(), line);
    // QRect::right() is the last pixel inside, one less than the edge, hence the + 1 here and
    // after bottom() below.
    const int letterX = b ? first.right() + 1 - 28 : first.left();
    letter_->setGeometry(letterX, first.top(), 28, line);
    time_->setGeometry(b ? first.left() : first.left() + 28, first.top(), first.width() - 28, line);
    // The buttons start 36 + 4 = 40 below the inner top and take the rest; an inner height of 88
    // leaves them 48. The 28 and 69 used here match the values fitFor() returns for two lines, and
    // play fills the remaining width in place of its 0.
    const int top = first.bottom() + 1 + 4;
    const int rest = inner.bottom() + 1 - top;
    cue_->setGeometry(inner.left(), top, 69, rest);
    play_->setGeometry(inner.left() + 69 + kGap, top, inner.width() - 69 - kGap, rest);
}

}  // namespace quorvalen

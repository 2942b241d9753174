/*
 * Draws and wires a deck's three buttons from one Inputs value. The constructor builds the buttons
 * once and connects them to callbacks looked up in inputs_ at the moment of use; after that,
 * setInputs() replaces the value and rebuild() derives colours, enabled state, icons and spoken
 * names from it. rebuild() ends in place(), which divides the width. A resize needs only place(),
 * unless it crosses the tall threshold, where text size and icon size change too.
 */
#include "screens/kivo_dj/widgets/kivo_transport.h"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_output_names.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

constexpr qreal kBorderWidth = 1.5;
// Used instead of the general ready fill, for CUE only.
const QColor kCueReadyFill = QColor::fromRgba(0xFF242428);
const QColor kCueAtPointBorder = QColor::fromRgba(0xFFDEDEDE);
const QColor kSyncIconReady = QColor::fromRgba(0xFF999999);

// CUE is never lit; being at the cue point shows in its border alone.
KivoTransport::Look cueLook(const KivoTransport::Inputs& in) {
    return in.canCue ? KivoTransport::Look::ready : KivoTransport::Look::off;
}

// Disabled wins over on: switchLook(false, true) is off, so a deck that cannot play shows no
// accent even while playing is set.
KivoTransport::Look switchLook(bool enabled, bool on) {
    if (!enabled) return KivoTransport::Look::off;
    return on ? KivoTransport::Look::lit : KivoTransport::Look::ready;
}

KivoPressable* transportButton(const QString& key, QWidget* child, QWidget* parent) {
    KivoPressable::Options options;
    options.key = key;
    options.borderWidth = kBorderWidth;
    return new KivoPressable(options, child, parent);
}

}  // namespace

// The sync icon over the word, scaled down as a whole when the button is too small for them.
class KivoTransport::SyncFace : public QWidget {
public:
    using QWidget::QWidget;

    void setLook(int iconSize, const QColor& iconColour, const QColor& textColour) {
        iconSize_ = iconSize;
        iconColour_ = iconColour;
        textColour_ = textColour;
        updateGeometry();
        update();
    }
    // The natural size, before any scaling: a 24 pixel icon over text 16 high gives 24 + 2 + 16 =
    // 42. paintEvent() lays out in these units.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return QSize(std::max(iconSize_, metrics.horizontalAdvance(word())), iconSize_ + 2 + metrics.height());
    }
    // Zero lets a layout shrink the face below its natural size; paintEvent() then scales it to
    // fit.
    QSize minimumSizeHint() const override { return QSize(0, 0); }
    QColor iconColour() const { return iconColour_; }
    int iconSize() const { return iconSize_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QSize natural = sizeHint();
        // Capped at 1, so the face shrinks but never grows. A natural 40 x 42 in a space of 40 x
        // 21 gets scale 0.5.
        const qreal scale = std::min({1.0, qreal(width()) / natural.width(), qreal(height()) / natural.height()});
        // The offset is in widget pixels, so it is applied before the scale. In that example the
        // drawing is 20 wide and starts at x = 10.
        painter.translate((width() - natural.width() * scale) / 2, (height() - natural.height() * scale) / 2);
        painter.scale(scale, scale);
        paintLineIcon(painter, LineIconKind::sync, QRectF((natural.width() - iconSize_) / 2.0, 0, iconSize_, iconSize_),
                      iconColour_);
        painter.setFont(font());
        painter.setPen(textColour_);
        painter.drawText(QRectF(0, iconSize_ + 2, natural.width(), natural.height() - iconSize_ - 2), Qt::AlignCenter,
                         word());
    }

private:
    static QString word() { return QStringLiteral("SYNC"); }
    int iconSize_ = 24;
    QColor iconColour_;
    QColor textColour_;
};

// Only the lit look uses the accent, for both border and fill under near-black text; the other two
// ignore it, so callers without an accent may pass an invalid colour.
KivoTransport::LookColours KivoTransport::colours(Look look, const QColor& accent) {
    switch (look) {
        case Look::lit: return {QColor::fromRgba(0xFF0A0A0C), accent, accent};
        case Look::ready: return {QColor::fromRgba(0xFFDEDEDE), QColor::fromRgba(0xFF3D3D3D), QColor::fromRgba(0xFF1A1A1E)};
        case Look::off: break;
    }
    return {QColor::fromRgba(0xFF616161), QColor::fromRgba(0xFF1F1F1F), QColor::fromRgba(0xFF111114)};
}

QString KivoTransport::playKey(DeckId deck) {
    return deck == DeckId::a ? QStringLiteral("kivoDjPlayA") : QStringLiteral("kivoDjPlayB");
}
QString KivoTransport::cueKey(DeckId deck) { return QStringLiteral("kivoDjCue-") + deckName(deck); }
QString KivoTransport::syncKey(DeckId deck) { return QStringLiteral("kivoDjSync-") + deckName(deck); }

// The argument has been moved from by the time the body runs, so the body reads inputs_ instead.
KivoTransport::KivoTransport(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    cueText_ = new QLabel(QStringLiteral("CUE"));
    cueText_->setAlignment(Qt::AlignCenter);
    playIcon_ = new LineIcon(LineIconKind::play, inputs_.playIconSize);
    syncFace_ = new SyncFace;
    syncFace_->setFont(KivoTextStyles::heavy13().font(syncFace_->font()));
    cue_ = transportButton(cueKey(inputs_.deck), cueText_, this);
    play_ = transportButton(playKey(inputs_.deck), playIcon_, this);
    sync_ = transportButton(syncKey(inputs_.deck), syncFace_, this);
    // The hold actions read the current inputs, so a press survives a rebuild.
    cue_->setHoldActions(
        [this] {
            // An empty std::function throws when called, so each callback is tested first and may
            // be left unset.
            if (inputs_.onCueDown) inputs_.onCueDown(inputs_.deck);
        },
        [this] {
            if (inputs_.onCueUp) inputs_.onCueUp(inputs_.deck);
        });
    play_->setOnTap([this] {
        if (inputs_.onPlay) inputs_.onPlay(inputs_.deck);
    });
    sync_->setOnTap([this] {
        if (inputs_.onSync) inputs_.onSync(inputs_.deck);
    });
    rebuild();
}

int KivoTransport::syncIconSize() const { return syncFace_->iconSize(); }

// Replaces the whole value: a field left out by the caller goes back to its default, callbacks
// included.
void KivoTransport::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    rebuild();
}

void KivoTransport::rebuild() {
    const Inputs& in = inputs_;
    const bool isTall = tall();
    const AppLocalizations& t = kivoTextsOf(this);
    const QString letter = deckName(in.deck).toUpper();
    // The keys contain the deck, so they are renewed in case the new inputs name another one.
    cue_->setObjectName(cueKey(in.deck));
    play_->setObjectName(playKey(in.deck));
    sync_->setObjectName(syncKey(in.deck));

    const Look cue = cueLook(in);
    const LookColours cueColours = colours(cue, QColor());
    // Ready at the cue point gives fill 242428 with border DEDEDE; ready elsewhere keeps that fill
    // with border 3D3D3D. When CUE is off, atCuePoint does not affect the colours.
    if (cue == Look::ready)
        cue_->setColours(kCueReadyFill, in.atCuePoint ? kCueAtPointBorder : cueColours.border);
    else
        cue_->setColours(cueColours.fill, cueColours.border);
    cue_->setPressableEnabled(in.canCue);
    applyTextStyle(cueText_, (isTall ? KivoTextStyles::heavy22() : KivoTextStyles::heavy16()).withColor(cueColours.text));
    cue_->setAccessibleName(in.atCuePoint ? t.pick(QStringLiteral("Deck %1 cue: at the cue point").arg(letter),
                                                   QStringLiteral("Cue del deck %1: en el punto").arg(letter),
                                                   QStringLiteral("Cue do deck %1: no ponto").arg(letter))
                                          : t.pick(QStringLiteral("Deck %1 cue").arg(letter),
                                                   QStringLiteral("Cue del deck %1").arg(letter),
                                                   QStringLiteral("Cue do deck %1").arg(letter)));

    // The colours put canPlay first, while the toggled state, the icon and the spoken name follow
    // playing alone.
    const LookColours playColours = colours(switchLook(in.canPlay, in.playing), playAccent());
    play_->setColours(playColours.fill, playColours.border);
    play_->setPressableEnabled(in.canPlay);
    play_->setToggled(in.playing);
    playIcon_->setKind(in.playing ? LineIconKind::pause : LineIconKind::play);
    playIcon_->setFixedSize(in.playIconSize, in.playIconSize);
    playIcon_->setColor(playColours.text);
    play_->setAccessibleName(in.playing ? t.pick(QStringLiteral("Play and pause %1: playing").arg(letter),
                                                 QStringLiteral("Reproducir y pausar %1: reproduciendo").arg(letter),
                                                 QStringLiteral("Tocar e pausar %1: tocando").arg(letter))
                                        : t.pick(QStringLiteral("Play and pause %1: paused").arg(letter),
                                                 QStringLiteral("Reproducir y pausar %1: en pausa").arg(letter),
                                                 QStringLiteral("Tocar e pausar %1: pausado").arg(letter)));

    const Look sync = switchLook(in.hasTrack, in.syncOn);
    const LookColours syncColours = colours(sync, syncAccent());
    sync_->setColours(syncColours.fill, syncColours.border);
    sync_->setPressableEnabled(in.hasTrack);
    sync_->setToggled(in.syncOn);
    // In the ready look the icon is greyer than the word; lit and off paint both in one colour.
    syncFace_->setLook(isTall ? 28 : 24, sync == Look::ready ? kSyncIconReady : syncColours.text, syncColours.text);
    sync_->setAccessibleName(in.syncOn ? t.pick(QStringLiteral("Deck %1 sync: on").arg(letter),
                                                QStringLiteral("Sync del deck %1: activado").arg(letter),
                                                QStringLiteral("Sync do deck %1: ligado").arg(letter))
                                       : t.pick(QStringLiteral("Deck %1 sync: off").arg(letter),
                                                QStringLiteral("Sync del deck %1: desactivado").arg(letter),
                                                QStringLiteral("Sync do deck %1: desligado").arg(letter)));
    place();
}

// The outer buttons take fixed shares rounded down and play takes the rest. For width 410 and gap
// 8: CUE is 114, SYNC 98 and play 410 - 114 - 98 - 16 = 182. Play then spans 122 to 304 and SYNC
// starts at 312.
void KivoTransport::place() {
    const int w = width();
    const int h = height();
    const qreal radius = tall() ? 16 : 14;
    const int cueWidth = int(std::floor(0.28 * w));
    const int syncWidth = int(std::floor(0.24 * w));
    // In a very narrow space the gaps can exceed what is left: width 20 gives 20 - 5 - 4 - 16 =
    // -5, taken as 0.
    const int playWidth = std::max(0, w - cueWidth - syncWidth - 2 * inputs_.gap);
    cue_->setGeometry(0, 0, cueWidth, h);
    play_->setGeometry(cueWidth + inputs_.gap, 0, playWidth, h);
    sync_->setGeometry(w - syncWidth, 0, syncWidth, h);
    for (KivoPressable* button : {cue_, play_, sync_}) button->setRadius(radius);
}

void KivoTransport::resizeEvent(QResizeEvent* event) {
    const bool wasTall = event->oldSize().height() >= kTallHeight;
    QWidget::resizeEvent(event);
    // Going from height 90 to 110 crosses kTallHeight and rebuilds; 110 to 130 only moves the
    // buttons. A negative old height is the invalid size of a first resize, when no earlier layout
    // can be relied on.
    if (wasTall != tall() || event->oldSize().height() < 0) rebuild();
    else place();
}

void KivoTransport::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    rebuild();  // the labels follow the language of the screen it now lives in
}

}  // namespace quorvalen

/*
 * Builds the row in one of two forms and keeps it current. If the slots supply a pages widget, it
 * fills the row and the later steps find no pads to work on. Otherwise the constructor creates the
 * pads, setView() matches their number to the view and repaints their looks, and place() computes
 * each geometry by hand, without a layout. The jingle pads and the view's jingles have to be equal
 * in number whenever refreshJingles() runs, so buildJinglePads() goes first.
 */
#include "screens/kivo_dj/widgets/kivo_bottom_row.h"

#include <QEvent>
#include <QVBoxLayout>
#include <cmath>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/kivo_dj/jingles/jingle_name.h"
#include "screens/kivo_dj/layout/kivo_panel_controller.h"
#include "screens/kivo_dj/layout/kivo_panel_host.h"
#include "screens/kivo_dj/modules/kivo_modular_slots.h"
#include "screens/kivo_dj/voice/live_voice.h"
#include "screens/kivo_dj/widgets/kivo_bottom_pad.h"

namespace quorvalen {

KivoBottomRow::KivoBottomRow(Inputs inputs, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), scheduler_(scheduler), liveVoice_(inputs_.liveVoice) {
    // A null result here means no pages, and the ordinary pads are built below.
    if (inputs_.moduleSlots) pages_ = inputs_.moduleSlots->buildPhoneBottomPages(this);
    if (pages_) {
        // The row owns the extra control but has no place for it beside pages. The pointer stays
        // set, so place() has to return on pages_ before it reads it.
        if (inputs_.extra) inputs_.extra->deleteLater();
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(pages_);
        return;
    }
    buildJinglePads();
    if (liveVoice_) {
        voicePad_ = new KivoBottomPad(
            scheduler_, QStringLiteral("kivoDjLiveVoiceButton"), iconSize(), {}, {},
            [this] {
                if (liveVoice_) liveVoice_->press();
            },
            [this] {
                if (liveVoice_) detach(liveVoice_->release(), "kivo_bottom_row");
            },
            this);
        // The pad's look follows LiveVoice's own signal rather than the press, so a failure or a
        // release from elsewhere shows too.
        connect(liveVoice_, &LiveVoice::changed, this, &KivoBottomRow::refreshVoice);
        refreshVoice();
    }
    if (inputs_.extra) inputs_.extra->setParent(this);
    KivoBottomPad::Look list;
    list.fill = QColor::fromRgba(0xFF1A1A1E);
    list.icon = LineIconKind::musicQueue;
    // Without a panel builder the button gets an empty callback in place of one that would do
    // nothing.
    listButton_ = new KivoBottomPad(scheduler_, QStringLiteral("kivoDjJingleListButton"), iconSize(), list,
                                    inputs_.jinglesPanel ? std::function<void()>([this] { openList(); }) : nullptr,
                                    {}, {}, this);
    // Comes after the list button exists, because this call also sets that button's spoken label.
    refreshJingles();
}

void KivoBottomRow::buildJinglePads() {
    // Adds or removes pads at the end only, so a pad's captured index stays equal to its place in
    // the view and the pads that remain keep their state. Going from 4 jingles to 6 adds pads 4
    // and 5. Surplus pads go through deleteLater(), which lets one of them finish its own callback
    // if that callback caused the new view.
    for (int i = int(jinglePads_.size()); i < int(inputs_.view.jingles.size()); ++i) {
        auto* pad = new KivoBottomPad(
            scheduler_, jingleKey(i), iconSize(), {}, [this, i] {
                if (inputs_.onJingle) inputs_.onJingle(i);
            },
            {}, {}, this);
        // Qt leaves a child hidden when it is added to a parent that is already visible.
        pad->show();
        jinglePads_.append(pad);
    }
    while (jinglePads_.size() > inputs_.view.jingles.size()) jinglePads_.takeLast()->deleteLater();
}

void KivoBottomRow::setView(const KivoBottomRowView& view) {
    if (view == inputs_.view) return;
    inputs_.view = view;
    if (pages_) return;
    // Read before the pads are rebuilt. Geometry depends on how many pads there are, not on what
    // they show.
    const bool sameCount = jinglePads_.size() == view.jingles.size();
    buildJinglePads();
    refreshJingles();
    if (!sameCount) place();
}

void KivoBottomRow::refreshJingles() {
    for (int i = 0; i < int(jinglePads_.size()); ++i) {
        const KivoJingleView& jingle = inputs_.view.jingles[i];
        KivoBottomPad::Look look;
        look.fill = jingle.colour;
        look.icon = jingle.playing ? LineIconKind::stop : jingle.icon;
        look.label = jingleName(this, jingle.name);
        look.highlighted = jingle.playing;
        if (jingle.playing) look.countdownSeconds = jingle.durationSeconds.value_or(0);
        jinglePads_[i]->setLook(look);
    }
    if (listButton_) {
        // Starts from the current look so that the fill and icon set in the constructor survive.
        KivoBottomPad::Look list = listButton_->look();
        list.semanticsLabel = pickFor(this, "Jingle list and volume", "Lista y volumen de los jingles",
                                      "Lista e volume das vinhetas");
        listButton_->setLook(list);
    }
}

void KivoBottomRow::refreshVoice() {
    // liveVoice_ is a QPointer and turns null if the object is destroyed; the pad then keeps its
    // last look.
    if (!voicePad_ || !liveVoice_) return;
    const bool pressed = liveVoice_->pressed();
    const bool failed = liveVoice_->failure() != LiveVoiceFailure::none;
    KivoBottomPad::Look look;
    look.fill = QColor::fromRgba(pressed ? 0xFFFF4444 : 0xFF242428);
    look.highlighted = pressed;
    look.icon = failed ? LineIconKind::microphoneOff : LineIconKind::microphone;
    // Failure outranks pressed for the icon and text, while the fill follows pressed alone. A pad
    // held without a microphone is thus red and reads "No mic".
    look.label = failed    ? pickFor(this, "No mic", "Sin mic", "Sem mic")
                 : pressed ? pickFor(this, "Talking", "Hablando", "Falando")
                           : pickFor(this, "Talk", "Hablar", "Falar");
    look.semanticsLabel = pickFor(this, "Hold to talk live over the music; the music ducks while you hold",
                                  "Mantén para hablar en vivo sobre la música; la música baja mientras mantienes",
                                  "Segurar para falar ao vivo por cima da música; a música abaixa enquanto você segura");
    voicePad_->setLook(look);
}

void KivoBottomRow::openList() {
    if (!inputs_.jinglesPanel) return;
    KivoPanelController& panels = KivoPanelHost::of(this);
    // The builder may return null, and then no panel opens.
    if (QWidget* panel = inputs_.jinglesPanel(listButton_->mapToGlobal(QPoint(0, 0)))) panels.showLarge(panel);
}

void KivoBottomRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void KivoBottomRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The texts are picked through this widget, so they are picked again when its language or its
    // parent changes.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) {
        refreshJingles();
        refreshVoice();
    }
}

// Shares the width left of the list button by weight. At 800 wide on a tablet, with three jingle
// pads and the voice pad, inner is 780 wide and room is 780 - 72 - 4 * 8 = 676, so each item gets
// 169. The items start at 10, 187, 364 and 541, and the list button at 718.
void KivoBottomRow::place() {
    if (pages_) return;
    const bool narrow = width() < kNarrow;
    const int padding = phone() ? 0 : 10;
    const int listWidth = phone() ? 64 : 72;
    struct Item {
        QWidget* widget;
        int share;
    };
    QList<Item> items;
    // In a narrow row the extra control weighs 11, as much as one jingle pad and the voice pad
    // together.
    for (KivoBottomPad* pad : jinglePads_) items.append({pad, narrow ? 6 : 1});
    if (voicePad_) items.append({voicePad_, narrow ? 5 : 1});
    if (inputs_.extra) items.append({inputs_.extra, narrow ? 11 : 2});
    int shares = 0;
    for (const Item& item : items) shares += item.share;
    const QRect inner = rect().adjusted(padding, padding, -padding, -padding);
    // Every item is followed by a gap: the last by the one before the list button.
    const double room = std::max(0, inner.width() - listWidth - kGap * int(items.size()));
    // The position is carried as a double and only the edges are rounded, so rounding errors do
    // not add up along the row.
    double left = inner.left();
    for (const Item& item : items) {
        const double right = left + (shares > 0 ? room * item.share / shares : 0);
        item.widget->setGeometry(QRect(int(std::lround(left)), inner.top(), int(std::lround(right) - std::lround(left)),
                                       inner.height()));
        left = right + kGap;
    }
    // QRect::right() is left + width - 1, hence the + 1.
    listButton_->setGeometry(inner.right() + 1 - listWidth, inner.top(), listWidth, inner.height());
}

}  // namespace quorvalen

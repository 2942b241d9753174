/*
 * Builds the body of the desk as one column: wave strip, module slots, the two decks with the
 * mixer between or below them, and the bottom row. The constructor creates the parts once and then
 * follows the controller's values, so later changes are pushed into existing widgets, and just the
 * bottom row is ever replaced. No layout manages the column; place() computes the geometry on
 * every resize. Parts may be wrapped by a gate, so the members point at the inner widget and
 * outerOf() finds the one to move.
 */
#include "screens/kivo_dj/kivo_desk_body.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>
#include <QtMath>

#include "core/async/detach.h"
#include "screens/kivo_dj/deck/kivo_wave_strip.h"
#include "screens/kivo_dj/modules/kivo_modular_slots.h"
#include "screens/kivo_dj/state/kivo_controller.h"
#include "screens/kivo_dj/state/kivo_layout_state.h"
#include "screens/kivo_dj/widgets/kivo_center_mixer.h"

namespace quorvalen {

namespace {

constexpr double kPhoneSpan = 6.4;
constexpr double kSpan = 11;
constexpr int kEffectsSpace = 12;

// Drops the outcome, turning the cue task into the void task handed to detach(). Taking the task
// by value keeps it alive in this coroutine's frame until it finishes.
QCoro::Task<void> awaitOutcome(QCoro::Task<SoundGateOutcome> task) { co_await std::move(task); }

// Holds one child over its whole area.
QWidget* boxAround(QWidget* child, QWidget* box) {
    // The layout is installed even without a child: place() asks it whether a slot is empty, and
    // refreshMiddle() adds the mixer to it later.
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
    return box;
}

}  // namespace

QString KivoDeskBody::slotKey(KivoModuleSlot slot) { return QStringLiteral("kivoDjSlot-") + kivoModuleSlotName(slot); }

// The phone form wins over the arrangement. Otherwise either modules on screen or an upright
// arrangement is enough for the compact panel, so an upright desk without modules is still
// compact.
KivoDeckPanelForm KivoDeskBody::panelFormOf(KivoStageForm form, const KivoArrangementChoice& choice) {
    if (form == KivoStageForm::phone) return KivoDeckPanelForm::phone;
    if (choice.modulesOnScreen != KivoModulesOnScreen::none || choice.arrangement == KivoArrangement::upright)
        return KivoDeckPanelForm::compact;
    return KivoDeckPanelForm::big;
}

// Needs a controller and a scheduler in the inputs, as both are dereferenced without a check.
// Nothing is positioned here; that waits for the first resize event.
KivoDeskBody::KivoDeskBody(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    KivoController& controller = *inputs_.controller;

    // Top to bottom, so that the tab order follows the column.
    KivoWaveStrip::Inputs wave;
    wave.wrapLane = inputs_.scratchLane;
    wave.view = controller.waves.value();
    wave.positions = &controller.wavePositions;
    wave.span = phone() ? kPhoneSpan : kSpan;
    wave.laneGap = phone() ? 4 : 8;
    waves_ = new KivoWaveStrip(std::move(wave), this);
    waves_->setObjectName(wavesKey());
    gated(waves_);

    // These early metrics serve to tell which slot regions have a height and so get content;
    // place() computes them afresh for the real size.
    metrics_ = KivoDeskBodyMetrics::of(inputs_.choice, inputs_.footprint, size());
    slotBox(KivoModuleSlot::aboveDeckA, metrics_.deckRegion);
    if (!upright()) slotBox(KivoModuleSlot::aboveMiddle, metrics_.middleRegion);
    slotBox(KivoModuleSlot::aboveDeckB, metrics_.deckRegion);

    decks_ = new QWidget(this);
    decks_->setObjectName(decksKey());
    deckA_ = new KivoDeckPanel(panelInputs(DeckId::a), decks_);
    // Upright, the middle is a row of its own directly in the body and gets its own gate below.
    // Otherwise it sits inside the decks row and is covered by that row's gate.
    middle_ = new QWidget(upright() ? static_cast<QWidget*>(this) : decks_);
    middle_->setObjectName(middleKey());
    boxAround(nullptr, middle_);
    deckB_ = new KivoDeckPanel(panelInputs(DeckId::b), decks_);
    gated(decks_);
    if (upright()) {
        slotBox(KivoModuleSlot::aboveMiddle, metrics_.middleRegion);
        gated(middle_);
    }
    slotBox(KivoModuleSlot::besideVinhetas, metrics_.effectsRegion);
    refreshMiddle();
    buildBottomRow();

    // A deck change refreshes its own panel, but rebuilds the bottom row just when "both decks
    // hold a track" flips. With A loaded, the first track on B rebuilds it; replacing that track
    // with another does not.
    listeners_.follow(controller.deckA, [this] {
        deckA_->setInputs(panelInputs(DeckId::a));
        if (bothHoldTracks() != passageShown_) buildBottomRow();
    });
    listeners_.follow(controller.deckB, [this] {
        deckB_->setInputs(panelInputs(DeckId::b));
        if (bothHoldTracks() != passageShown_) buildBottomRow();
    });
    listeners_.follow(controller.waves, [this] {
        waves_->setView(inputs_.controller->waves.value());
        deckA_->setInputs(panelInputs(DeckId::a));
        deckB_->setInputs(panelInputs(DeckId::b));
    });
    listeners_.follow(controller.mixer, [this] { refreshMiddle(); });
    listeners_.follow(controller.meterZones, [this] { refreshMiddle(); });
    // Reads bottomRow_ at the time of the change, so the view reaches the current row even after a
    // rebuild.
    listeners_.follow(controller.bottomRow, [this] { bottomRow_->setView(inputs_.controller->bottomRow.value()); });
}

KivoDeskBody::~KivoDeskBody() = default;

bool KivoDeskBody::upright() const { return inputs_.choice.arrangement == KivoArrangement::upright; }

bool KivoDeskBody::phone() const { return inputs_.form == KivoStageForm::phone; }

// Returns the part itself, not its wrapper, so callers can keep a typed pointer. Without a gate
// the part stays where it was created.
QWidget* KivoDeskBody::gated(QWidget* part) {
    if (!inputs_.gate) return part;
    QWidget* outer = inputs_.gate(part);
    outer->setParent(this);
    // Inside the gate before the gate was inside the body, the part may have read another language.
    QEvent languageChange(QEvent::LanguageChange);
    QCoreApplication::sendEvent(part, &languageChange);
    return part;
}

// Climbs to the ancestor that is a direct child of the body, which is the widget to position, show
// or delete. For a part that no gate wraps, that is the part itself.
QWidget* KivoDeskBody::outerOf(QWidget* part) {
    QWidget* outer = part;
    while (outer->parentWidget() && !qobject_cast<KivoDeskBody*>(outer->parentWidget())) outer = outer->parentWidget();
    return outer;
}

// A region without height still gets an empty, registered box, because place() looks up each slot
// it positions and uses the box without a null check.
QWidget* KivoDeskBody::slotBox(KivoModuleSlot slot, double regionHeight) {
    // Built inside the body, so that the modules find their language.
    auto* box = new QWidget(this);
    box->setObjectName(slotKey(slot));
    QWidget* content = regionHeight > 0 && inputs_.moduleSlots ? inputs_.moduleSlots->buildSlot(box, slot) : nullptr;
    boxAround(content, box);
    slotBoxes_[slot] = box;
    return gated(box);
}

// Chosen modules go to the bottom row just when the desk doesn't show them in its own regions: on
// the phone, or with modules on screen set to none.
const KivoModularSlots* KivoDeskBody::modulePages() const {
    const bool chosen = inputs_.layout && !inputs_.layout->modules().isEmpty();
    if (!chosen) return nullptr;
    if (phone() || inputs_.choice.modulesOnScreen == KivoModulesOnScreen::none) return inputs_.moduleSlots;
    return nullptr;
}

bool KivoDeskBody::bothHoldTracks() const {
    return inputs_.controller->deckA.value().hasTrack && inputs_.controller->deckB.value().hasTrack;
}

// Collects the complete inputs from the controller's current values, so a refresh replaces
// everything at once. The callbacks hold the bare controller pointer, which must outlive the
// panels.
KivoDeckPanel::Inputs KivoDeskBody::panelInputs(DeckId deck) const {
    KivoController* controller = inputs_.controller;
    KivoDeckPanel::Inputs panel;
    panel.deck = deck;
    panel.form = panelFormOf(inputs_.form, inputs_.choice);
    panel.sizing = KivoDeckPanelSizing::desk();
    panel.view = controller->deck(deck).value();
    panel.wave = deck == DeckId::a ? controller->waves.value().deckA : controller->waves.value().deckB;
    panel.positions = &controller->wavePositions;
    panel.layout = inputs_.layout;
    panel.scheduler = inputs_.scheduler;
    panel.onPlay = inputs_.togglePlay;
    panel.onCueDown = [controller](DeckId id) { detach(awaitOutcome(controller->cueDown(id)), "kivo_desk_body"); };
    panel.onCueUp = [controller](DeckId id) { controller->cueUp(id); };
    panel.onSync = [controller](DeckId id) { controller->sync(id); };
    panel.onTrack = inputs_.openTrack ? inputs_.openTrack : inputs_.openMusic;
    panel.onSettings = inputs_.openDeckSheet;
    panel.wrapOverview = inputs_.overviewTouch;
    return panel;
}

void KivoDeskBody::refreshMiddle() {
    const std::optional<KivoMeterZones>& zones = inputs_.controller->meterZones.value();
    // The mixer can't be built before the meter zones are known. Whichever of the mixer or zone
    // changes comes later creates it, and subsequent calls only update it.
    if (!zones) return;
    const KivoMixerView& view = inputs_.controller->mixer.value();
    if (mixer_) {
        mixer_->setView(view, zones->yellow, zones->red);
        return;
    }
    KivoController* controller = inputs_.controller;
    mixer_ = new KivoCenterMixer(view, zones->yellow, zones->red,
                                 {[controller](double v) { controller->setVolume(DeckId::a, v); },
                                  [controller](double v) { controller->setVolume(DeckId::b, v); },
                                  [controller](double v) { controller->setCrossfader(v); }},
                                 middle_);
    middle_->layout()->addWidget(mixer_);
}

void KivoDeskBody::buildBottomRow() {
    // Taken before bottomRow_ is overwritten; null on the first build, which then skips the swap
    // below.
    QWidget* old = bottomRow_ ? outerOf(bottomRow_) : nullptr;
    passageShown_ = bothHoldTracks();
    passage_ = passageShown_ && inputs_.passage ? inputs_.passage(this) : nullptr;
    KivoBottomRow::Inputs row;
    row.view = inputs_.controller->bottomRow.value();
    row.stageForm = inputs_.form;
    row.onJingle = inputs_.triggerJingle;
    row.jinglesPanel = inputs_.jinglesScreen;
    row.extra = passage_;
    row.moduleSlots = modulePages();
    row.liveVoice = inputs_.liveVoice;
    bottomRow_ = new KivoBottomRow(std::move(row), *inputs_.scheduler, this);
    bottomRow_->setObjectName(bottomRowKey());
    QWidget* outer = outerOf(gated(bottomRow_));
    if (old) {
        // The old row may be the sender of the change.
        old->hide();
        old->deleteLater();
        place();
        // Qt doesn't show a child added to an already visible parent by itself.
        outer->show();
    }
}

// Stacks the parts from top to bottom; the wave strip takes the height the others leave. With
// height 600, gap 10, a modules row of 50, decks of 300 and a bottom row of 80, fixed is 450 and
// the strip gets 140. The decks then start at 210 and the bottom row at 520, ending at 600.
void KivoDeskBody::place() {
    metrics_ = KivoDeskBodyMetrics::of(inputs_.choice, inputs_.footprint, size());
    const KivoDeskBodyMetrics& m = metrics_;
    const double gap = inputs_.gap;
    const double w = width();
    const auto put = [](QWidget* part, double x, double y, double width, double height) {
        outerOf(part)->setGeometry(qRound(x), qRound(y), qRound(std::max(0.0, width)), qRound(std::max(0.0, height)));
    };
    // A slot without content is a box of size zero in its place.
    const auto slotAt = [&](KivoModuleSlot slot, double x, double y, double width, double height) {
        QWidget* box = slotBoxes_[slot];
        const bool empty = height <= 0 || box->layout()->isEmpty();
        put(box, x, y, empty ? 0 : width, empty ? 0 : height);
    };

    // The height every part but the wave strip takes, each non-empty region with its gap.
    const double modulesRow = upright() ? m.deckRegion : m.modulesRow;
    double fixed = modulesRow + (modulesRow > 0 ? gap : 0) + m.decksRow + gap + m.bottomRow;
    if (upright()) {
        fixed += gap + m.middle;
        for (double region : {m.middleRegion, m.effectsRegion})
            if (region > 0) fixed += region + gap;
    }
    // When the space is too short the strip shrinks to zero, and the parts below keep their
    // heights and run past the bottom edge.
    const double waveHeight = std::max(0.0, height() - fixed - gap);
    double y = 0;
    put(waves_, 0, y, w, waveHeight);
    y += waveHeight + gap;

    const double spacing = upright() ? 12 : rowSpacing();
    const double deckBx = w - m.deckColumn;
    slotAt(KivoModuleSlot::aboveDeckA, 0, y, m.deckColumn, m.deckRegion);
    if (!upright()) slotAt(KivoModuleSlot::aboveMiddle, m.deckColumn + spacing, y, m.middleColumn, m.middleRegion);
    slotAt(KivoModuleSlot::aboveDeckB, deckBx, y, m.deckColumn, m.deckRegion);
    y += modulesRow + (modulesRow > 0 ? gap : 0);

    put(decks_, 0, y, w, m.decksRow);
    // Coordinates are now relative to the decks row. It starts at x 0, so the same x values line
    // up with the slots above.
    deckA_->setGeometry(0, 0, qRound(m.deckColumn), qRound(m.decksRow));
    if (!upright()) middle_->setGeometry(qRound(m.deckColumn + spacing), 0, qRound(m.middleColumn), qRound(m.decksRow));
    deckB_->setGeometry(qRound(deckBx), 0, qRound(m.deckColumn), qRound(m.decksRow));
    y += m.decksRow + gap;

    if (upright()) {
        slotAt(KivoModuleSlot::aboveMiddle, 0, y, w, m.middleRegion);
        if (m.middleRegion > 0) y += m.middleRegion + gap;
        put(middle_, 0, y, w, m.middle);
        y += m.middle + gap;
        slotAt(KivoModuleSlot::besideVinhetas, 0, y, w, m.effectsRegion);
        if (m.effectsRegion > 0) y += m.effectsRegion + gap;
        put(bottomRow_, 0, y, w, m.bottomRow);
        return;
    }
    // Outside the upright arrangement the effects slot shares the bottom row's line and height. A
    // slot 200 wide moves the row to x 212; without a region the row takes the full width.
    const double effectsWidth = m.effectsRegion > 0 ? inputs_.footprint.besideVinhetas.width() : 0;
    slotAt(KivoModuleSlot::besideVinhetas, 0, y, effectsWidth, m.effectsRegion > 0 ? m.bottomRow : 0);
    const double rowX = effectsWidth > 0 ? effectsWidth + kEffectsSpace : 0;
    put(bottomRow_, rowX, y, w - rowX, m.bottomRow);
}

void KivoDeskBody::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

}  // namespace quorvalen

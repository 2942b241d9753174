/*
 * Shows one deck at full size beside a narrow strip for the hidden one. The strip stands on the
 * hidden deck's side, and the remaining area holds the wave, the deck panel, the mixer and an
 * optional bottom part. build creates these for a given hidden deck and form; setInputs rebuilds
 * only when one of those two changes and otherwise passes new values to the existing parts.
 * Geometry is computed afresh by place and placeArea from the form's sizes after each build and
 * resize.
 */
#include "screens/kivo_dj/deck/kivo_full_deck_body.h"

#include <algorithm>

#include "screens/kivo_dj/deck/kivo_hidden_deck_strip.h"
#include "screens/kivo_dj/state/kivo_layout_state.h"
#include "screens/kivo_dj/widgets/kivo_center_mixer.h"

namespace quorvalen {

// Zeros stand for sizes a form does not fix or use; a rowHeight of 0, for instance, makes
// placeArea give the row whatever height is left.
KivoFullDeckBody::Sizes KivoFullDeckBody::Sizes::of(KivoStageForm form) {
    switch (form) {
        case KivoStageForm::phone:
            return {8, 6, false, 8, 154, 206, 0, 54, KivoDeckPanelForm::phone, KivoDeckPanelSizing::desk()};
        case KivoStageForm::tabletUpright:
            return {12, 12, true, 0, 0, 0, 166, 96, KivoDeckPanelForm::big, KivoDeckPanelSizing::fullDeck()};
        case KivoStageForm::tabletWide: break;
    }
    return {12, 12, false, 12, 0, 340, 0, 96, KivoDeckPanelForm::big, KivoDeckPanelSizing::fullDeck()};
}

int KivoFullDeckBody::waveHeightOf(KivoStageForm form, int areaHeight) {
    const Sizes sizes = Sizes::of(form);
    switch (form) {
        case KivoStageForm::phone:
            // The row and bottom have fixed heights here, so the wave absorbs all change in
            // height, down to 0.
            return std::max(0, areaHeight - sizes.rowHeight - sizes.bottomHeight - 2 * sizes.partGap);
        case KivoStageForm::tabletUpright:
            // Reserves the panel's floor first and gives the wave the rest, up to the cap. Mixer,
            // bottom and three gaps take 166 + 96 + 36 = 298, so between the limits the panel gets
            // exactly its floor; above the cap the extra height goes to the panel, and once the
            // wave is at 0 the panel shrinks below the floor.
            return std::clamp(areaHeight - sizes.mixerHeight - sizes.bottomHeight - 3 * sizes.partGap - kUprightPanelFloor,
                              0, kWaveCap);
        case KivoStageForm::tabletWide: break;
    }
    // The wide form has a fixed wave height whatever the area; the row below takes up the
    // difference.
    return kWaveCap;
}

KivoFullDeckBody::KivoFullDeckBody(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    build();
}

// Reads inputs_, so setInputs must store the new inputs before calling it.
KivoDeckPanel::Inputs KivoFullDeckBody::panelInputs() const {
    const Inputs& in = inputs_;
    const DeckId shown = shownDeck();
    const Sizes sizes = Sizes::of(in.form);
    KivoDeckPanel::Inputs panel;
    panel.deck = shown;
    panel.form = sizes.panelForm;
    panel.sizing = sizes.sizing;
    panel.view = shown == DeckId::a ? in.viewA : in.viewB;
    panel.wave = shown == DeckId::a ? in.waveView.deckA : in.waveView.deckB;
    panel.positions = in.positions;
    panel.layout = in.layout;
    panel.scheduler = in.scheduler;
    panel.onPlay = in.onPlay;
    panel.onCueDown = in.onCueDown;
    panel.onCueUp = in.onCueUp;
    panel.onSync = in.onSync;
    panel.onTrack = in.onTrack;
    panel.onSettings = in.onSettings;
    // Hiding the shown deck brings the hidden one back in its place.
    KivoLayoutState* layout = in.layout;
    // Captures the layout pointer and not this, and ignores the deck it is handed. Without a
    // layout state the hide control does nothing.
    panel.onHide = [layout](DeckId) {
        if (layout) layout->swapFullScreenDeck();
    };
    panel.wrapOverview = in.wrapOverview;
    return panel;
}

void KivoFullDeckBody::build() {
    // The old parts may be the sender of the change (the hide control), so they go later.
    for (QWidget* old : {static_cast<QWidget*>(strip_), area_}) {
        // Both are null on the first build. Wave, panel, mixer and bottom are children of area_
        // and are deleted with it; hiding first keeps the old parts from showing beside the new
        // ones until then.
        if (!old) continue;
        old->hide();
        old->deleteLater();
    }
    const Inputs& in = inputs_;
    const DeckId hidden = in.hiddenDeck;
    const DeckId shown = shownDeck();

    strip_ = new KivoHiddenDeckStrip(
        {hidden, in.form, hidden == DeckId::a ? in.viewA : in.viewB,
         hidden == DeckId::a ? in.mixerView.meterA : in.mixerView.meterB, in.yellow, in.red, in.layout,
         [this](DeckId deck) {
             // Looks up onStopHidden at the time of the call, which is why setInputs can hand the
             // strip its old onStop again.
             if (inputs_.onStopHidden) inputs_.onStopHidden(deck);
         }},
        this);

    area_ = new QWidget(this);
    // The wave and the bottom part come from builders that may be absent or return null. They are
    // called only here, so a changed builder takes effect at the next rebuild.
    wave_ = in.buildWave ? in.buildWave(shown, in.form == KivoStageForm::phone ? kPhoneSpan : kSpan) : nullptr;
    if (wave_) {
        wave_->setParent(area_);
        wave_->setObjectName(waveKey());
    }
    panel_ = new KivoDeckPanel(panelInputs(), area_);
    panel_->setObjectName(panelKey());
    // Wraps a pointer to a callback member, so the mixer reads the current inputs_ on every move.
    // Callbacks replaced by setInputs reach it without a new mixer, and an unset one is skipped.
    const auto forward = [this](std::function<void(double)> Inputs::*callback) {
        return [this, callback](double value) {
            if (inputs_.*callback) (inputs_.*callback)(value);
        };
    };
    mixer_ = new KivoCenterMixer(in.mixerView, in.yellow, in.red,
                                 {forward(&Inputs::onVolumeA), forward(&Inputs::onVolumeB), forward(&Inputs::onCrossfader)},
                                 area_);
    mixer_->setObjectName(mixerKey());
    bottom_ = in.buildBottom ? in.buildBottom() : nullptr;
    if (bottom_) {
        bottom_->setParent(area_);
        bottom_->setObjectName(bottomKey());
    }
    place();
    // On a rebuild the parent is already visible, and Qt does not show children added then by
    // itself. Placing comes first so they appear in position.
    strip_->setVisible(true);
    area_->setVisible(true);
}

void KivoFullDeckBody::setInputs(Inputs inputs) {
    // Compared before the move below overwrites the old inputs.
    const bool rebuild = inputs.hiddenDeck != inputs_.hiddenDeck || inputs.form != inputs_.form;
    inputs_ = std::move(inputs);
    if (rebuild) {
        build();
        return;
    }
    const Inputs& in = inputs_;
    const DeckId hidden = in.hiddenDeck;
    strip_->setInputs({hidden, in.form, hidden == DeckId::a ? in.viewA : in.viewB,
                       hidden == DeckId::a ? in.mixerView.meterA : in.mixerView.meterB, in.yellow, in.red, in.layout,
                       strip_->inputs().onStop});
    panel_->setInputs(panelInputs());
    mixer_->setView(in.mixerView, in.yellow, in.red);
}

void KivoFullDeckBody::place() {
    const Sizes sizes = Sizes::of(inputs_.form);
    const int stripWidth = KivoHiddenDeckStrip::Sizes::of(inputs_.form).width;
    // On the tablets, a width of 1000 and a strip of 60 would leave 1000 - 60 - 12 = 928, starting
    // at 72 when deck A is hidden and at 0 when deck B is.
    const int areaWidth = std::max(0, width() - stripWidth - sizes.stripGap);
    if (inputs_.hiddenDeck == DeckId::a) {
        strip_->setGeometry(0, 0, stripWidth, height());
        area_->setGeometry(stripWidth + sizes.stripGap, 0, areaWidth, height());
    } else {
        strip_->setGeometry(width() - stripWidth, 0, stripWidth, height());
        area_->setGeometry(0, 0, areaWidth, height());
    }
    // Has to follow setGeometry, since it reads the area's new size.
    placeArea();
}

void KivoFullDeckBody::placeArea() {
    const Sizes sizes = Sizes::of(inputs_.form);
    const int w = area_->width();
    const int h = area_->height();
    const int waveHeight = waveHeightOf(inputs_.form, h);
    int y = 0;
    if (wave_) wave_->setGeometry(0, y, w, waveHeight);
    // Advances even without a wave widget, so its room stays empty and the other parts keep their
    // places.
    y += waveHeight + sizes.partGap;
    if (sizes.stacked) {
        // Uses the same sum as waveHeightOf without the floor: an area 1000 high leaves the panel
        // 702 less the wave's height.
        const int panelHeight = std::max(0, h - waveHeight - sizes.mixerHeight - sizes.bottomHeight - 3 * sizes.partGap);
        panel_->setGeometry(0, y, w, panelHeight);
        y += panelHeight + sizes.partGap;
        mixer_->setGeometry(0, y, w, sizes.mixerHeight);
        y += sizes.mixerHeight + sizes.partGap;
    } else {
        const int rowHeight = sizes.rowHeight > 0
                                  ? sizes.rowHeight
                                  : std::max(0, h - waveHeight - sizes.bottomHeight - 2 * sizes.partGap);
        // In the wide form an area 1000 wide gives the panel 1000 - 340 - 12 = 648. The mixer
        // keeps its width when space is short, and the panel stops at 0.
        const int panelWidth = std::max(0, w - sizes.mixerWidth - sizes.sideGap);
        // The panel keeps to the shown deck's outer edge, the mixer to the centre side.
        if (shownDeck() == DeckId::a) {
            panel_->setGeometry(0, y, panelWidth, rowHeight);
            mixer_->setGeometry(panelWidth + sizes.sideGap, y, sizes.mixerWidth, rowHeight);
        } else {
            mixer_->setGeometry(0, y, sizes.mixerWidth, rowHeight);
            panel_->setGeometry(sizes.mixerWidth + sizes.sideGap, y, panelWidth, rowHeight);
        }
        y += rowHeight + sizes.partGap;
    }
    if (bottom_) bottom_->setGeometry(0, y, w, sizes.bottomHeight);
}

void KivoFullDeckBody::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

}  // namespace quorvalen

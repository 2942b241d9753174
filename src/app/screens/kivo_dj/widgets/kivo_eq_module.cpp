/*
 * Builds the equalizer's kill buttons and small faders as rows of child widgets, for one deck or
 * for both. User input goes straight to the MixerController, while the controls take their shown
 * state from the shared MixerReading. Each widget registers a listener on that reading at the end
 * of its constructor and removes it in its destructor; in between, refresh() copies channel values
 * into the controls built earlier. Mixer and reading are held by reference, so both must outlive
 * the widgets.
 */
#include "screens/kivo_dj/widgets/kivo_eq_module.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "screens/kivo_dj/state/mixer_controller.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_cut_button.h"
#include "screens/kivo_dj/widgets/kivo_mixer_fader.h"
#include "screens/kivo_dj/widgets/kivo_mixer_texts.h"

namespace quorvalen {

namespace {

// Sets the left-to-right order of the columns; the arrays in a reading are indexed by the enum
// value instead, so reordering this list moves widgets without mixing up bands.
constexpr std::array<EqBand, 3> kModuleBands{EqBand::bass, EqBand::mid, EqBand::treble};

// The two nullopt arguments take the place of the label and on-label texts that the equalizer tab
// passes. The callback copies deck and band, which end with this call, but keeps a reference to
// the mixer.
KivoCutButton* iconOnlyCut(MixerController& mixer, const MixerReading& reading, DeckId deck, EqBand band,
                           QWidget* parent) {
    return new KivoCutButton(
        band, kivoDeckLetter(deck), reading.channel(deck).kills[size_t(band)],
        [&mixer, deck, band](KillState state) { mixer.setEqKill(deck, band, state); }, std::nullopt, std::nullopt,
        parent);
}

}  // namespace

std::vector<DeckId> kivoDecksShown(std::optional<DeckId> deck) {
    if (deck) return {*deck};
    return {DeckId::a, DeckId::b};
}

KivoEqCutsPage::KivoEqCutsPage(MixerController& mixer, ListenableValue<MixerReading>& reading,
                               std::optional<DeckId> deck, QWidget* parent)
    : QWidget(parent), reading_(reading) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    for (DeckId shown : kivoDecksShown(deck)) {
        auto* letter = new QLabel(kivoDeckLetter(shown), this);
        applyTextStyle(letter, KivoTextStyles::heavy14(KivoPalette::deck(shown)));
        row->addWidget(letter);
        row->addSpacing(6);
        for (EqBand band : kModuleBands) {
            KivoCutButton* cut = iconOnlyCut(mixer, reading.value(), shown, band, this);
            cut->setObjectName(QStringLiteral("kivoEqCutsPage") + kivoDeckName(shown) + kivoBandName(band));
            row->addWidget(cut);
            cuts_.emplace_back(shown, cut);
        }
        row->addStretch(1);
    }
    // Registered after cuts_ is filled, so a notification finds the full list.
    listener_ = reading_.addListener([this] { refresh(); });
}

// The listener captures this, so without the removal a reading that changes after the widget is
// gone would call into freed memory.
KivoEqCutsPage::~KivoEqCutsPage() { reading_.removeListener(listener_); }

void KivoEqCutsPage::refresh() {
    for (const auto& [deck, cut] : cuts_) cut->setState(reading_.value().channel(deck).kills[size_t(cut->band())]);
}

QString KivoEqModule::faderKey(DeckId deck, EqBand band) {
    return QStringLiteral("kivoEqFader") + kivoDeckName(deck) + kivoBandName(band);
}

QString KivoEqModule::cutKey(DeckId deck, EqBand band) {
    return QStringLiteral("kivoEqCut") + kivoDeckName(deck) + kivoBandName(band);
}

KivoEqModule::KivoEqModule(MixerController& mixer, ListenableValue<MixerReading>& reading, std::optional<DeckId> deck,
                           QWidget* parent)
    : QWidget(parent), reading_(reading) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    for (DeckId shown : kivoDecksShown(deck)) {
        auto* group = new QHBoxLayout;
        group->setSpacing(4);
        for (EqBand band : kModuleBands) {
            auto* column = new QVBoxLayout;
            column->setSpacing(0);
            auto* name = new QLabel(KivoCutButton::shortNameOf(this, band), this);
            applyTextStyle(name, KivoTextStyles::semibold14(QColor::fromRgba(0xFF999999)));
            name->setAlignment(Qt::AlignCenter);
            name->setFixedHeight(16);
            // The start value is taken from the current reading; later ones come through
            // refresh(). Dragging passes a value and stepping passes an int, to separate mixer
            // calls.
            auto* fader = new KivoMixerFader(
                MixerScale(9, 9), reading.value().channel(shown).eq[size_t(band)],
                [&mixer, shown, band](double v) { mixer.dragEqBand(shown, band, v); },
                [&mixer, shown, band](int s) { mixer.stepEqBand(shown, band, s); }, kivoBandOfDeck(this, band, shown),
                Qt::Vertical, this);
            fader->setObjectName(faderKey(shown, band));
            KivoCutButton* cut = iconOnlyCut(mixer, reading.value(), shown, band, this);
            cut->setObjectName(cutKey(shown, band));
            column->addWidget(name);
            // The stretch of 1 gives the fader the height left over by the 16 px name and the cut
            // button.
            column->addWidget(fader, 1, Qt::AlignHCenter);
            column->addWidget(cut, 0, Qt::AlignHCenter);
            group->addLayout(column, 1);
            bands_.push_back({shown, band, fader, cut});
        }
        row->addLayout(group, 1);
    }
    listener_ = reading_.addListener([this] { refresh(); });
}

KivoEqModule::~KivoEqModule() { reading_.removeListener(listener_); }

void KivoEqModule::refresh() {
    for (const Band& b : bands_) {
        const ChannelReading& channel = reading_.value().channel(b.deck);
        b.fader->setValue(channel.eq[size_t(b.band)]);
        b.cut->setState(channel.kills[size_t(b.band)]);
    }
}

}  // namespace quorvalen

/*
 * Lays out one deck's equalizer as a deck letter, a chart and a wrapping group of step, zero, undo
 * and cut buttons. The selected band is state of the tab itself: a touch on the chart changes it
 * through select(), and the step, zero and undo buttons act on whichever band it names. Band
 * values and kills belong to the mixer: callbacks send changes there, and refresh() copies the
 * reading back into the widgets.
 */
#include "screens/kivo_dj/widgets/kivo_eq_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/state/mixer_controller.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_cut_button.h"
#include "screens/kivo_dj/widgets/kivo_eq_chart.h"
#include "screens/kivo_dj/widgets/kivo_mixer_texts.h"
#include "screens/kivo_dj/widgets/kivo_step_button.h"
#include "widgets/flow_layout.h"

namespace quorvalen {

namespace {

constexpr std::array<EqBand, 3> kTabBands{EqBand::bass, EqBand::mid, EqBand::treble};

// The band's steps from zero as the zero button shows them: "+3", "−9", "0".
QString stepsGlyph(double value) {
    // With nine steps on either side of zero, three steps up give "+3" and nine down give U+2212
    // followed by 9; the sign is written by hand, so the number is negated first.
    const int steps = MixerScale(9, 9).stepsAt(value);
    if (steps > 0) return QStringLiteral("+") + QString::number(steps);
    if (steps < 0) return QString(QChar(0x2212)) + QString::number(-steps);
    return QStringLiteral("0");
}

}  // namespace

KivoEqTab::KivoEqTab(MixerController& mixer, ListenableValue<MixerReading>& reading, DeckId deck, QWidget* parent)
    : KivoDeckTab(mixer, reading, deck, parent) {
    letter_ = new QLabel(this);
    letter_->setObjectName(QStringLiteral("kivoEqTabDeckLetter"));
    const ChannelReading& channel = reading_.value().channel(deck_);
    // The label is empty here because refresh() sets the accessible name, which depends on the
    // selected band. The callbacks read deck_ and selected_ when they run, so they follow a later
    // selection.
    chart_ = new KivoEqChart(
        MixerScale(9, 9), channel.eq, selected_,
        {.onSelect = [this](EqBand band) { select(band); },
         .onDrag = [this](EqBand band, double value) { mixer_.dragEqBand(deck_, band, value); },
         .onStep = [this](int direction) { mixer_.stepEqBand(deck_, selected_, direction); }},
        QString(), {KivoCutButton::nameOf(this, EqBand::bass), KivoCutButton::nameOf(this, EqBand::mid),
                    KivoCutButton::nameOf(this, EqBand::treble)},
        this);
    chart_->setObjectName(QStringLiteral("kivoEqTabChart"));

    auto* buttons = new QWidget(this);
    auto* wrap = new FlowLayout(buttons, 8, 8);
    wrap->setContentsMargins(0, 0, 0, 0);
    const auto add = [&](QWidget* button, const char* key) {
        button->setObjectName(QLatin1String(key));
        wrap->addWidget(button);
    };
    add(kivoStepButton(KivoStepRole::up, buttons, [this] { mixer_.stepEqBand(deck_, selected_, +1); }), "kivoEqTabPlus");
    zero_ = kivoStepButton(KivoStepRole::zero, buttons, [this] { mixer_.zeroEqBand(deck_, selected_); },
                           QStringLiteral("0"), QStringLiteral("NORMAL"));
    add(zero_, "kivoEqTabZero");
    add(kivoStepButton(KivoStepRole::down, buttons, [this] { mixer_.stepEqBand(deck_, selected_, -1); }),
        "kivoEqTabMinus");
    add(kivoStepButton(KivoStepRole::undo, buttons, [this] { mixer_.undoEqBand(deck_, selected_); }), "kivoEqTabUndo");
    // Listed in the order bass, mid, treble, since the loop below picks a pair by the band's enum
    // value; the first text is the label, the second the on-label.
    const std::array<std::pair<QString, QString>, 3> labels{
        std::pair{pickFor(this, "CUT LOW", "QUITAR GRAVES", "TIRAR GRAVE"),
                  pickFor(this, "LOW CUT", "GRAVES QUITADOS", "GRAVE CORTADO")},
        std::pair{pickFor(this, "CUT MID", "QUITAR MEDIOS", "TIRAR MÉDIO"),
                  pickFor(this, "MID CUT", "MEDIOS QUITADOS", "MÉDIO CORTADO")},
        std::pair{pickFor(this, "CUT HIGH", "QUITAR AGUDOS", "TIRAR AGUDO"),
                  pickFor(this, "HIGH CUT", "AGUDOS QUITADOS", "AGUDO CORTADO")}};
    for (EqBand band : kTabBands) {
        const auto& [label, onLabel] = labels[size_t(band)];
        auto* cut = new KivoCutButton(
            band, kivoDeckLetter(deck_), channel.kills[size_t(band)],
            [this, band](KillState state) { mixer_.setEqKill(deck_, band, state); }, label, onLabel, buttons);
        cut->setObjectName(QStringLiteral("kivoEqTabCut") + kivoBandName(band));
        wrap->addWidget(cut);
        cuts_[size_t(band)] = cut;
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(letter_, 0, Qt::AlignLeft);
    column->addSpacing(4);
    column->addWidget(chart_, 1);
    column->addSpacing(8);
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    // Stretch factors of 1, 100 and 1 leave the button group about 100/102 of the width, so it
    // wraps late while staying in the middle.
    centred->addWidget(buttons, 100);
    centred->addStretch(1);
    column->addLayout(centred);
    // Stays last: refresh() dereferences letter_, chart_, zero_ and all of cuts_, and it is also
    // what gives the letter its text.
    follow();
}

void KivoEqTab::select(EqBand band) {
    // Selecting the same band again does no work. A real change sends nothing to the mixer; it
    // shows in the chart's selection, the accessible name and the zero button's glyph.
    if (band == selected_) return;
    selected_ = band;
    refresh();
}

void KivoEqTab::refresh() {
    const ChannelReading& channel = reading_.value().channel(deck_);
    letter_->setText(kivoDeckLetter(deck_));
    applyTextStyle(letter_, KivoTextStyles::heavy22(KivoPalette::deck(deck_)));
    chart_->setValues(channel.eq, selected_);
    chart_->setAccessibleName(kivoBandOfDeck(this, selected_, deck_));
    const QString glyph = stepsGlyph(channel.eq[size_t(selected_)]);
    if (zero_->glyph() != glyph) {
        zero_->setGlyph(glyph);
    }
    for (EqBand band : kTabBands) cuts_[size_t(band)]->setState(channel.kills[size_t(band)]);
}

}  // namespace quorvalen

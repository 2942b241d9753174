/*
 * Shows the three tonal curves as cards with a sketch each, and below them the gain sliders that
 * the chosen curve uses. The section decides nothing itself: clicks and slider moves go out
 * through the actions, and the owner answers with setState, which selects the card, moves the
 * sliders and shows or hides the rows. The look depends on the kind as well, so setState ends by
 * refreshing it.
 */
#include "screens/ai_alignment/widgets/config_step/curve_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/widgets/assistant/section_header.h"
#include "screens/ai_alignment/widgets/config_step/choice_card.h"
#include "screens/ai_alignment/widgets/config_step/curve_sketch.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/fixed_decimals.h"

namespace quorvalen {

namespace {

// The order is shared with the labels in the constructor and with cards_, sketches_ and
// cardLabels_, which are matched by index. A new kind needs its label at the same place and a
// higher loop count.
const char* const kKinds[] = {"flat", "bass_shelf", "ex_effect"};

// Half-dB steps from a lowest gain.
QSlider* halfDbSlider(const QString& key, int steps, QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(key);
    // QSlider holds whole numbers only, so its value is a count of steps and the callers convert
    // it to dB.
    slider->setRange(0, steps);
    slider->setSingleStep(1);
    // A page step of 1 makes a click on the groove move by the same half dB as an arrow key.
    slider->setPageStep(1);
    slider->setMinimumHeight(32);
    return slider;
}

// The plus sign is fixed text, which fits because the slider ranges start above zero.
QString gainLine(const QString& name, double db) { return name + QStringLiteral(": +") + fixedDecimals(db, 1) + " dB"; }

}  // namespace

CurveSection::CurveSection(Scheduler& scheduler, Actions actions, QWidget* parent)
    : ThemedSection(parent), actions_(std::move(actions)), bassLine_(new QLabel), trebleLine_(new QLabel), twoWays_(new QLabel) {
    setObjectName("ai_config_curve_section");
    auto* header = new SectionHeader(
        pickFor(this, "How do you like your sound?", "¿Cómo te gusta tu sonido?", "Como você gosta do seu som?"));
    auto* cards = new QWidget;
    cards->setObjectName("ai_config_curve");
    auto* row = new QHBoxLayout(cards);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const QString labels[] = {pickFor(this, "Neutral", "Neutral", "Neutro"), pickFor(this, "Extra bass", "Graves extra", "Grave extra"),
                              QStringLiteral("EX - Effect")};
    for (int i = 0; i < 3; ++i) {
        const QString kind = QString::fromLatin1(kKinds[i]);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto* sketch = new CurveSketch(scheduler, kind);
        auto* label = new QLabel(labels[i]);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        column->addWidget(sketch);
        column->addWidget(label);
        content->setMinimumWidth(60);
        auto* card = new ChoiceCard(scheduler, content, QStringLiteral("ai_config_curve_") + kind);
        // The click only reports the kind. The card shows itself selected once the owner comes
        // back through setState.
        connect(card, &QAbstractButton::clicked, this, [this, kind] { actions_.chooseKind(kind); });
        row->addWidget(card, 1);
        cards_ << card;
        sketches_ << sketch;
        cardLabels_ << label;
    }
    // Six steps span 3.0 to 6.0 dB of bass, and four steps span 1.0 to 3.0 dB of treble.
    bass_ = halfDbSlider("ai_config_bass", 6, this);
    treble_ = halfDbSlider("ai_config_treble", 4, this);
    // Step 3 gives 3.0 + 0.5 * 3 = 4.5 dB. The base and step size must match the inverse in
    // setState, or the slider would jump after each move.
    connect(bass_, &QSlider::valueChanged, this, [this](int step) { actions_.setBass(3.0 + 0.5 * step); });
    connect(treble_, &QSlider::valueChanged, this, [this](int step) { actions_.setTreble(1.0 + 0.5 * step); });
    twoWays_->setObjectName("ai_config_two_ways_caption");
    twoWays_->setText(pickFor(this, "With 2 ways, only the bass is boosted", "Con 2 vías, solo se realzan los graves",
                              "Com 2 vias, só o grave é realçado"));
    twoWays_->setWordWrap(true);
    bassLine_->setObjectName("ai_config_bass_line");
    trebleLine_->setObjectName("ai_config_treble_line");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(header);
    column->addWidget(cards);
    column->addWidget(bassLine_);
    column->addWidget(bass_);
    column->addWidget(trebleLine_);
    column->addWidget(treble_);
    column->addWidget(twoWays_);
}

void CurveSection::setState(const QString& kind, double boostDb, double trebleDb, int wayCount) {
    kind_ = kind;
    for (int i = 0; i < cards_.size(); ++i) {
        cards_[i]->setSelected(kind == QLatin1String(kKinds[i]));
        // Each sketch gets both levels, whether its card is selected or not, so the unselected
        // ones follow the sliders too.
        sketches_[i]->setLevels(bassLevelOf(boostDb), trebleLevelOf(trebleDb));
    }
    const bool hasBass = kind != QLatin1String("flat");
    const bool hasTreble = kind == QLatin1String("ex_effect");
    bassLine_->setText(gainLine(pickFor(this, "Bass boost", "Realce de graves", "Reforço de graves"), boostDb));
    trebleLine_->setText(gainLine(pickFor(this, "Treble boost", "Realce de agudos", "Reforço de agudos"), trebleDb));
    {
        // setValue would otherwise emit valueChanged, which calls the owner's action and leads
        // back into setState.
        const QSignalBlocker quietBass(bass_);
        const QSignalBlocker quietTreble(treble_);
        // Turns dB back into steps: (4.5 - 3.0) / 0.5 = 3. Rounding matters because a quotient
        // just under a whole number would be cut to the step below; a result outside the range is
        // clamped by the slider.
        bass_->setValue(int(std::lround((boostDb - 3.0) / 0.5)));
        treble_->setValue(int(std::lround((trebleDb - 1.0) / 0.5)));
    }
    bassLine_->setVisible(hasBass);
    bass_->setVisible(hasBass);
    trebleLine_->setVisible(hasTreble);
    treble_->setVisible(hasTreble);
    // The caption belongs to the one curve with treble and appears below three ways; the treble
    // row itself stays visible.
    twoWays_->setVisible(hasTreble && wayCount < 3);
    // kind_ has changed by now, and applyLook picks the sketch colours from it.
    refreshLook();
}

void CurveSection::applyLook() {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    for (int i = 0; i < cards_.size(); ++i) {
        // The accent goes to the sketch whose index matches the current kind, while the label
        // keeps the primary text colour in both states.
        const bool current = kind_ == QLatin1String(kKinds[i]);
        sketches_[i]->setColor(current ? colors.accent : colors.textSecondary);
        applyTextStyle(cardLabels_[i], AppTypography::labelNormal(colors.textPrimary));
    }
    applyTextStyle(bassLine_, AppTypography::labelNormal(colors.textPrimary));
    applyTextStyle(trebleLine_, AppTypography::labelNormal(colors.textPrimary));
    applyTextStyle(twoWays_, AppTypography::bodySmall(colors.textSecondary));
}

}  // namespace quorvalen

/*
 * Shows one deck's tempo, key and sync state and sends presses to the tempo part. The row never
 * changes its own display on a press: the part does the work, and a snapshot or library change
 * then leads to refresh, which rereads everything and repaints if something differs. The last
 * values shown are kept for that comparison. The constructor builds all widgets before the first
 * refresh, since refresh touches every one of them.
 */
#include "screens/kivo_dj/modules/specs/tempo_key_row.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/library/music_library.h"
#include "screens/kivo_dj/modules/specs/loop_pages.h"
#include "screens/kivo_dj/state/kivo_desk_parts.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_mixer_texts.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "theme/app_typography.h"
#include "utils/fixed_decimals.h"

namespace quorvalen {

namespace {

const QColor kTempoGrey = QColor::fromRgba(0xFF999999);
const QColor kDark = QColor::fromRgba(0xFF1A1A1E);
const QString kDash = QString(QChar(0x2014));

// The tabular form replaces only the font family; size and weight still come from the style.
QLabel* label(const TextStyle& style, QWidget* parent, bool tabular = false) {
    auto* made = new QLabel(parent);
    QFont font = style.font(made->font());
    if (tabular) font.setFamily(AppTypography::tabularFamily());
    made->setFont(font);
    made->setStyleSheet(QStringLiteral("color: %1;").arg(style.color.name()));
    made->setAlignment(Qt::AlignCenter);
    return made;
}

}  // namespace

QString TempoKeyRow::bpmText(const std::optional<double>& bpm) {
    // Written as a negated comparison so that NaN gives the dash too, along with a missing, zero
    // or negative tempo.
    if (!bpm || !(*bpm > 0)) return kDash;
    return fixedDecimals(*bpm, 1);
}

TempoKeyRow::TempoKeyRow(KivoTempoPart& tempo, DeckId deck, QWidget* parent)
    : QWidget(parent), tempo_(tempo), deck_(deck) {
    setObjectName(QStringLiteral("kivoTempoKey") + kivoDeckName(deck));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The tempo steps around the BPM over its unit and trend, the key, the sync switch.
    const auto step = [this](int direction, const QString& key, const QString& sign) {
        auto* caption = label(KivoTextStyles::heavy13(), nullptr);
        caption->setText(sign);
        KivoPressable::Options options;
        options.key = key + kivoDeckName(deck_);
        options.onTap = [this, direction] { tempo_.stepTempo(deck_, direction); };
        options.radius = 6;
        auto* made = new KivoPressable(options, caption, this);
        // Stacked beside the BPM, so the row still fits half a module.
        made->setFixedSize(24, 22);
        made->layout()->setContentsMargins(0, 0, 0, 0);
        stepCaptions_.append(caption);
        return made;
    };
    slower_ = step(-1, QStringLiteral("kivoTempoSlower"), QString(QChar(0x2212)));
    faster_ = step(1, QStringLiteral("kivoTempoFaster"), QStringLiteral("+"));
    auto* tempoBox = new QWidget(nullptr);
    auto* tempoColumn = new QVBoxLayout(tempoBox);
    tempoColumn->setContentsMargins(0, 0, 0, 0);
    tempoColumn->setSpacing(0);
    bpm_ = label(KivoTextStyles::heavy16(), tempoBox, true);
    bpm_->setObjectName(QStringLiteral("kivoTempoBpm") + kivoDeckName(deck));
    trend_ = label(KivoTextStyles::semibold11(kTempoGrey), tempoBox);
    tempoColumn->addStretch(1);
    tempoColumn->addWidget(bpm_);
    tempoColumn->addWidget(trend_);
    tempoColumn->addStretch(1);
    KivoPressable::Options resetOptions;
    resetOptions.key = QStringLiteral("kivoTempoReset") + kivoDeckName(deck);
    resetOptions.onTap = [this] { tempo_.resetTempo(deck_); };
    resetOptions.border = Qt::transparent;
    reset_ = new KivoPressable(resetOptions, tempoBox, this);
    reset_->layout()->setContentsMargins(1, 0, 1, 0);
    key_ = label(KivoTextStyles::bold15(), this);
    key_->setObjectName(QStringLiteral("kivoTempoKeyText") + kivoDeckName(deck));
    syncCaption_ = label(KivoTextStyles::heavy13(), nullptr);
    syncCaption_->setText(QStringLiteral("SYNC"));
    KivoPressable::Options options;
    options.key = QStringLiteral("kivoTempoSync") + kivoDeckName(deck);
    options.onTap = [this] { tempo_.toggleSync(deck_); };
    sync_ = new KivoPressable(options, syncCaption_, this);
    sync_->setCheckable(true);
    sync_->setMinimumWidth(56);
    auto* steps = new QVBoxLayout;
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(4);
    steps->addStretch(1);
    steps->addWidget(faster_);
    steps->addWidget(slower_);
    steps->addStretch(1);
    row->addWidget(reset_, 1);
    // Takes back 2 of the row's 4 px, so the steps sit closer to the BPM they change.
    row->addSpacing(-2);
    row->addLayout(steps);
    row->addWidget(key_, 1);
    row->addWidget(sync_, 1);
    // Forced, because an empty deck can equal the initial shown values; an unforced refresh would
    // then return early and leave the labels blank.
    refresh(true);
    // This listener has to be removed by hand in the destructor, so its number is kept. The
    // library connection below ends by itself, as this row is its context object.
    listener_ = tempo_.deckFeatures().snapshots().addListener([this] { refresh(false); });
    // An analysis that ends while the track is on the deck.
    connect(&tempo_.library(), &MusicLibrary::changed, this, [this] { refresh(false); });
}

// Reaches through the tempo part, which therefore must still be alive when the row is destroyed.
TempoKeyRow::~TempoKeyRow() { tempo_.deckFeatures().snapshots().removeListener(listener_); }

void TempoKeyRow::changeEvent(QEvent* event) {
    // The readings stay the same when the language or the parent changes, so only a forced refresh
    // renews the spoken names and tooltips, whose texts are picked for this widget.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) refresh(true);
    QWidget::changeEvent(event);
}

void TempoKeyRow::refresh(bool force) {
    const std::optional<DeckFeaturesReading> reading = tempo_.reading(deck_);
    const DeckTempoKey tempoKey = tempo_.tempoKey(deck_);
    const bool drivable = tempo_.tempoFactor(deck_).has_value();
    // Snapshots can arrive without a change for this deck. Every value that affects the display
    // must be part of this comparison, or a change in it alone would not be drawn.
    if (!force && reading == shown_ && tempoKey == shownTempoKey_ && drivable == shownDrivable_) return;
    shown_ = reading;
    shownTempoKey_ = tempoKey;
    shownDrivable_ = drivable;
    bpm_->setText(bpmText(tempoKey.bpm));
    const TempoTrend trend = reading ? reading->trend : TempoTrend::steady;
    const QString arrow = trend == TempoTrend::rising    ? QStringLiteral(" ") + QChar(0x25B2)
                          : trend == TempoTrend::falling ? QStringLiteral(" ") + QChar(0x25BC)
                                                         : QString();
    trend_->setText(QStringLiteral("BPM") + arrow);
    key_->setText(tempoKey.key.value_or(kDash));
    // The caption and the first button colour trade places: deck colour behind dark text when
    // synced, dark behind deck-coloured text otherwise. Without a reading the switch shows as off
    // and cannot be pressed.
    const bool synced = reading && reading->synced;
    const QColor colour = KivoPalette::deck(deck_);
    sync_->setColours(synced ? colour : kDark, colour);
    sync_->setChecked(synced);
    sync_->setPressableEnabled(reading.has_value());
    syncCaption_->setStyleSheet(QStringLiteral("color: %1;").arg((synced ? kDark : colour).name()));
    const QString letter = kivoDeckLetter(deck_);
    // Steps and reset depend on a tempo factor, while sync depends on a reading, so the two groups
    // can be enabled independently.
    for (KivoPressable* button : {slower_, faster_, reset_}) button->setPressableEnabled(drivable);
    // Dimmed while there is nothing to drive.
    const QColor stepColour = drivable ? KivoTextStyles::heavy13().color : kTempoGrey.darker(160);
    for (QLabel* caption : stepCaptions_) caption->setStyleSheet(QStringLiteral("color: %1;").arg(stepColour.name()));
    slower_->setAccessibleName(pickFor(this, "Deck %1 slower", "Deck %1 más lento", "Deck %1 mais lento").arg(letter));
    faster_->setAccessibleName(pickFor(this, "Deck %1 faster", "Deck %1 más rápido", "Deck %1 mais rápido").arg(letter));
    // Reads the BPM back from its label, so it must run after the label is set above. A deck
    // showing 128.0 is announced with "128.0 BPM", one without a tempo with the dash.
    reset_->setAccessibleName(pickFor(this, "Tempo of deck %1: %2 BPM, back to the track's own",
                                      "Tempo del deck %1: %2 BPM, volver al de la pista",
                                      "Andamento do deck %1: %2 BPM, voltar ao da faixa")
                                  .arg(letter, bpm_->text()));
    // Copies the names just set, so it has to follow them.
    for (KivoPressable* button : {slower_, faster_, reset_}) button->setToolTip(button->accessibleName());
    sync_->setAccessibleName(synced ? pickFor(this, "Sync of deck %1: on", "Sincronía del deck %1: activada",
                                              "Sincronia do deck %1: ligada")
                                          .arg(letter)
                                    : pickFor(this, "Sync of deck %1: off", "Sincronía del deck %1: desactivada",
                                              "Sincronia do deck %1: desligada")
                                          .arg(letter));
}

// The row starts without a parent and ends up owned by the scroll area, which belongs to the given
// parent; with a null parent the caller owns the result.
QWidget* tempoKeyTab(KivoTempoPart& tempo, DeckId deck, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    auto* row = new TempoKeyRow(tempo, deck);
    row->setFixedHeight(48);
    fillSheetTabScroll(*scroll, row);
    return scroll;
}

}  // namespace quorvalen

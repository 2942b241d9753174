/*
 * Turns one pending proposal from the service into a page of cards with a row of answers under it.
 * The constructor reads the stage, lets body() pick the gain, crossover or alignment builder, and
 * places the result in a scrolling card, followed by an error note if there is one and by the
 * buttons from actions(). Much of the JSON is read through fieldOf and textOf, which turn absent
 * or mistyped fields into null or empty text. Clicks leave through the callbacks kept in inputs_.
 * Later resizes go through arrangeActions(), which moves the alternatives beside the main action
 * or below it.
 */
#include "screens/ai_alignment/widgets/proposal_step_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/models/ai_alignment_flow_state.h"
#include "screens/ai_alignment/models/crossover_via_filters.h"
#include "screens/ai_alignment/widgets/kept_gains_bars.h"
#include "screens/ai_alignment/widgets/pair_signals.h"
#include "screens/ai_alignment/widgets/proposal_texts.h"
#include "screens/ai_alignment/widgets/step_parts.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/slide_in_effect.h"

namespace quorvalen {

using namespace proposal_texts;

namespace {

// Static, so that the reference handed out outlives the call; body() and alignmentBody() hold on
// to it while they build their widgets.
const nlohmann::json& emptyObject() {
    static const nlohmann::json empty = nlohmann::json::object();
    return empty;
}

// A missing key, or a parent that is not an object, gives a reference to one shared null value.
// Calls can therefore be nested: with no "chosen" in a decision, asking for "gain_db" and then
// "realizable" gives null at every step and throws nothing. A found field is returned by reference
// into the argument, so the argument must outlive the result.
const nlohmann::json& fieldOf(const nlohmann::json& object, const char* key) {
    static const nlohmann::json none;
    if (!object.is_object()) return none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

QWidget* column(int spacing = 10) { return plainColumn(spacing); }

void add(QWidget* box, QWidget* child) { box->layout()->addWidget(child); }

// The service's reason in an info box under a sparkle and its heading.
QWidget* assistantQuote(const QString& text, const QWidget* context) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(context);
    QWidget* inner = column(6);
    add(inner, iconBeside(LineIconKind::sparkles, colors.info, 14,
                          styledText(pickFor(context, "Why the assistant chose this", "Por qué el asistente eligió esto",
                                             "Por que o assistente escolheu isto"),
                                     AppTypography::labelNormal(colors.info))));
    add(inner, styledText(text, AppTypography::bodySmall(colors.textPrimary), "ai_assistant_quote_text"));
    return new TintedBox(colors.info, inner, "ai_assistant_quote");
}

// A card with an icon, a label and a right-aligned value, and the rationale under them.
QWidget* staggeredTile(const QString& label, const QString& value, const QString& rationale, LineIconKind icon,
                       const QColor& color, const QWidget* context) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(context);
    auto* tile = new TintedBox(colors.textMuted, column(8), "ai_proposal_tile");
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* mark = new LineIcon(icon, 20);
    mark->setColor(colors.textSecondary);
    row->addWidget(mark);
    row->addWidget(styledText(label, AppTypography::body(colors.textPrimary), "ai_proposal_tile_label"), 1);
    QLabel* shown = styledText(value, AppTypography::cardTitle(color), "ai_proposal_tile_value");
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(shown);
    // The column given to TintedBox above is fetched back as the box's first direct child widget.
    // This relies on TintedBox holding it directly, and the cast on the next line relies on
    // column() making a vertical layout.
    QWidget* inner = tile->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    static_cast<QVBoxLayout*>(inner->layout())->addLayout(row);
    // An empty rationale leaves the quote out; alignmentBody() passes none for its tiles and shows
    // one quote for the whole proposal instead.
    if (!rationale.isEmpty()) add(inner, assistantQuote(rationale, context));
    return tile;
}

// Builds one line for a high-pass or low-pass side. Without a cut the frequency is a muted dash
// and the label says so in words; with one, 80 Hz and "LR24" read as "80 Hz" and "Linkwitz-Riley
// 24 dB/oct". The protection pill and the alternative below the line appear just for cuts that
// carry them.
QWidget* filterRow(const QString& side, const std::optional<ViaFilter>& cut, const QWidget* context) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(context);
    QWidget* box = column(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    QLabel* sideLabel = styledText(side, AppTypography::labelNormal(colors.textSecondary));
    sideLabel->setFixedWidth(48);
    row->addWidget(sideLabel);
    QLabel* frequency = styledText(cut ? hz(cut->hz) : QStringLiteral("\u2014"),
                                   AppTypography::body(cut ? colors.accent : colors.textMuted), "ai_filter_hz");
    frequency->setWordWrap(false);
    row->addWidget(frequency);
    row->addWidget(styledText(cut ? filterLabel(cut->kind) : pickFor(context, "no cut", "sin corte", "sem corte"),
                              AppTypography::bodySmall(colors.textPrimary), "ai_filter_label"),
                   1);
    if (cut && cut->protection) {
        QLabel* pill = styledText(pickFor(context, "protection", "protección", "proteção"),
                                  AppTypography::chipCompact(colors.warning), "ai_filter_protection");
        pill->setWordWrap(false);
        QColor fill = colors.warning;
        // 31 of 255 is about 12 % opacity, a faint tint behind text and border in the full colour.
        // HexArgb below is needed to carry the alpha into the style sheet.
        fill.setAlpha(31);
        pill->setStyleSheet(pill->styleSheet() + QStringLiteral("QLabel { background: %1; border: 1px solid %2; "
                                                                "border-radius: 9px; padding: 1px 8px; }")
                                                     .arg(fill.name(QColor::HexArgb), colors.warning.name()));
        row->addWidget(pill);
    }
    static_cast<QVBoxLayout*>(box->layout())->addLayout(row);
    // The alternative needs both a frequency and a kind, since its text names the two together.
    if (cut && cut->altHz && cut->altKind) {
        QLabel* alternative =
            styledText(pickFor(context, "No 48 dB/oct? Use ", "¿Sin 48 dB/oct? Usa ", "Sem 48 dB/oct? Use ") +
                           filterLabel(cut->altKind) + QStringLiteral(" · ") + hz(*cut->altHz),
                       AppTypography::bodySmall(colors.textMuted), "ai_filter_alternative");
        // 56 is the 48 px side label plus the row spacing of 8, so the alternative starts under
        // the frequency.
        alternative->setContentsMargins(56, 0, 0, 0);
        add(box, alternative);
    }
    return box;
}

QWidget* viaFiltersCard(const ViaFilters& filters, const QList<AiViaConfig>& vias, const QWidget* context) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(context);
    QWidget* inner = column(8);
    add(inner, styledText(viaLabel(vias, filters.viaId).toUpper(), AppTypography::labelNormal(colors.textSecondary),
                          "ai_via_filters_heading"));
    add(inner, filterRow(QStringLiteral("HPF"), filters.highPass, context));
    add(inner, filterRow(QStringLiteral("LPF"), filters.lowPass, context));
    return new TintedBox(colors.textMuted, inner, "ai_via_filters_" + filters.viaId);
}

// Collects the non-empty rationales in the order of the decisions. Anything but an array gives an
// empty list. Dropping empty texts matters to the caller that strips rationales from the notes,
// because an empty text would match at the start of any note.
QStringList rationalesOf(const nlohmann::json& decisions) {
    QStringList rationales;
    if (!decisions.is_array()) return rationales;
    for (const nlohmann::json& decision : decisions) {
        const QString text = textOf(decision, "rationale_pt");
        if (!text.isEmpty()) rationales << text;
    }
    return rationales;
}

}  // namespace

// The inputs are moved into inputs_ first, so everything below must read the member and not the
// parameter. Theme and wording are looked up through context, not through this view. Child widgets
// are made without a parent and get one when they are added to a layout.
ProposalStepView::ProposalStepView(Scheduler& scheduler, Inputs inputs, const QWidget* context, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), inputs_(std::move(inputs)) {
    setObjectName("ai_proposal");
    const QuorvalenTheme& colors = QuorvalenTheme::of(context);
    // A proposal without a stage counts as 0, which takes the default title and the plain text
    // body.
    const int stage = inputs_.interrupt.stage.value_or(0);

    QWidget* content = column(12);
    add(content, styledText(pickFor(context, "Review the values below. After approving, set them on the processor.",
                                    "Revisa los valores de abajo. Después de aprobarlos, ajústalos en el procesador.",
                                    "Confira os valores abaixo. Depois de aprovar, ajuste-os no processador."),
                            AppTypography::body(colors.textSecondary), "ai_proposal_intro"));
    // The kept-gains seal belongs to the crossover stage alone. The bars under it need an actual
    // reading, so the seal can stand without them.
    if (inputs_.gainsKept && stage == 2) {
        add(content, keptGainsSeal(context));
        if (inputs_.keptGains) add(content, new KeptGainsBars(*inputs_.keptGains, inputs_.vias, context));
    }
    add(content, body(context));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(scrollingStepCard(colors, stageTitle(stage, context), content, kMaxWidth), 1);
    if (inputs_.errorMessage) {
        auto* note = new TintedBox(colors.danger, styledText(*inputs_.errorMessage, AppTypography::bodySmall(colors.danger)),
                                   "ai_proposal_error");
        note->setMaximumWidth(kMaxWidth);
        layout->addWidget(centredUpTo(note));
    }
    // actions() also fills approve_, secondary_ and actionArea_, which resizeEvent() uses later.
    // It must run once per view, because a second call would append the alternatives to secondary_
    // again.
    QWidget* row = actions(context);
    row->setMaximumWidth(kMaxWidth);
    layout->addWidget(centredUpTo(row));
}

QString ProposalStepView::stageTitle(int stage, const QWidget* context) {
    switch (stage) {
        case 1: return pickFor(context, "Suggested gains", "Ganancias sugeridas", "Ganhos sugeridos");
        case 2: return pickFor(context, "Suggested crossovers", "Cruces sugeridos", "Crossovers sugeridos");
        case 3: return pickFor(context, "Timing & polarity", "Tiempo y polaridad", "Tempo e polaridade");
        default: return pickFor(context, "Final check", "Verificación final", "Verificação final");
    }
}

// Follows chosen, gain_db, realizable, the same path the tile's value is read from. -3.0 gives the
// warning colour, while 0, +1.5 and a missing number give the success colour.
QColor ProposalStepView::gainColor(const nlohmann::json& decision, const QuorvalenTheme& colors) {
    const nlohmann::json& realizable = fieldOf(fieldOf(fieldOf(decision, "chosen"), "gain_db"), "realizable");
    return realizable.is_number() && realizable.get<double>() < 0 ? colors.warning : colors.success;
}

// Cards start 90 ms apart: with a base of 240 the first three start at 240, 330 and 420 ms. The
// same card is returned so that the call can sit inside add().
QWidget* ProposalStepView::entering(QWidget* card, int index, Millis base, double rise) {
    slideIn(card, scheduler_, base + Millis(90 * index), {rise, 0}, inputs_.enters);
    return card;
}

// Picks the builder by stage. Stages other than 1, 2 and 3 fall through to the proposal written
// out as plain text, and so does a crossover proposal whose reading throws.
QWidget* ProposalStepView::body(const QWidget* context) {
    const nlohmann::json& proposal = inputs_.interrupt.proposal ? *inputs_.interrupt.proposal : emptyObject();
    const QuorvalenTheme& colors = QuorvalenTheme::of(context);
    const int stage = inputs_.interrupt.stage.value_or(0);
    if (stage == 1) return gainBody(proposal, context);
    if (stage == 3) return alignmentBody(proposal, context);
    if (stage == 2) {
        // JSON exceptions are caught here so that a bad crossover proposal still reaches the user.
        // After the catch, control leaves the if and goes on to the plain text return.
        try {
            return crossoverBody(proposal, context);
        } catch (const nlohmann::json::exception&) {
            // A malformed crossover proposal is shown as it came.
        }
    }
    return styledText(plainText(proposal), AppTypography::bodySmall(colors.textPrimary), "ai_proposal_plain");
}

QWidget* ProposalStepView::gainBody(const nlohmann::json& proposal, const QWidget* context) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(context);
    QWidget* box = column(10);
    const nlohmann::json& decisions = fieldOf(proposal, "decisions");
    int index = 0;
    if (decisions.is_array()) {
        for (const nlohmann::json& decision : decisions) {
            // Entries that are not objects are skipped without raising index, so they leave no gap
            // in the timing of the tiles.
            if (!decision.is_object()) continue;
            QWidget* tile = staggeredTile(viaLabel(inputs_.vias, textOf(decision, "via_id")),
                                          quantized(decision, {"chosen", "gain_db"}, QStringLiteral("dB")),
                                          textOf(decision, "rationale_pt"), LineIconKind::speaker,
                                          gainColor(decision, colors), context);
            add(box, entering(tile, index++, Millis(240), 14));
        }
    }
    if (fieldOf(proposal, "notes_pt").is_string())
        add(box, styledText(textOf(proposal, "notes_pt"), AppTypography::bodySmall(colors.textSecondary),
                            "ai_proposal_notes"));
    return box;
}

QWidget* ProposalStepView::crossoverBody(const nlohmann::json& proposal, const QWidget* context) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(context);
    // The proposal is read before the first widget is created. If the reading throws into body(),
    // no half-built box is left behind without a parent, so new parsing belongs up here too.
    const std::vector<ViaFilters> filters = viaFiltersFromProposal(proposal);
    QStringList rationales = rationalesOf(fieldOf(proposal, "decisions"));
    // The order, way decisions first and edge decisions after them, counts: the notes are compared
    // with this list from front to back, and a rationale is cut off just when it stands at the
    // front at its turn.
    rationales << rationalesOf(fieldOf(proposal, "edge_decisions"));
    const QString notes = notesWithoutTheWarningAlreadyShown(textOf(proposal, "notes_pt"), rationales);

    QWidget* box = column(10);
    add(box, styledText(pickFor(context, "Type these into the processor, way by way:",
                                "Escribe esto en el procesador, vía por vía:", "Digite isto no processador, via por via:"),
                        AppTypography::body(colors.textPrimary)));
    int index = 0;
    // Cards follow the order of the parsed filters and start at 260, 350, 440 ms and so on.
    for (const ViaFilters& via : filters) add(box, entering(viaFiltersCard(via, inputs_.vias, context), index++, Millis(260), 10));
    if (!rationales.isEmpty()) {
        add(box, styledText(pickFor(context, "Why the assistant chose this", "Por qué el asistente eligió esto",
                                    "Por que o assistente escolheu isto"),
                            AppTypography::labelNormal(colors.textSecondary)));
        for (const QString& rationale : rationales) add(box, assistantQuote(rationale, context));
    }
    if (!notes.isEmpty()) add(box, styledText(notes, AppTypography::bodySmall(colors.textSecondary), "ai_proposal_notes"));
    return box;
}

// Shows the reference way, then a tile per way with its delay and polarity, then the pair signals,
// the echo warning and the overall rationale where the proposal has them.
QWidget* ProposalStepView::alignmentBody(const nlohmann::json& proposal, const QWidget* context) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(context);
    // A "chosen" that is not an object reads as an empty one.
    const nlohmann::json& given = fieldOf(proposal, "chosen");
    const nlohmann::json& chosen = given.is_object() ? given : emptyObject();
    QWidget* box = column(10);

    const nlohmann::json& reference = fieldOf(chosen, "reference_via_id");
    // A reference that is not a string gives a dash, so the pill stays in place and shows that
    // nothing was named.
    const QString referenceText = reference.is_string() ? viaLabel(inputs_.vias, QString::fromStdString(reference.get<std::string>()))
                                                        : QStringLiteral("\u2014");
    QLabel* pillText = styledText(pickFor(context, "Reference way", "Vía de referencia", "Via de referência") +
                                      QStringLiteral(": ") + referenceText,
                                  AppTypography::chipNormal(colors.accent));
    pillText->setWordWrap(false);
    auto* pill = new TintedBox(colors.accent, iconBeside(LineIconKind::flag, colors.accent, 16, pillText),
                               "ai_proposal_reference");
    // Together with the left alignment below, the Maximum policy keeps the pill as wide as its
    // text; otherwise the column would stretch it over the whole card.
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    box->layout()->addWidget(pill);
    box->layout()->setAlignment(pill, Qt::AlignLeft);

    const nlohmann::json& vias = fieldOf(chosen, "vias");
    int index = 0;
    if (vias.is_array()) {
        for (const nlohmann::json& via : vias) {
            if (!via.is_object()) continue;
            // Compared with true instead of converted, so a missing field, null, 1 or the text
            // "true" all mean not inverted and none of them throws.
            const bool inverted = fieldOf(via, "inverted") == true;
            QString value = delayMsAndMillimeters(via);
            // A 2 ms delay on an inverted way reads "2.00 ms (688 mm) · Flip polarity"; the icon
            // and the colour change along with the text.
            if (inverted) value += QStringLiteral(" · ") + pickFor(context, "Flip polarity", "Invertir polaridad", "Inverter polaridade");
            QWidget* tile = staggeredTile(viaLabel(inputs_.vias, textOf(via, "via_id")), value, {},
                                          inverted ? LineIconKind::swapVertical : LineIconKind::clock,
                                          inverted ? colors.warning : colors.success, context);
            add(box, entering(tile, index++, Millis(240), 14));
        }
    }
    const QList<PairSignal> pairs = readPairSignals(proposal);
    if (!pairs.isEmpty()) add(box, pairSignals(pairs, inputs_.vias, context));
    if (readEchoWarned(proposal)) add(box, echoWarning(context));
    if (fieldOf(proposal, "rationale_pt").is_string()) add(box, assistantQuote(textOf(proposal, "rationale_pt"), context));
    return box;
}

// Creates the buttons and decides between two sets of answers. If the service offers an
// alternative, the alternatives stand with Approve and the layout depends on the width; if not,
// Reject takes their place in a fixed row.
QWidget* ProposalStepView::actions(const QWidget* context) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(context);
    actionArea_ = new QWidget;
    actionArea_->setObjectName("ai_proposal_actions");
    approve_ = primaryAction(colors, pickFor(context, "Approve & continue", "Aprobar y continuar", "Aprovar e continuar"),
                             LineIconKind::check, "ai_proposal_approve");
    approve_->setEnabled(!inputs_.busy);
    // The callback is looked up in inputs_ at the click and may be empty, in which case the click
    // does nothing.
    connect(approve_, &QPushButton::clicked, this, [this] {
        if (inputs_.onApprove) inputs_.onApprove();
    });
    const auto secondary = [&](const QString& text, LineIconKind icon, const char* key, const std::function<void()>& run) {
        QPushButton* button = outlinedAction(colors, text, icon, key, 52);
        button->setEnabled(!inputs_.busy);
        // The callback is copied into the connection and run without a check for empty, so
        // secondary must be called with a filled function, as the two conditions below ensure.
        connect(button, &QPushButton::clicked, this, [run] { run(); });
        secondary_ << button;
    };
    if (inputs_.onMeasureAgain)
        secondary(pickFor(context, "Measure again", "Medir de nuevo", "Medir novamente"), LineIconKind::restart,
                  "ai_proposal_measure_again", inputs_.onMeasureAgain);
    if (inputs_.onContinueUnchanged)
        secondary(pickFor(context, "Continue without changes", "Continuar sin cambios", "Continuar sem alterações"),
                  LineIconKind::chevronRight, "ai_proposal_continue_unchanged", inputs_.onContinueUnchanged);
    // From here secondary_ being empty stands for the Reject form; arrangeActions() and the loop
    // in resizeEvent() rely on that to leave this row alone.
    if (secondary_.isEmpty()) {
        // Without alternatives the proposal may be rejected.
        QPushButton* reject = outlinedAction(colors, pickFor(context, "Reject", "Rechazar", "Rejeitar"), LineIconKind::close,
                                             "ai_proposal_reject", 52);
        reject->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        reject->setEnabled(!inputs_.busy);
        connect(reject, &QPushButton::clicked, this, [this] {
            if (inputs_.onReject) inputs_.onReject();
        });
        auto* row = new QHBoxLayout(actionArea_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(approve_, 1);
        row->addWidget(reject);
        return actionArea_;
    }
    // Runs while the view is still being built, so its width is provisional. The call gives the
    // buttons a first layout and oneRow_ a value; resizeEvent() corrects both once the real width
    // is known.
    arrangeActions();
    return actionArea_;
}

// Lays the buttons out again just when the width crosses the limit. The 32 are the left and right
// margins of 16 set in the constructor: a view 632 px wide leaves 600 and gets one row, one of 631
// does not.
void ProposalStepView::arrangeActions() {
    if (secondary_.isEmpty() || !actionArea_) return;
    const bool oneRow = std::min(width() - 32, kMaxWidth) >= kOneRowWidth;
    // An unset oneRow_ equals neither true nor false, so the first call gets past this line
    // whatever the width.
    if (oneRow_ == oneRow) return;
    oneRow_ = oneRow;
    QList<std::pair<QPushButton*, int>> others;
    for (QPushButton* button : secondary_) others.append({button, 1});
    layOutActions(actionArea_, approve_, others, oneRow);
}

// The buttons are arranged before their labels are fitted, because the width for a label depends
// on oneRow_ as it stands after this resize.
void ProposalStepView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeActions();
    // The alternatives share the width of the row below the main action.
    const int available = std::min(width() - 32, kMaxWidth);
    // With no alternatives the loop body does not run, so neither the unset oneRow_ nor a division
    // by zero is reached. Below the main action, two alternatives in 500 px get (500 - 12) / 2 =
    // 244 px each, 12 being the gap between them. On one row, the full available width is passed
    // for every label.
    for (QPushButton* button : secondary_)
        fitActionLabel(button, *oneRow_ ? available : (available - 12 * int(secondary_.size() - 1)) / int(secondary_.size()));
}

}  // namespace quorvalen

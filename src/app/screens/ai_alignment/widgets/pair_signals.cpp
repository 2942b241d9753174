/*
 * Builds the widgets that tell how the timing of each pair of vias came out, plus a warning about
 * strong echo. pairSignals() makes one row per pair in the order of the list, and each row takes
 * its icon, colour and words from lookOf(), so the three always match. The context widget only
 * supplies theme and language. Colours and texts are fixed when a widget is built, so a change of
 * either needs new widgets.
 */
#include "screens/ai_alignment/widgets/pair_signals.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/models/ai_alignment_flow_state.h"
#include "screens/ai_alignment/widgets/step_parts.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"

namespace quorvalen {

namespace {

// These names become part of object names, so they are fixed words apart from the translated
// texts, and changing one breaks whatever finds the sign by name.
QString outcomeName(PairTimeSignal outcome) {
    switch (outcome) {
        case PairTimeSignal::aligned: return QStringLiteral("aligned");
        case PairTimeSignal::offOnPurpose: return QStringLiteral("offOnPurpose");
        case PairTimeSignal::measurementFailed: return QStringLiteral("measurementFailed");
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new enumerator is left out here.
    return {};
}

QWidget* pairRow(const PairSignal& pair, const QList<AiViaConfig>& vias, const QWidget* context) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(context);
    const PairLook look = lookOf(pair.time, colors, context);
    auto* row = new QWidget;
    // Built from both via ids in low, high order: ids "a" and "b" give "ai_pair_a_b".
    row->setObjectName("ai_pair_" + pair.lowViaId + "_" + pair.highViaId);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto* sign = new LineIcon(look.icon, 18);
    sign->setColor(look.color);
    sign->setObjectName("ai_pair_sign_" + outcomeName(pair.time));
    line->addWidget(sign);
    const TextStyle labels = AppTypography::labelNormal(colors.textSecondary);
    line->addWidget(styledText(viaLabel(vias, pair.lowViaId), labels));
    auto* arrow = new LineIcon(LineIconKind::arrowForward, 12);
    arrow->setColor(colors.textSecondary);
    line->addWidget(arrow);
    // The two trailing spaces set the outcome apart from the name, on top of the layout spacing of
    // 6.
    QLabel* high = styledText(viaLabel(vias, pair.highViaId) + QStringLiteral("  "), labels);
    high->setWordWrap(false);
    line->addWidget(high);
    // The only part with a stretch factor, so it takes the spare width and the icons and names
    // stay together at the left.
    line->addWidget(styledText(look.text, AppTypography::labelNormal(look.color), "ai_pair_text"), 1);
    // Independent of the timing outcome: even an aligned pair can carry this extra icon and text
    // at the end of its row.
    if (pair.polarityInconclusive) {
        auto* tie = new LineIcon(LineIconKind::help, 14);
        tie->setColor(colors.textSecondary);
        tie->setObjectName("ai_pair_polarity_tie");
        line->addWidget(tie);
        QLabel* tied = styledText(pickFor(context, "Polarity tied", "Polaridad empatada", "Polaridade empatada"), labels);
        tied->setWordWrap(false);
        line->addWidget(tied);
    }
    return row;
}

}  // namespace

// Two outcomes both mean that no delay was set, and the look keeps them apart: a deliberate one is
// shown as information, a failed measurement as a warning.
PairLook lookOf(PairTimeSignal outcome, const QuorvalenTheme& colors, const QWidget* context) {
    switch (outcome) {
        case PairTimeSignal::aligned:
            return {LineIconKind::checkCircle, colors.success, pickFor(context, "Aligned", "Alineado", "Alinhado")};
        case PairTimeSignal::offOnPurpose:
            return {LineIconKind::timerOff, colors.info,
                    pickFor(context, "No delay, on purpose", "Sin retardo, a propósito", "Sem atraso, de propósito")};
        case PairTimeSignal::measurementFailed:
            return {LineIconKind::warning, colors.warning,
                    pickFor(context, "No delay: not measured", "Sin retardo: no medido", "Sem atraso: não medido")};
    }
    // A value outside the enumerators looks like a warning without words, never like success.
    return {LineIconKind::warning, colors.warning, {}};
}

QWidget* pairSignals(const QList<PairSignal>& pairs, const QList<AiViaConfig>& vias, const QWidget* context) {
    QWidget* list = plainColumn(6);
    list->setObjectName("ai_pair_signals");
    // Each row is created without a parent; adding it to the layout makes the list its owner. No
    // pairs give an empty column, not a null pointer.
    for (const PairSignal& pair : pairs) list->layout()->addWidget(pairRow(pair, vias, context));
    return list;
}

QWidget* echoWarning(const QWidget* context) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(context);
    QLabel* text = styledText(pickFor(context, "Strong echo: to align the timing, measure outdoors.",
                                      "Eco fuerte: para alinear el tiempo, mide al aire libre.",
                                      "Eco forte: para alinhar o tempo, meça ao ar livre."),
                              AppTypography::bodySmall(colors.textPrimary));
    // The box is returned without being placed, so the caller has to put it into a layout or give
    // it a parent.
    return new TintedBox(colors.warning, iconBeside(LineIconKind::graphicEqualizer, colors.warning, 18, text),
                         "ai_echo_warning");
}

}  // namespace quorvalen

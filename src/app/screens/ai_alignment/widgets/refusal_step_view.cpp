/*
 * Builds the two pages shown when a measurement could not be used: one with the service's reason
 * and advice, one for a way that gave no signal. Both constructors fill a column with a badge and
 * title, the texts and the buttons, then hand it to cardPage, which puts it in a scrolling card
 * inside the view. The culprit ids in the inputs decide the retry button on the first page and the
 * title on the second. Clicks go out through callbacks in inputs_, and an empty callback makes the
 * click do nothing.
 */
#include "screens/ai_alignment/widgets/refusal_step_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/models/ai_alignment_flow_state.h"
#include "screens/ai_alignment/widgets/proposal_texts.h"
#include "screens/ai_alignment/widgets/step_parts.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"

namespace quorvalen {

namespace {

constexpr int kBadge = 44;

// A round badge in a colour beside the title.
QWidget* headRow(LineIconKind icon, const QColor& color, int borderAlpha, QLabel* title) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* badge = new QWidget;
    badge->setObjectName("ai_refusal_badge");
    badge->setFixedSize(kBadge, kBadge);
    badge->setAttribute(Qt::WA_StyledBackground);
    QColor fill = color;
    // 38 of 255 gives a fill of about 15 % opacity. The border's opacity comes from the caller:
    // 110 for the softer refusal badge, 255 for the solid one of the weak way.
    fill.setAlpha(38);
    QColor border = color;
    border.setAlpha(borderAlpha);
    // The id selector must match the object name set above. It also keeps the border and
    // background off the icon, which is a child of the badge and would otherwise take them over. A
    // radius of 44 / 2 = 22 turns the square into a circle.
    badge->setStyleSheet(QStringLiteral("#ai_refusal_badge { background: %1; border: 1px solid %2; border-radius: %3px; }")
                             .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb))
                             .arg(kBadge / 2));
    auto* mark = new LineIcon(icon, 24, badge);
    mark->setColor(color);
    // The badge has no layout, so the icon is centred by hand: (44 - 24) / 2 leaves 10 px on each
    // side.
    mark->move((kBadge - 24) / 2, (kBadge - 24) / 2);
    line->addWidget(badge);
    line->addWidget(title, 1);
    return row;
}

// Gives the view its layout, so it must be called once per view, since a widget holds one layout.
// The card's own title stays empty because headRow already put one inside the content.
QWidget* cardPage(const QuorvalenTheme& colors, QWidget* content, QWidget* view) {
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(16, 12, 16, 16);
    QWidget* card = scrollingStepCard(colors, {}, content, RefusalStepView::kMaxWidth);
    layout->addWidget(card);
    return card;
}

QString anyFailedTitle(const QWidget* context) {
    return pickFor(context, "That measurement didn't come out right", "Esa medición no salió bien",
                   "Essa medição não saiu direito");
}

QString measureAgainText(const QWidget* context) {
    return pickFor(context, "Measure again", "Medir de nuevo", "Medir novamente");
}

}  // namespace

RefusalStepView::RefusalStepView(Inputs inputs, const QWidget* context, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName("ai_refusal");
    const QuorvalenTheme& colors = QuorvalenTheme::of(context);
    // One branch makes a new object, so the conditional yields a temporary; binding it to a const
    // reference keeps it alive until the constructor ends. Without a refusal the lookups below
    // find an empty object and give empty texts.
    const nlohmann::json& refusal =
        inputs_.interrupt.refusal ? *inputs_.interrupt.refusal : nlohmann::json::object();

    QWidget* content = plainColumn(14);
    // The cast relies on plainColumn making a vertical layout; addSpacing and the stretch and
    // alignment arguments below need that type.
    auto* column = static_cast<QVBoxLayout*>(content->layout());
    column->addWidget(headRow(LineIconKind::earOff, colors.warning, 110,
                              styledText(anyFailedTitle(context), AppTypography::cardTitle(colors.textPrimary),
                                         "ai_refusal_title")));
    column->addWidget(styledText(proposal_texts::textOf(refusal, "rationale_pt"), AppTypography::body(colors.textPrimary),
                                 "ai_refusal_rationale"));
    column->addWidget(new TintedBox(
        colors.info,
        iconBeside(LineIconKind::lightbulb, colors.info, 18,
                   styledText(proposal_texts::textOf(refusal, "what_to_fix_pt"), AppTypography::bodySmall(colors.textPrimary),
                              "ai_refusal_what_to_fix")),
        "ai_refusal_advice"));
    column->addSpacing(4);
    // With known culprits, measuring just those ways is the main action and a full new measurement
    // shrinks to a flat text button. Without them the full measurement takes the main place. Both
    // forms of that button share one object name and one callback, so code that looks it up by
    // name finds it either way.
    if (!inputs_.culpritViaIds.isEmpty()) {
        QPushButton* retry = primaryAction(colors,
                                           pickFor(context, "Re-measure only: ", "Volver a medir solo: ", "Medir de novo só: ") +
                                               viaLabels(inputs_.vias, inputs_.culpritViaIds),
                                           LineIconKind::restart, "ai_refusal_retry_culprits");
        connect(retry, &QPushButton::clicked, this, [this] {
            if (inputs_.onRetryCulprits) inputs_.onRetryCulprits();
        });
        column->addWidget(retry);
        auto* again = new QPushButton(measureAgainText(context));
        again->setObjectName("ai_refusal_measure_again");
        again->setFlat(true);
        again->setMinimumHeight(40);
        again->setCursor(Qt::PointingHandCursor);
        again->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: %1; font-weight: 600; }")
                                 .arg(colors.accent.name()));
        connect(again, &QPushButton::clicked, this, [this] {
            if (inputs_.onMeasureAgain) inputs_.onMeasureAgain();
        });
        column->addWidget(again, 0, Qt::AlignHCenter);
    } else {
        QPushButton* again = primaryAction(colors, measureAgainText(context), LineIconKind::restart, "ai_refusal_measure_again");
        connect(again, &QPushButton::clicked, this, [this] {
            if (inputs_.onMeasureAgain) inputs_.onMeasureAgain();
        });
        column->addWidget(again);
    }
    cardPage(colors, content, this);
}

// Differs from the refusal page in that its advice is fixed and nothing is read from a refusal
// object. Known culprits are named after "No signal: "; without any, the title falls back to the
// general one of the other page.
WeakViaRefusalView::WeakViaRefusalView(Inputs inputs, const QWidget* context, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName("ai_weak_via_at_ceiling");
    const QuorvalenTheme& colors = QuorvalenTheme::of(context);
    const QString title = inputs_.culpritViaIds.isEmpty()
                              ? anyFailedTitle(context)
                              : pickFor(context, "No signal: ", "Sin señal: ", "Sem sinal: ") +
                                    viaLabels(inputs_.vias, inputs_.culpritViaIds);

    QWidget* content = plainColumn(14);
    auto* column = static_cast<QVBoxLayout*>(content->layout());
    column->addWidget(headRow(LineIconKind::speakerOff, colors.danger, 255,
                              styledText(title, AppTypography::cardTitle(colors.danger), "ai_weak_via_title")));
    column->addWidget(styledText(pickFor(context, "Raise this via's gain in the processor or the amplifier and measure again.",
                                         "Sube la ganancia de esta vía en el procesador o en el amplificador y mide de nuevo.",
                                         "Aumente o ganho desta via no processador ou no amplificador e meça novamente."),
                                 AppTypography::body(colors.textPrimary), "ai_weak_via_advice"));
    column->addSpacing(4);
    QPushButton* again = primaryAction(colors, measureAgainText(context), LineIconKind::restart, "ai_weak_via_measure_again");
    connect(again, &QPushButton::clicked, this, [this] {
        if (inputs_.onMeasureAgain) inputs_.onMeasureAgain();
    });
    column->addWidget(again);
    // Ending the session is the outlined second choice under measuring again, and it is offered
    // whether or not a culprit is known.
    QPushButton* end = outlinedAction(colors, pickFor(context, "End session", "Terminar sesión", "Encerrar sessão"),
                                      LineIconKind::close, "ai_weak_via_end", 52);
    connect(end, &QPushButton::clicked, this, [this] {
        if (inputs_.onEndSession) inputs_.onEndSession();
    });
    column->addWidget(end);
    cardPage(colors, content, this);
}

}  // namespace quorvalen

/*
 * Builds the page for a verification: a verdict with region rows and answer buttons when the
 * interrupt asks for a judgement, otherwise a card for the saved measurement with a sign that
 * fades in. The constructor creates the widgets once from the inputs and takes language and
 * colours from the context widget. The report is read through a lookup that tolerates missing
 * fields. Afterwards a resize adjusts the sign's side and the arrangement of the buttons, and
 * clicks leave through the input callbacks.
 */
#include "screens/ai_alignment/widgets/verdict_step_view.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/screen/frame_card.h"
#include "screens/ai_alignment/widgets/kept_gains_bars.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "screens/ai_alignment/widgets/proposal_texts.h"
#include "screens/ai_alignment/widgets/step_parts.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/fixed_decimals.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

namespace {

// Looks a key up without throwing: a value that is not an object, or a missing key, yields one
// shared null. It is static because a reference is returned. Comparing that null with a text or a
// bool is simply false, so callers need no test of their own. A found value refers into the given
// object and must not outlive it.
const nlohmann::json& verdictFieldOf(const nlohmann::json& object, const char* key) {
    static const nlohmann::json none;
    if (!object.is_object()) return none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

// A number of a region with its decimals; "—" when it is missing or not a number.
QString numberOf(const nlohmann::json& region, const char* key, int decimals) {
    const nlohmann::json& value = verdictFieldOf(region, key);
    return value.is_number() ? fixedDecimals(value.get<double>(), decimals) : QStringLiteral("\u2014");
}

QWidget* sendFailure(const QString& text, const QuorvalenTheme& colors, const QString& key) {
    return new TintedBox(colors.danger, styledText(text, AppTypography::bodySmall(colors.danger)), key);
}

}  // namespace

// With no entrance, or when motionFor gives zero, no animation is created and grow_ stays null,
// which entrance() reads as finished.
ConclusionSign::ConclusionSign(Scheduler& scheduler, const QColor& color, bool enters, QWidget* parent)
    : QWidget(parent), color_(color) {
    setObjectName("ai_conclusion_sign");
    const Millis duration = enters ? motionFor(this, kEntrance) : Millis(0);
    if (duration.count() > 0) {
        grow_ = new FrameAnimation(scheduler, duration, this);
        // A tick only asks for a repaint; paintEvent works the picture out from the animation's
        // value.
        connect(grow_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
        grow_->setValue(0);
        grow_->animateTo(1);
    }
}

void ConclusionSign::setSide(int side) { setFixedSize(side, side); }

double ConclusionSign::entrance() const {
    // The curve is fast at first and slow at the end: halfway through the time it already gives
    // 0.875.
    return grow_ ? QEasingCurve(QEasingCurve::OutCubic).valueForProgress(grow_->value()) : 1.0;
}

void ConclusionSign::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = entrance();
    painter.setOpacity(t);
    // With the origin in the centre, the scale grows the sign about its middle and the rings can
    // be drawn around (0, 0).
    painter.translate(width() / 2.0, height() / 2.0);
    // Grows from 85 % to the full size: at t = 0.5 the scale is 0.925.
    const double scale = 0.85 + 0.15 * t;
    painter.scale(scale, scale);
    const double size = width();
    const auto alpha = [this](int a) {
        QColor c = color_;
        c.setAlpha(a);
        return c;
    };
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(alpha(28), 1.2));
    // One pixel short of half the side, so that the 1.2 px stroke is not cut at the widget's edge.
    painter.drawEllipse(QPointF(0, 0), size / 2 - 1, size / 2 - 1);
    painter.setPen(QPen(alpha(64), 1.2));
    painter.drawEllipse(QPointF(0, 0), size * 0.41, size * 0.41);
    painter.setPen(QPen(alpha(120), 1.6));
    painter.setBrush(alpha(24));
    painter.drawEllipse(QPointF(0, 0), size * 0.32, size * 0.32);
    const double icon = size * 0.34;
    paintLineIcon(painter, LineIconKind::check, QRectF(-icon / 2, -icon / 2, icon, icon), color_);
}

VerdictStepView::VerdictStepView(Scheduler& scheduler, Inputs inputs, const QWidget* context, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName("ai_verdict");
    // Has to be installed before the branch below, because judged() fetches it back from the
    // widget to add its parts.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(12);
    if (inputs_.interrupt.judges()) {
        judged(context);
    } else {
        layout->addWidget(conclusion(scheduler, context), 1);
    }
}

// The fallback is an object rather than null, so judged() can call contains() on the result
// without a test.
const nlohmann::json& VerdictStepView::report() const {
    static const nlohmann::json empty = nlohmann::json::object();
    return inputs_.interrupt.report && inputs_.interrupt.report->is_object() ? *inputs_.interrupt.report : empty;
}

// A missing verdict or any other text counts as not approved, which leads to the warning tone and
// the finish-as-it-is wording.
bool VerdictStepView::isApproved() const { return verdictFieldOf(report(), "verdict") == "aprovado"; }

// An empty label also tells verdictActions() to leave the redo button out. 2.9 is cut to 2 and
// gives the crossover; 0.9 is cut to 0 and gives nothing.
QString VerdictStepView::culpritLabel(const nlohmann::json& culpritStage, const QWidget* context) {
    if (!culpritStage.is_number()) return {};
    // Cut toward zero; a number outside the stages is no stage, and never reaches the integer cast.
    const double stage = std::trunc(culpritStage.get<double>());
    // Written as a negation so that a NaN, which fails both comparisons, would be turned away too.
    if (!(stage >= 1.0 && stage <= 3.0)) return {};
    switch (static_cast<int>(stage)) {
        case 1: return pickFor(context, "gain", "ganancia", "ganho");
        case 2: return pickFor(context, "crossover", "cruce", "crossover");
        case 3: return pickFor(context, "delay and polarity", "retardo y polaridad", "atraso e polaridade");
        default: return {};
    }
}

// A height of 300 gives 72; up to 292 the side stays at 64, and from 396 on at 168.
int VerdictStepView::signSide(int availableHeight) { return std::clamp(availableHeight - 228, 64, 168); }

// Null means there is nothing to show, so both callers test the result before adding it. The
// reading may be absent even with gainsKept set, and is passed on as it is.
QWidget* VerdictStepView::keptGainsReportOrNone(const QWidget* context) {
    if (!inputs_.gainsKept) return nullptr;
    return keptGainsReport(inputs_.keptGains, inputs_.vias, inputs_.stagesWritten, context);
}

QWidget* VerdictStepView::regionRows(const QWidget* context) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(context);
    QWidget* rows = plainColumn(8);
    rows->setObjectName("ai_verdict_regions");
    // This cast, like those in judged() and conclusion(), holds only as long as plainColumn gives
    // its widget a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(rows->layout());
    // Regions that are not a list show no rows.
    const nlohmann::json& regions = verdictFieldOf(report(), "regions");
    if (!regions.is_array()) return rows;
    int index = 0;
    for (const nlohmann::json& region : regions) {
        // Skipped before the index advances, so the row names have no gaps: three entries with a
        // stray number in the middle give rows 0 and 1.
        if (!region.is_object()) continue;
        // Only a JSON true passes; a missing flag, a number or a text shows the region as failed.
        const bool passed = verdictFieldOf(region, "passed") == true;
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("ai_verdict_region_%1").arg(index++));
        row->setProperty("passed", passed);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* mark = new LineIcon(passed ? LineIconKind::checkCircle : LineIconKind::cancelCircle, 18);
        mark->setColor(passed ? colors.success : colors.danger);
        line->addWidget(mark);
        // Limits of 80 and 120 read "80–120 Hz"; a missing limit leaves its dash in place and the
        // row still appears.
        QLabel* band = styledText(numberOf(region, "f_lo_hz", 0) + QStringLiteral("\u2013") + numberOf(region, "f_hi_hz", 0) +
                                      QStringLiteral(" Hz"),
                                  AppTypography::body(colors.textPrimary), "ai_verdict_region_band");
        band->setWordWrap(false);
        line->addWidget(band);
        QLabel* numbers = styledText(
            pickFor(context, "cancellation ", "cancelación ", "cancelamento ") + numberOf(region, "cancellation_db", 1) +
                QStringLiteral(" dB · ") + pickFor(context, "cabin ", "cabina ", "cabine ") +
                numberOf(region, "ripple_db", 1) + QStringLiteral(" dB"),
            AppTypography::bodySmall(colors.textSecondary), "ai_verdict_region_numbers");
        numbers->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The stretch hands the rest of the line to the numbers, so the band keeps its own width
        // and the numbers end at the right edge.
        line->addWidget(numbers, 1);
        column->addWidget(row);
    }
    return rows;
}

// Adds its parts straight to the view's layout, so the content it returns is already placed and
// the constructor ignores it. conclusion() differs: its page still has to be added by the caller.
QWidget* VerdictStepView::judged(const QWidget* context) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(context);
    const bool approved = isApproved();
    const QColor tone = approved ? colors.success : colors.warning;
    QString narrative;
    // The narrative is used as soon as its key is present, whatever its type; the diagnosis is
    // read only when the key is absent.
    if (verdictFieldOf(report(), "narrative_pt").is_string() || report().contains("narrative_pt"))
        narrative = proposal_texts::textOf(report(), "narrative_pt");
    else
        narrative = proposal_texts::textOf(report(), "diagnosis_pt");

    QWidget* content = plainColumn(12);
    auto* column = static_cast<QVBoxLayout*>(content->layout());
    auto* head = new TintedBox(tone,
                               iconBeside(approved ? LineIconKind::verified : LineIconKind::tune, tone, 22,
                                          styledText(narrative, AppTypography::body(colors.textPrimary), "ai_verdict_narrative")),
                               "ai_verdict_title");
    column->addWidget(head);
    column->addWidget(styledText(pickFor(context, "Crossover regions", "Regiones de cruce", "Regiões de crossover"),
                                 AppTypography::labelNormal(colors.textSecondary), "ai_verdict_regions_heading"));
    column->addWidget(regionRows(context));
    if (QWidget* kept = keptGainsReportOrNone(context)) column->addWidget(kept);

    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // The card takes the stretch, so the error note and the answers keep their own height below
    // it.
    layout->addWidget(scrollingStepCard(colors, pickFor(context, "Final check", "Verificación final", "Verificação final"),
                                        content, kMaxWidth),
                      1);
    if (inputs_.errorMessage) {
        QWidget* note = sendFailure(*inputs_.errorMessage, colors, "ai_verdict_error");
        note->setMaximumWidth(kMaxWidth);
        layout->addWidget(centredUpTo(note));
    }
    QWidget* actions = verdictActions(culpritLabel(verdictFieldOf(report(), "culprit_stage"), context), context);
    actions->setMaximumWidth(kMaxWidth);
    layout->addWidget(centredUpTo(actions));
    return content;
}

QWidget* VerdictStepView::verdictActions(const QString& culprit, const QWidget* context) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(context);
    const bool approved = isApproved();
    actionArea_ = new QWidget;
    actionArea_->setObjectName("ai_verdict_actions");
    approve_ = primaryAction(colors,
                             approved ? pickFor(context, "Approve & continue", "Aprobar y continuar", "Aprovar e continuar")
                                      : pickFor(context, "Finish as it is", "Terminar así", "Terminar assim"),
                             LineIconKind::check, "ai_verdict_approve");
    // The callbacks are tested at each click because they may be unset; the click then does
    // nothing.
    connect(approve_, &QPushButton::clicked, this, [this] {
        if (inputs_.onApprove) inputs_.onApprove();
    });
    // A redo needs a stage to name. Otherwise retry_ stays null, which the enabling loop and
    // arrangeActions() allow for.
    if (!approved && !culprit.isEmpty()) {
        retry_ = outlinedAction(colors, pickFor(context, "Redo: ", "Rehacer: ", "Refazer: ") + culprit, LineIconKind::sync,
                                "ai_verdict_retry", 52);
        connect(retry_, &QPushButton::clicked, this, [this] {
            if (inputs_.onRetry) inputs_.onRetry();
        });
    }
    reject_ = outlinedAction(colors, pickFor(context, "Reject", "Rechazar", "Rejeitar"), LineIconKind::close,
                             "ai_verdict_reject", 52);
    connect(reject_, &QPushButton::clicked, this, [this] {
        if (inputs_.onReject) inputs_.onReject();
    });
    for (QPushButton* button : {approve_, retry_, reject_})
        if (button) button->setEnabled(!inputs_.busy);
    arrangeActions();
    return actionArea_;
}

void VerdictStepView::arrangeActions() {
    // Resizes of the conclusion come through here too, and it has no action area.
    if (!actionArea_) return;
    // The width inside the 16 px side margins, capped at kMaxWidth: a view 671 wide leaves 639 and
    // splits the buttons, 672 leaves 640 and keeps one line. Without a redo, one line is used at
    // any width.
    const bool oneLine = !retry_ || std::min(width() - 32, kMaxWidth) >= kOneLineWidth;
    // An empty optional equals neither value, so the first call lays the buttons out; later
    // resizes do so only when they cross the threshold.
    if (oneLine_ == oneLine) return;
    oneLine_ = oneLine;
    QList<std::pair<QPushButton*, int>> others;
    if (retry_) others.append({retry_, 1});
    others.append({reject_, 0});
    layOutActions(actionArea_, approve_, others, oneLine);
}

QWidget* VerdictStepView::conclusion(Scheduler& scheduler, const QWidget* context) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(context);
    QWidget* inner = plainColumn(14);
    auto* column = static_cast<QVBoxLayout*>(inner->layout());
    sign_ = new ConclusionSign(scheduler, colors.success, inputs_.enters);
    // The height at this point is the one before the view is laid out; resizeEvent sets the side
    // again from the real one.
    sign_->setSide(signSide(height()));
    column->addWidget(sign_, 0, Qt::AlignHCenter);
    QLabel* saved = styledText(pickFor(context, "Final measurement saved.", "Medición final guardada.", "Medição final salva."),
                               AppTypography::instructionLarge(colors.textPrimary), "ai_conclusion_text");
    saved->setAlignment(Qt::AlignCenter);
    column->addWidget(saved);
    if (QWidget* kept = keptGainsReportOrNone(context)) column->addWidget(kept);
    if (inputs_.errorMessage) column->addWidget(sendFailure(*inputs_.errorMessage, colors, "ai_conclusion_error"));
    QPushButton* finish = primaryAction(colors, pickFor(context, "Finish", "Terminar", "Concluir"), LineIconKind::check,
                                        "ai_conclusion_finish");
    finish->setEnabled(!inputs_.busy);
    // Finishing runs the same callback as approving a verdict, so the owner needs no separate
    // answer for this page.
    connect(finish, &QPushButton::clicked, this, [this] {
        if (inputs_.onApprove) inputs_.onApprove();
    });
    column->addWidget(finish);

    auto* card = new FrameCard(inner, QMargins(24, 24, 24, 24), kConclusionWidth);
    auto* page = new QWidget;
    page->setObjectName("ai_conclusion");
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    // Equal stretches above and below hold the card in the middle when the page is taller than it.
    pageColumn->addStretch(1);
    pageColumn->addWidget(centredUpTo(card));
    pageColumn->addStretch(1);
    return scrollingPage(page);
}

void VerdictStepView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (sign_) sign_->setSide(signSide(event->size().height()));
    arrangeActions();
}

}  // namespace quorvalen

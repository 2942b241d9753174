/*
 * Builds and updates the page on which a round of measurements is started, redone and moved on,
 * with a live sheet that fades in over it while a capture is under way. The widgets are created
 * once in the constructor. After that, each new set of inputs replaces the stored one, and a
 * single refresh derives texts, colours and visibility from it. Button clicks go out through the
 * callbacks in those inputs, so the page holds no measuring logic. Geometry is set by hand:
 * refresh and resizing both end in the same fitting step, which gives the curve card the height
 * the rest of the page leaves over.
 */
#include "screens/ai_alignment/widgets/measure/measure_step_view.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/widgets/level_setup/level_button_style.h"
#include "screens/ai_alignment/widgets/measure/ai_live_chart.h"
#include "screens/ai_alignment/widgets/measure/live_measure_modal.h"
#include "screens/ai_alignment/widgets/measure/measure_labels.h"
#include "screens/ai_alignment/widgets/measure/measure_parts.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "theme/always_dark_theme.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/branded_surface_card.h"
#include "widgets/frame_animation.h"
#include "widgets/layout_clearing.h"
#include "widgets/line_icon.h"
#include "widgets/plain_scroll_area.h"

namespace quorvalen {

namespace {

constexpr int kCurveGap = 24;
constexpr int kMinCurve = 120;
constexpr int kMaxCurve = 4000;

// Falls back to the current language when the widget finds no localizations of its own.
const AppLocalizations& textsOf(const QWidget* widget) {
    const AppLocalizations* own = AppLocalizations::of(widget);
    return own ? *own : currentL10n();
}

// Plain text keeps markup characters in a message literal and its line breaks intact. The label
// starts without a parent; the layout it is added to gives it one.
QLabel* wrapping(const QString& key) {
    auto* label = new QLabel;
    label->setObjectName(key);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// page_ must be initialised before scroll_ and pageColumn_, which both use it; the members'
// declaration order decides this, not the order of this list. The closing refresh touches nearly
// every widget, so it has to stay last.
MeasureStepView::MeasureStepView(Scheduler& scheduler, MeasureStepInputs inputs, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), inputs_(std::move(inputs)), page_(new QWidget),
      scroll_(plainScrollArea(page_, this)), pageColumn_(new QVBoxLayout(page_)), badge_(new AutomationBadge(scheduler)),
      chips_(new ViaProgressChips), count_(new QLabel), beforeRow_(new QWidget), before_(wrapping("ai_measure_before")),
      instruction_(wrapping("ai_measure_instruction")), sweepNote_(wrapping("ai_sweep_relative_note")),
      guidanceSlot_(new QWidget), curveCard_(new QWidget), chart_(new AiLiveChart(scheduler)),
      error_(wrapping("ai_measure_error")), confirmation_(new QWidget), confirmationText_(wrapping("ai_label_mismatch_text")),
      confirmMismatch_(new QPushButton), cancelMismatch_(new QPushButton), actions_(new QWidget), main_(new QPushButton),
      redo_(new QPushButton), sheet_(new LiveMeasureModal(scheduler, this)),
      sheetFade_(new FrameAnimation(scheduler, kSheetFade, this)) {
    setObjectName("ai_measure_step");
    count_->setObjectName("ai_measure_count");

    auto* beforeLine = new QHBoxLayout(beforeRow_);
    beforeLine->setContentsMargins(0, 0, 0, 0);
    beforeLine->setSpacing(8);
    auto* tune = new LineIcon(LineIconKind::tune, 18);
    tune->setObjectName("ai_measure_before_icon");
    beforeLine->addWidget(tune, 0, Qt::AlignTop);
    beforeLine->addWidget(before_, 1);

    auto* instructionBox = new QWidget;
    // refresh finds the box by this name and dereferences the result unchecked, and its stylesheet
    // selector repeats the name. Change all three together.
    instructionBox->setObjectName("ai_measure_instruction_box");
    instructionBox->setAttribute(Qt::WA_StyledBackground);
    auto* instructionColumn = new QVBoxLayout(instructionBox);
    instructionColumn->setContentsMargins(12, 10, 12, 10);
    instructionColumn->setSpacing(6);
    instructionColumn->addWidget(beforeRow_);
    instructionColumn->addWidget(instruction_);
    instructionColumn->addWidget(sweepNote_);

    auto* progressRow = new QHBoxLayout;
    progressRow->setSpacing(8);
    progressRow->addWidget(chips_, 1);
    progressRow->addWidget(count_, 0, Qt::AlignRight | Qt::AlignVCenter);

    auto* guidanceColumn = new QVBoxLayout(guidanceSlot_);
    guidanceColumn->setContentsMargins(0, 0, 0, 0);

    auto* top = new QWidget;
    auto* topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(0, 0, 0, 0);
    topColumn->setSpacing(12);
    topColumn->addWidget(badge_);
    topColumn->addLayout(progressRow);
    topColumn->addWidget(instructionBox);
    topColumn->addWidget(guidanceSlot_);
    auto* card = new BrandedSurfaceCard(top, QMargins(16, 16, 16, 16));
    card->setObjectName("ai_measure_card");
    // The card grows with its wrapped chips and texts; the page's closing stretch takes the rest.
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    curveCard_->setObjectName("ai_measure_curve_card");
    auto* curveColumn = new QVBoxLayout(curveCard_);
    curveColumn->setContentsMargins(0, 0, 0, 0);
    curveColumn->addWidget(new InstrumentPlate(chart_));

    confirmation_->setObjectName("ai_label_mismatch");
    confirmation_->setAttribute(Qt::WA_StyledBackground);
    auto* confirmationColumn = new QVBoxLayout(confirmation_);
    confirmationColumn->setContentsMargins(16, 14, 16, 14);
    confirmationColumn->setSpacing(10);
    auto* confirmationTitle = new QLabel;
    // Looked up by this name in refresh, as the title has no member of its own.
    confirmationTitle->setObjectName("ai_label_mismatch_title");
    confirmationColumn->addWidget(confirmationTitle);
    confirmationColumn->addWidget(confirmationText_);
    auto* confirmationButtons = new QHBoxLayout;
    confirmationButtons->setSpacing(10);
    confirmMismatch_->setObjectName("ai_label_mismatch_confirm");
    cancelMismatch_->setObjectName("ai_label_mismatch_cancel");
    for (QPushButton* button : {confirmMismatch_, cancelMismatch_}) {
        button->setFixedHeight(44);
        confirmationButtons->addWidget(button, 1);
    }
    confirmationColumn->addLayout(confirmationButtons);

    auto* actionRow = new QHBoxLayout(actions_);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(12);
    main_->setFixedHeight(52);
    redo_->setObjectName("ai_measure_redo");
    redo_->setFixedHeight(52);
    actionRow->addWidget(main_, 1);
    actionRow->addWidget(redo_);

    // The state is read at click time, so one connection serves both roles of the button. An empty
    // callback makes the click do nothing.
    connect(main_, &QPushButton::clicked, this, [this] {
        const auto& action = inputs_.state.isRoundComplete() ? inputs_.onAdvance : inputs_.onStart;
        if (action) action();
    });
    connect(redo_, &QPushButton::clicked, this, [this] {
        if (inputs_.onRedo) inputs_.onRedo();
    });
    connect(confirmMismatch_, &QPushButton::clicked, this, [this] {
        if (inputs_.onConfirmLabelMismatch) inputs_.onConfirmLabelMismatch();
    });
    connect(cancelMismatch_, &QPushButton::clicked, this, [this] {
        if (inputs_.onCancelLabelMismatch) inputs_.onCancelLabelMismatch();
    });

    pageColumn_->setContentsMargins(16, 16, 16, 16);
    pageColumn_->setSpacing(12);
    pageColumn_->addWidget(card);
    pageColumn_->addWidget(curveCard_);
    pageColumn_->addWidget(error_);
    pageColumn_->addWidget(confirmation_);
    pageColumn_->addWidget(actions_);
    pageColumn_->addStretch(1);
    scroll_->setObjectName("ai_measure_scroll");

    // The sheet starts hidden and fully transparent, matching a fade value of 0. The effect
    // belongs to the sheet once it is set, and followSheet reaches it from there.
    auto* fade = new QGraphicsOpacityEffect(sheet_);
    fade->setOpacity(0);
    sheet_->setGraphicsEffect(fade);
    sheet_->hide();
    connect(sheetFade_, &FrameAnimation::ticked, this, &MeasureStepView::followSheet);
    refresh();
}

void MeasureStepView::setInputs(MeasureStepInputs inputs) {
    inputs_ = std::move(inputs);
    refresh();
}

// Tells where the sheet is heading, not what is on screen: it is already false while the sheet is
// still fading out.
bool MeasureStepView::showsSheet() const { return sheetWanted_; }

// Theme and texts are looked up from this widget, so a new parent or palette can change both.
// Clearing the guidance key makes refresh rebuild that card even though its text is the same.
void MeasureStepView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) {
        shownGuidance_.clear();
        refresh();
    }
}

// Outside compact mode the curve gets what the other content leaves. The page's size hint includes
// the card only while it is shown, so its present height is subtracted only then. With a view of
// 900, a hint of 700 and a card of 300, the others take 400 and the curve gets 900 - 400 - 24 =
// 476. A view of 500 would leave 76, which is raised to 120. Visibility is asked relative to
// page_, so the answer holds before the window is shown.
int MeasureStepView::curveCardHeight() const {
    if (isCompact()) return kCompactCurveHeight;
    const int others = page_->sizeHint().height() - (curveCard_->isVisibleTo(page_) ? curveCard_->height() : 0);
    return std::clamp(height() - others - kCurveGap, kMinCurve, kMaxCurve);
}

// Safe to repeat with unchanged inputs: the guidance card and the fade, which should not restart,
// are each guarded by a remembered value.
void MeasureStepView::refresh() {
    const AiAlignmentFlowState& state = inputs_.state;
    const AppLocalizations& l10n = textsOf(this);
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);

    badge_->setVisible(inputs_.automationOn);
    if (inputs_.automationOn)
        badge_->setInputs(state, {inputs_.automationNote, inputs_.isolatedViaId, inputs_.othersMutedViaId,
                                  inputs_.areViasReleasedCleanly, inputs_.automationBusy});
    chips_->setState(state);
    count_->setText(l10n.pick("%1 of %2 measurements", "%1 de %2 mediciones", "%1 de %2 medições")
                        .arg(state.capturedCount())
                        .arg(state.totalCaptures()));
    applyTextStyle(count_, AppTypography::labelNormal(colors.textSecondary));

    // The colours are written as HexArgb because the default name() drops the alpha and would
    // paint an opaque box.
    QColor tint = colors.info;
    tint.setAlpha(24);
    page_->findChild<QWidget*>("ai_measure_instruction_box")
        ->setStyleSheet(QStringLiteral("#ai_measure_instruction_box { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(tint.name(QColor::HexArgb), [&] {
                                QColor line = colors.info;
                                line.setAlpha(80);
                                return line.name(QColor::HexArgb);
                            }()));
    const std::optional<QString> before = measure_labels::beforeMeasuringHint(l10n, state, inputs_.automationOn,
                                                                              inputs_.asksToClearAlignmentByHand);
    beforeRow_->setVisible(before.has_value());
    if (before) before_->setText(*before);
    for (LineIcon* icon : beforeRow_->findChildren<LineIcon*>()) icon->setColor(colors.info);
    applyTextStyle(before_, AppTypography::bodySmall(colors.info));
    instruction_->setText(measure_labels::instructionText(l10n, state, inputs_.automationOn, inputs_.isolatedViaId));
    applyTextStyle(instruction_, AppTypography::body(colors.textPrimary));
    const bool sweep = state.engineKind == AlignmentEngineKind::sweep;
    sweepNote_->setVisible(sweep);
    sweepNote_->setText(l10n.pick("Curves are relative (phone microphone, uncalibrated): they are comparable between "
                                  "ways measured in the same session, not absolute SPL.",
                                  "Las curvas son relativas (micrófono del teléfono, sin calibrar): se comparan entre "
                                  "vías medidas en la misma sesión, no son SPL absoluto.",
                                  "As curvas são relativas (microfone do celular, sem calibração): comparam-se entre "
                                  "vias medidas na mesma sessão, não são SPL absoluto."));
    applyTextStyle(sweepNote_, AppTypography::bodySmall(colors.textSecondary));

    // Guidance is keyed by the number of ways, so three ways need an entry under 3. micGuidance is
    // asked only when that entry exists.
    const bool hasGuidance = state.micGuidanceByViaCount.contains(int(state.vias.size()));
    const std::optional<MicrophoneGuidance> guidance = hasGuidance ? state.micGuidance() : std::nullopt;
    // The trailing bar keeps guidance whose texts are both empty ("|") distinct from no guidance
    // at all (an empty key).
    const QString guidanceKey =
        guidance ? guidance->posicionamentoPt + measure_labels::distanceLine(l10n, *guidance) + "|" : QString();
    if (guidanceKey != shownGuidance_) {
        shownGuidance_ = guidanceKey;
        deleteLayoutItems(guidanceSlot_->layout());
        if (guidance) guidanceSlot_->layout()->addWidget(new MicGuidanceCard(*guidance));
    }
    guidanceSlot_->setVisible(guidance.has_value());

    // A frame without frequencies counts as no curve. The chart then keeps its last frame behind
    // the hidden card.
    const bool hasCurve = state.latestFrame && !state.latestFrame->frequenciesHz.isEmpty();
    curveCard_->setVisible(hasCurve);
    if (hasCurve) chart_->setFrame(*state.latestFrame);

    // While a label mismatch awaits an answer, the same message appears in the confirmation box
    // instead, so it is not shown twice.
    const bool showsError = state.errorMessage && !state.needsLabelConfirmation;
    error_->setVisible(showsError);
    if (showsError) {
        // The message comes first, then each detail on a line of its own.
        QStringList lines{*state.errorMessage};
        lines << state.errorDetails;
        error_->setText(lines.join('\n'));
        QColor fill = colors.danger;
        fill.setAlpha(30);
        error_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; padding: 10px 12px; }")
                                  .arg(fill.name(QColor::HexArgb), colors.danger.name()));
    }

    // The confirmation replaces the action row, so measuring and redoing are out of reach until
    // the question is settled.
    confirmation_->setVisible(state.needsLabelConfirmation);
    actions_->setVisible(!state.needsLabelConfirmation);
    if (state.needsLabelConfirmation) {
        confirmation_->setStyleSheet(QStringLiteral("#ai_label_mismatch { background: %1; border: 1px solid %2; border-radius: 14px; }")
                                         .arg(colors.surfaceRaised.name(), colors.border.name()));
        auto* title = confirmation_->findChild<QLabel*>("ai_label_mismatch_title");
        title->setText(l10n.pick("Can you double-check this?", "¿Puedes revisarlo?", "Pode conferir isto?"));
        applyTextStyle(title, AppTypography::cardTitle(colors.textPrimary));
        confirmationText_->setText(state.errorMessage.value_or(QString()));
        applyTextStyle(confirmationText_, AppTypography::body(colors.textSecondary));
        confirmMismatch_->setText(l10n.pick("It's right, send it", "Está bien, envíalo", "Está certo, enviar"));
        stylePrimaryLevelButton(confirmMismatch_, colors, 12);
        cancelMismatch_->setText(l10n.pick("Measure again", "Medir de nuevo", "Medir de novo"));
        styleOutlinedLevelButton(cancelMismatch_, colors, 12);
    }

    main_->setVisible(!state.isLive);
    const bool complete = state.isRoundComplete();
    // The object name follows the role, so a lookup must use the name that fits the state. The
    // click handler tests the same condition, which keeps label and action in step.
    main_->setObjectName(complete ? "ai_measure_advance" : "ai_measure_start");
    main_->setText(complete ? l10n.pick("Next", "Siguiente", "Próximo") : l10n.pick("Measure", "Medir", "Medir"));
    main_->setIcon(lineIcon(complete ? LineIconKind::arrowForward : LineIconKind::equalizer, colors.onButtonFill, 20));
    stylePrimaryLevelButton(main_, colors, 14);
    redo_->setText(l10n.pick("Redo", "Rehacer", "Refazer"));
    redo_->setIcon(lineIcon(LineIconKind::restart, colors.textPrimary, 18));
    // With nothing captured there is nothing to redo.
    redo_->setEnabled(state.capturedCount() >= 1);
    styleOutlinedLevelButton(redo_, colors, 14);

    // Handed over before the sheet may be shown, so it opens with the current state.
    sheet_->setInputs(inputs_);
    const bool wanted = state.capture.phase != CapturePhase::idle;
    // The fade is started only when the wish changes. Updates that arrive during a capture leave a
    // running fade alone.
    if (wanted != sheetWanted_) {
        sheetWanted_ = wanted;
        // Raised because the scroll area is a sibling that fills the same rectangle.
        if (wanted) sheet_->show(), sheet_->raise();
        // A motion duration of zero makes the fade jump to its end. followSheet is then called
        // directly, to apply the value without waiting for a tick.
        moveOrJumpTo(*sheetFade_, wanted ? 1 : 0, motionFor(this, kSheetFade).count() > 0);
        followSheet();
    }
    // Comes after the visibility and text changes above, since the curve height depends on the
    // page's size hint.
    fitBody();
}

// The wish is tested along with the value because an opening sheet also starts at 0 and would
// otherwise be hidden at once. A closing sheet at 0.4 stays visible and is hidden only on reaching
// 0.
void MeasureStepView::followSheet() {
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(sheet_->graphicsEffect())) fade->setOpacity(sheetFade_->value());
    if (!sheetWanted_ && sheetFade_->value() <= 0) sheet_->hide();
}

// Page and sheet both cover the whole view. The scroll bar is offered only in compact mode, where
// the curve has a fixed height; otherwise the curve adapts to the space.
void MeasureStepView::fitBody() {
    scroll_->setGeometry(rect());
    sheet_->setGeometry(rect());
    const bool compact = isCompact();
    scroll_->setVerticalScrollBarPolicy(compact ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    curveCard_->setFixedHeight(curveCardHeight());
}

// No layout manages the scroll area and the sheet, so they follow a new size only through this
// call.
void MeasureStepView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitBody();
}

}  // namespace quorvalen

/*
 * Fills a modal card over a dimmed backdrop from one snapshot of the measuring state. The
 * constructor builds nearly every widget once and stacks them in a column; setInputs then replaces
 * inputs_ and decides from the capture phase, the engine kind and the readiness which rows show
 * and what they say. Button clicks leave through the callbacks held in inputs_, so the newest
 * snapshot answers them. setInputs ends by placing the card, which in turn runs fitPhaseRow, and
 * that scales from the unscaled phaseFont_ saved earlier in the same call.
 */
#include "screens/ai_alignment/widgets/measure/live_measure_modal.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/widgets/assistant/info_chip.h"
#include "screens/ai_alignment/widgets/level_setup/level_button_style.h"
#include "screens/ai_alignment/widgets/measure/ai_live_chart.h"
#include "screens/ai_alignment/widgets/measure/live_signals.h"
#include "screens/ai_alignment/widgets/measure/measure_labels.h"
#include "screens/ai_alignment/widgets/measure/measure_parts.h"
#include "screens/ai_alignment/widgets/tolvar_neon_meter.h"
#include "theme/always_dark_theme.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "utils/fixed_decimals.h"
#include "widgets/layout_clearing.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace {

constexpr int kModalCardMaxWidth = 520;
constexpr int kBackdropAlpha = 150;

// Prefers the localizations found for the widget and falls back to the current global ones when
// there are none, so callers get a valid reference either way.
const AppLocalizations& textsOf(const QWidget* widget) {
    const AppLocalizations* own = AppLocalizations::of(widget);
    return own ? *own : currentL10n();
}

QString discardedText(const AppLocalizations& l10n) {
    return l10n.pick("1 sweep discarded", "1 barrido descartado", "1 varredura descartada");
}

}  // namespace

// A frame alone is not enough: state.latestFrame may hold data in a phase that should show the
// meter, so the phase is tested first. The presence test must come before the dereference, and an
// empty frame counts as no curve.
bool LiveMeasureModal::showsCurve(const AiAlignmentFlowState& state) {
    const CapturePhase phase = state.capture.phase;
    return (phase == CapturePhase::live || phase == CapturePhase::curveReady || phase == CapturePhase::stored) &&
           state.latestFrame && !state.latestFrame->frequenciesHz.isEmpty();
}

// The sweep engine can only be captured once its curve is ready, whatever canCapture says; other
// engines depend on canCapture alone.
bool LiveMeasureModal::captureAllowed(const AiAlignmentFlowState& state) {
    if (state.engineKind == AlignmentEngineKind::sweep && state.capture.phase != CapturePhase::curveReady) return false;
    return state.canCapture();
}

// The row widgets are made without a parent and get one when the layouts under card_ take them in.
// card_ itself is in no layout; resizeEvent places it by hand.
LiveMeasureModal::LiveMeasureModal(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), card_(new QWidget(this)), pinkNoise_(new PinkNoiseChip(scheduler)),
      mic_(new MicStatusLabel), target_(new QLabel), phase_(new QLabel), discardedInline_(nullptr),
      noteSlot_(new QWidget), discarded_(nullptr), centre_(new QStackedWidget), waiting_(new ProgressRing(scheduler, 36)),
      plate_(nullptr), chart_(new AiLiveChart(scheduler)), meter_(new TolvarNeonMeter(scheduler)), sweepRow_(new QWidget),
      sweepBar_(new QProgressBar), sweepText_(new QLabel), delays_(new DelayReadingMarks(scheduler)),
      settlingLine_(new SettlingLine(scheduler)), disagreed_(new QLabel), checklist_(new CaptureChecklist),
      raise_(new QPushButton), settlingBar_(new SettlingBar), actionRow_(new QWidget), capture_(new QPushButton),
      stop_(new QPushButton) {
    setObjectName("ai_live_backdrop");
    card_->setObjectName("ai_live_modal");
    // Has the card paint the background and border from the style sheet that setInputs gives it;
    // the object name set above is what that sheet selects on.
    card_->setAttribute(Qt::WA_StyledBackground);
    target_->setObjectName("ai_capture_target");
    phase_->setObjectName("ai_capture_phase");
    phase_->setAlignment(Qt::AlignCenter);
    phase_->setWordWrap(true);
    waiting_->setObjectName("ai_capture_waiting");
    plate_ = new InstrumentPlate(chart_);
    plate_->setObjectName("ai_capture_chart_plate");
    sweepRow_->setObjectName("ai_sweep_progress");
    // Thousandths give the bar finer steps than whole percents would; setInputs scales the 0..1
    // fraction to match.
    sweepBar_->setRange(0, 1000);
    sweepBar_->setTextVisible(false);
    sweepBar_->setFixedHeight(8);
    sweepText_->setObjectName("ai_sweep_progress_text");
    disagreed_->setObjectName("ai_capture_disagreed");
    disagreed_->setWordWrap(true);
    raise_->setObjectName("ai_raise_volume_for_weak_via");
    raise_->setFixedHeight(44);
    capture_->setObjectName("ai_measure_capture");
    capture_->setFixedHeight(48);
    stop_->setObjectName("ai_measure_stop");
    stop_->setFixedHeight(48);
    auto* noteColumn = new QVBoxLayout(noteSlot_);
    noteColumn->setContentsMargins(0, 0, 0, 0);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(pinkNoise_);
    top->addWidget(mic_, 1);
    top->addStretch(0);
    top->addWidget(target_, 0, Qt::AlignRight | Qt::AlignVCenter);
    auto* phaseRow = new QHBoxLayout;
    phaseRow->setSpacing(kPhaseRowSpacing);
    phaseRow->addWidget(phase_, 1);
    // Two chips carry the same message: this one shares the phase row in a low window, the other
    // has a row of its own. setInputs shows at most one of them.
    discardedInline_ = new InfoChip(LineIconKind::minus, {}, InfoChipTone::warning, "ai_capture_sweep_discarded");
    phaseRow->addWidget(discardedInline_);
    discarded_ = new InfoChip(LineIconKind::minus, {}, InfoChipTone::warning, "ai_capture_sweep_discarded");

    auto* spinnerBox = new QWidget;
    auto* spinnerColumn = new QVBoxLayout(spinnerBox);
    spinnerColumn->addStretch(1);
    spinnerColumn->addWidget(waiting_, 0, Qt::AlignCenter);
    spinnerColumn->addStretch(1);
    // The order of these three calls fixes the page numbers that setInputs switches between: 0 is
    // the spinner, 1 the curve, 2 the level meter.
    centre_->addWidget(spinnerBox);
    centre_->addWidget(plate_);
    centre_->addWidget(meter_);
    centre_->setMinimumHeight(120);

    auto* sweepLine = new QHBoxLayout(sweepRow_);
    sweepLine->setContentsMargins(0, 0, 0, 0);
    sweepLine->addWidget(sweepBar_, 1);
    sweepLine->addWidget(sweepText_);

    auto* actions = new QHBoxLayout(actionRow_);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(12);
    actions->addWidget(capture_, 1);
    actions->addWidget(stop_);
    // The handlers look up the callback at click time, so one connection keeps working as
    // setInputs swaps inputs_, and a callback that is not set makes the click do nothing.
    connect(capture_, &QPushButton::clicked, this, [this] {
        if (inputs_.onCapture) inputs_.onCapture();
    });
    connect(stop_, &QPushButton::clicked, this, [this] {
        if (inputs_.onStop) inputs_.onStop();
    });
    connect(raise_, &QPushButton::clicked, this, [this] {
        if (inputs_.onRaiseVolumeForWeakVia) inputs_.onRaiseVolumeForWeakVia();
    });

    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(10);
    column->addLayout(top);
    column->addLayout(phaseRow);
    column->addWidget(noteSlot_);
    column->addWidget(discarded_);
    column->addWidget(centre_, 1);
    column->addWidget(sweepRow_);
    column->addWidget(delays_);
    column->addWidget(settlingLine_);
    column->addWidget(disagreed_);
    column->addWidget(checklist_);
    column->addWidget(raise_);
    column->addWidget(settlingBar_);
    column->addWidget(actionRow_);
}

// Builds a new chip for each changed note, since the text is handed to InfoChip on construction.
// shownNote_ remembers the last one, so the frequent setInputs calls with an unchanged note leave
// the existing chip alone.
void LiveMeasureModal::showNote(const QString& note) {
    if (note == shownNote_) return;
    shownNote_ = note;
    deleteLayoutItems(noteSlot_->layout());
    noteSlot_->setVisible(!note.isEmpty());
    if (!note.isEmpty())
        noteSlot_->layout()->addWidget(
            new InfoChip(LineIconKind::warning, note, InfoChipTone::warning, "ai_capture_automation_note"));
}

void LiveMeasureModal::setInputs(const MeasureStepInputs& inputs) {
    // Copied before anything else because the references below, and the button and stored-action
    // callbacks later on, all read from this member and not from the argument.
    inputs_ = inputs;
    const AiAlignmentFlowState& state = inputs_.state;
    const AppLocalizations& l10n = textsOf(this);
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const CapturePhase phase = state.capture.phase;
    const bool sweep = state.engineKind == AlignmentEngineKind::sweep;
    const bool failed = phase == CapturePhase::failed;
    const bool awaiting = phase == CapturePhase::awaitingCatalog;
    const bool reading = phase == CapturePhase::readingDelay;
    const bool allowed = captureAllowed(state);
    const CaptureReadiness readiness = state.captureReadiness();
    const std::optional<CaptureCriterion> firstPending = readiness.firstPending();
    // When no settling is reported, being allowed to capture is enough; otherwise the frame must
    // be stable as well.
    const bool steady = allowed && (!readiness.settling() || state.frameStable);
    const QWidget* top = window();
    // Judged by the height of the whole window, not of this widget: at 519 pixels the discarded
    // notice moves into the phase row, at 520 it keeps its own row. Without a discarded sweep
    // neither chip shows.
    const bool compact = state.capture.discardedSweep && top && top->height() < kCompactBelow;

    // The id selector keeps this background and border off the child widgets. The fill is written
    // with its alpha, 245 of 255, so a trace of the backdrop shows through.
    card_->setStyleSheet(QStringLiteral("#ai_live_modal { background: %1; border: 1px solid %2; border-radius: 18px; }")
                             .arg([&] {
                                 QColor fill = colors.surfaceRaised;
                                 fill.setAlpha(245);
                                 return fill.name(QColor::HexArgb);
                             }(),
                                  colors.border.name()));

    const bool chip = phase == CapturePhase::levelCheck || phase == CapturePhase::sweeping ||
                      phase == CapturePhase::live || phase == CapturePhase::readingDelay;
    pinkNoise_->setVisible(chip);
    if (chip)
        pinkNoise_->setLabel(sweep ? l10n.pick("Sweep playing", "Barrido sonando", "Varredura tocando")
                                   : l10n.pick("Pink noise playing", "Ruido rosa sonando", "Ruído rosa tocando"),
                             sweep);
    const bool showsMic = sweep && state.mic.isKnown();
    mic_->setVisible(showsMic);
    if (showsMic) mic_->setMic(state.mic);
    target_->setText(measure_labels::targetLabel(l10n, state, measure_labels::currentTargetId(state)));
    applyTextStyle(target_, AppTypography::labelNormal(colors.textSecondary));

    phase_->setText(measure_labels::phaseLabel(l10n, state));
    applyTextStyle(phase_, AppTypography::cardTitle(failed ? colors.danger : colors.textPrimary));
    // Saved straight after the style is applied, while the font is still at full size. fitPhaseRow
    // starts from this copy, so repeated fits don't shrink the text further and further.
    phaseFont_ = phase_->font();
    discardedInline_->setVisible(compact);
    // The text goes to the first QLabel inside the chip, so InfoChip has to keep one; findChild
    // returns null otherwise.
    if (compact) discardedInline_->findChild<QLabel*>()->setText(discardedText(l10n));
    showNote(inputs_.automationNote);
    discarded_->setVisible(state.capture.discardedSweep && !compact);
    if (state.capture.discardedSweep) discarded_->findChild<QLabel*>()->setText(discardedText(l10n));

    // Only the page about to be shown is updated; the other two keep their last content. Waiting
    // for the catalog wins over curve and meter, and the meter is the fallback for every phase
    // without a drawable curve.
    if (awaiting) {
        waiting_->setColor(colors.accent);
        centre_->setCurrentIndex(0);
    } else if (showsCurve(state)) {
        chart_->setFrame(*state.latestFrame);
        centre_->setCurrentIndex(1);
    } else {
        meter_->setFrame(state.latestLevel);
        centre_->setCurrentIndex(2);
    }

    const bool sweeping = sweep && phase == CapturePhase::sweeping;
    sweepRow_->setVisible(sweeping);
    if (sweeping) {
        // Clamped so that a fraction outside 0..1 can't leave the bar's range. For example, 0.256
        // sets the bar to 256 of 1000 and the text to 26%.
        const double fraction = std::clamp(state.capture.fraction, 0.0, 1.0);
        sweepBar_->setValue(int(std::lround(fraction * 1000)));
        sweepBar_->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 4px; }"
                                                "QProgressBar::chunk { background: %2; border-radius: 4px; }")
                                     .arg(colors.trackInactive.name(), colors.accent.name()));
        sweepText_->setText(QStringLiteral("%1%").arg(std::lround(fraction * 100)));
        applyTextStyle(sweepText_, AppTypography::labelNormal(colors.textSecondary));
    }
    delays_->setVisible(reading);
    if (reading) delays_->setReadings(state.capture.readings);
    // The steady or stabilizing line has no meaning for sweeps, nor while the catalog or a delay
    // reading is pending.
    const bool showsSettlingLine = !sweep && !awaiting && !reading;
    settlingLine_->setVisible(showsSettlingLine);
    if (showsSettlingLine) settlingLine_->setSteady(steady);

    const std::optional<double> ruler = state.capture.repeatRulerDb;
    // The spread must exceed the limit: 1.5 dB shows no warning, 1.6 dB does. A missing value
    // counts as no disagreement, and the test for it guards the dereference.
    const bool disagreed = phase == CapturePhase::curveReady && ruler && *ruler > kDisagreementDb;
    disagreed_->setVisible(disagreed);
    if (disagreed) {
        disagreed_->setText(l10n.pick("The sweeps disagreed by %1 dB — check the curve before storing.",
                                      "Los barridos difirieron en %1 dB: revisa la curva antes de guardar.",
                                      "As varreduras divergiram em %1 dB — confira a curva antes de salvar.")
                                .arg(fixedDecimals(*ruler, 1)));
        QColor tint = colors.warning;
        tint.setAlpha(36);
        disagreed_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; padding: 8px 10px; }")
                                      .arg(tint.name(QColor::HexArgb), colors.warning.name()));
    }
    const bool checklist = measure_labels::showsChecklist(state);
    checklist_->setVisible(checklist);
    if (checklist) checklist_->setReadiness(readiness);

    // The callback doubles as the switch: the button is offered only when there is something for
    // it to call.
    raise_->setVisible(bool(inputs_.onRaiseVolumeForWeakVia));
    raise_->setText(l10n.pick("Raise the master volume", "Subir el volumen maestro", "Subir o volume master"));
    raise_->setIcon(lineIcon(LineIconKind::speaker, colors.textPrimary, 16));
    styleOutlinedLevelButton(raise_, colors, 12);
    settlingBar_->setVisible(readiness.settling().has_value());
    if (readiness.settling()) settlingBar_->setSettling(*readiness.settling());

    const bool stored = phase == CapturePhase::stored;
    // Made on entering the stored phase and dropped on leaving it, so each stay gets a fresh
    // widget. autoAdvanceAfter is read just this once, at creation, while the two callbacks look
    // into inputs_ when they fire and so follow later snapshots.
    if (stored && !stored_) {
        stored_ = new StoredCurveActions(scheduler_, inputs_.autoAdvanceAfter, [this] {
            if (inputs_.onCancelAutoAdvance) inputs_.onCancelAutoAdvance();
        }, [this] {
            if (inputs_.onAdvance) inputs_.onAdvance();
        });
        static_cast<QVBoxLayout*>(card_->layout())->addWidget(stored_);
    } else if (!stored && stored_) {
        // Hidden at once but destroyed only back in the event loop, because one of its own
        // callbacks may be what led to this call.
        stored_->hide();
        stored_->deleteLater();
        stored_ = nullptr;
    }
    if (stored_) stored_->setAdvancesByHand(state.advancesByHand);
    actionRow_->setVisible(!stored);
    const bool showsCapture = !failed && !awaiting && !reading;
    capture_->setVisible(showsCapture);
    capture_->setEnabled(allowed);
    // A blocked button names the first criterion still pending. If none is pending, the plain
    // label stays even though the button is disabled.
    capture_->setText(allowed || !firstPending
                          ? l10n.pick("Capture", "Capturar", "Capturar")
                          : l10n.pick("Waiting: ", "Esperando: ", "Aguardando: ") +
                                measure_labels::criterionLabel(l10n, *firstPending, state.engineKind));
    capture_->setIcon(lineIcon(LineIconKind::search, allowed ? colors.onButtonFill : colors.dim, 18));
    stylePrimaryLevelButton(capture_, colors, 12);
    // After a failure the same button reads as closing instead of cancelling, but a click still
    // runs onStop.
    stop_->setText(failed ? l10n.pick("Close", "Cerrar", "Fechar") : l10n.pick("Cancel", "Cancelar", "Cancelar"));
    stop_->setIcon(lineIcon(failed ? LineIconKind::check : LineIconKind::close, colors.textPrimary, 16));
    stop_->setEnabled(phase != CapturePhase::preparingProcessor);
    styleOutlinedLevelButton(stop_, colors, 12);
    // Visibility, texts and fonts above can change the card's size hint, so the card is placed
    // again without waiting for a real resize.
    resizeEvent(nullptr);
}

// The event is ignored because setInputs passes null. The card keeps 16 pixels free on each side:
// a width of 400 gives a card of 368, while 600 gives the maximum of 520.
void LiveMeasureModal::resizeEvent(QResizeEvent*) {
    const int width = std::min(kModalCardMaxWidth, this->width() - 32);
    // The card takes its preferred height but at least 460, and the window limit wins over both:
    // with 480 available it becomes 448.
    const int height = std::min(this->height() - 32, std::max(card_->sizeHint().height(), 460));
    card_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
    // Has to follow setGeometry, since the room for the texts is taken from the card's new width.
    fitPhaseRow();
}

// Works out both fonts from their unscaled styles on each call and shrinks them only when the
// inline chip is shown and the texts don't fit. With no chip or enough room, the full sizes are
// put back.
void LiveMeasureModal::fitPhaseRow() {
    auto* chipText = discardedInline_->findChild<QLabel*>();
    QFont phaseFont = phaseFont_;
    QFont chipFont = AppTypography::chipNormal(chipText->palette().color(QPalette::WindowText)).font(chipText->font());
    // isVisibleTo tells whether the chip would show along with the modal, so the fit also works
    // before the modal itself is on screen.
    if (discardedInline_->isVisibleTo(this) && !phase_->text().isEmpty()) {
        const QMargins margins = card_->layout()->contentsMargins();
        const int row = card_->width() - margins.left() - margins.right();
        // The chip's icon and padding keep their size; both texts scale by one factor.
        const int chipFixed =
            discardedInline_->sizeHint().width() - QFontMetrics(chipText->font()).horizontalAdvance(chipText->text());
        const int texts = QFontMetrics(phaseFont).horizontalAdvance(phase_->text()) +
                          QFontMetrics(chipFont).horizontalAdvance(chipText->text());
        // A 520 pixel card leaves 484 inside its margins. With a fixed chip part of 40 the room is
        // 484 - 8 - 40 = 436, so texts of 545 are scaled by 0.8.
        const int room = row - kPhaseRowSpacing - chipFixed;
        // The second test prevents a division by zero when the room is negative and both texts are
        // empty.
        if (texts > room && texts > 0) {
            const double scale = std::max(kLeastPhaseScale, double(room) / texts);
            for (QFont* font : {&phaseFont, &chipFont}) {
                // A font sized in points reports a pixel size of -1, so it is scaled through its
                // point size instead. Pixel sizes are cut to whole numbers, which errs towards
                // fitting, and never drop below 1.
                if (font->pixelSize() > 0) font->setPixelSize(std::max(1, int(font->pixelSize() * scale)));
                else font->setPointSizeF(font->pointSizeF() * scale);
            }
        }
    }
    // Setting a font can trigger a new layout pass, so it is done only when the font differs.
    if (phase_->font() != phaseFont) phase_->setFont(phaseFont);
    if (chipText->font() != chipFont) chipText->setFont(chipFont);
}

void LiveMeasureModal::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The chip styles its text again as it shows.
    fitPhaseRow();
}

void LiveMeasureModal::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Only the translucent black is painted here; the card is a child and so appears on top of it.
    p.fillRect(rect(), QColor(0, 0, 0, kBackdropAlpha));
}

}  // namespace quorvalen

/*
 * Builds and paints the small parts of the measuring step: progress chips, the capture checklist,
 * microphone notes, the noise chip, the countdown after a stored curve and the automation badge.
 * Data comes in through constructors and setters, wording largely from measure_labels and colours
 * from QuorvalenTheme. Setters that rebuild child widgets first compare the new content with what
 * is shown, so frequent state updates do not recreate them needlessly. Movement comes from
 * FrameAnimation or the Scheduler, whose ticks trigger a repaint or push new values into the
 * children. Several parts paint their own rounded background beneath those children.
 */
#include "screens/ai_alignment/widgets/measure/measure_parts.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/widgets/level_setup/level_button_style.h"
#include "screens/ai_alignment/widgets/level_setup/level_setup_texts.h"
#include "screens/ai_alignment/widgets/measure/measure_labels.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "core/motion/motion_settings.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/flow_layout.h"
#include "widgets/frame_animation.h"
#include "widgets/layout_clearing.h"
#include "widgets/line_icon.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace {

// Prefers the texts that belong to the widget's place in the tree and falls back to the current
// language when none are found there, as can happen before the widget has a parent.
const AppLocalizations& partTextsOf(const QWidget* widget) {
    const AppLocalizations* own = AppLocalizations::of(widget);
    return own ? *own : currentL10n();
}

// Works on its own copy, so the theme colour passed in keeps its alpha. Alpha runs from 0 to 255.
QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

// Swings 0..1..0 over two periods of a repeating animation.
double swing(double t) { return t < 0.5 ? t * 2 : (1 - t) * 2; }

}  // namespace

// Derives the chips from the state alone, without a widget, which is why it reads the current
// language directly. The order is fixed as ways, normal, inverted, sum, and the search for the
// current chip relies on positions in this list.
QList<ViaProgressChips::Chip> ViaProgressChips::chipsFor(const AiAlignmentFlowState& state) {
    struct Entry {
        QString label;
        bool done;
    };
    QList<Entry> entries;
    const int isolated = state.isolatedViaCount();
    // The loop is bounded by the list of ways as well as by the isolated count, so a count larger
    // than the list cannot index past its end.
    for (int i = 0; i < isolated && i < state.vias.size(); ++i)
        entries << Entry{viaLabelAt(i), state.captures.contains(state.vias[i].id)};
    const AppLocalizations& l10n = currentL10n();
    if (state.usesPolarityProbe() || state.probesPolarityAfterVias) {
        entries << Entry{l10n.pick("normal", "normal", "normal"), state.probeCaptures.contains(ProbeTake::reference)};
        entries << Entry{l10n.pick("inverted", "invertida", "invertida"), state.probeCaptures.contains(ProbeTake::flipped)};
    }
    if (state.includesSummed()) entries << Entry{l10n.pick("sum", "suma", "soma"), state.summedCapture.has_value()};
    // While the sum is captured, the current position is the one right after the isolated ways;
    // otherwise it is viaIndex.
    const int current = state.isCapturingSummed() ? isolated : state.viaIndex;
    QList<Chip> chips;
    for (int i = 0; i < entries.size(); ++i) {
        // Done is tested before current, so an entry that already has a capture keeps its tick
        // even while the flow stands on it. With three ways, the first captured and viaIndex 1,
        // the looks are done, current, pending.
        const Look look = entries[i].done ? Look::done : i == current ? Look::current : Look::pending;
        chips << Chip{entries[i].label, look};
    }
    return chips;
}

ViaProgressChips::ViaProgressChips(QWidget* parent) : QWidget(parent) {
    setObjectName("ai_measure_progress_chips");
    new FlowLayout(this, 6, 6);
}

// Rebuilds the pills only when a label or a look has changed. built_ lets the first call through
// even if the list is empty and so equals the initial one.
void ViaProgressChips::setState(const AiAlignmentFlowState& state) {
    QList<Chip> chips = chipsFor(state);
    if (built_ && chips == chips_) return;
    built_ = true;
    chips_ = std::move(chips);
    deleteLayoutItems(layout());
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    for (int i = 0; i < chips_.size(); ++i) {
        const Chip& chip = chips_[i];
        auto* pill = new QLabel(chip.look == Look::done ? QString::fromUtf8("✓ ") + chip.label : chip.label);
        pill->setObjectName(QStringLiteral("ai_measure_chip_%1").arg(i));
        const QColor color = chip.look == Look::done      ? colors.success
                             : chip.look == Look::current ? colors.accent
                                                          : colors.dim;
        // The fill of the current chip is stronger, 64 of 255 or about a quarter, against 28 or
        // about a ninth for the others.
        const int tint = chip.look == Look::current ? 64 : 28;
        // The fill and border use the form with alpha, since the plain colour name would drop it
        // and paint them opaque.
        pill->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 9px; "
                                           "padding: 2px 10px; font-weight: 700; font-size: 12px; }")
                                .arg(color.name(), withAlpha(color, tint).name(QColor::HexArgb),
                                     withAlpha(color, 120).name(QColor::HexArgb)));
        pill->setProperty("look", int(chip.look));
        layout()->addWidget(pill);
    }
}

// Splits failed criteria in two: those the readiness lists as blocking, and the rest, which only
// advise. A passed criterion is met whichever group it belongs to.
CaptureChecklist::Look CaptureChecklist::lookOf(const CaptureReadiness& readiness, CaptureCriterion criterion) {
    if (readiness.passed(criterion)) return Look::met;
    return readiness.blockingCriteria().contains(criterion) ? Look::blocking : Look::advisory;
}

// Gives each row a fixed object name that does not depend on the language, so a row can be found
// whatever its text.
QString CaptureChecklist::keyOf(CaptureCriterion criterion) {
    switch (criterion) {
        case CaptureCriterion::warmup: return QStringLiteral("ai_check_warmup");
        case CaptureCriterion::reference: return QStringLiteral("ai_check_reference");
        case CaptureCriterion::coherence: return QStringLiteral("ai_check_coherence");
        case CaptureCriterion::signalLevel: return QStringLiteral("ai_check_level");
        case CaptureCriterion::stability: return QStringLiteral("ai_check_stability");
        case CaptureCriterion::clipping: return QStringLiteral("ai_check_clipping");
    }
    return {};
}

CaptureChecklist::CaptureChecklist(QWidget* parent) : QWidget(parent) {
    setObjectName("ai_capture_checklist");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
}

// Called with each new readiness, but rebuilds the rows only when the signature changes. The order
// of the criteria comes from the engine, and the same order is used for the signature and for the
// rows.
void CaptureChecklist::setReadiness(const CaptureReadiness& readiness) {
    const AppLocalizations& l10n = partTextsOf(this);
    const QList<CaptureCriterion> order = CaptureReadiness::orderedFor(readiness.engine());
    QString signature;
    // The signature joins the look of each criterion in display order and then the locale name, so
    // a change of language also leads to new labels.
    for (CaptureCriterion c : order) signature += QString::number(int(lookOf(readiness, c)));
    signature += l10n.localeName();
    if (signature == shown_) return;
    shown_ = signature;
    deleteLayoutItems(layout());
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    auto* title = new QLabel(l10n.pick("Before capturing", "Antes de capturar", "Antes de capturar"));
    applyTextStyle(title, AppTypography::labelNormal(colors.textSecondary));
    layout()->addWidget(title);
    for (CaptureCriterion criterion : order) {
        auto* item = new QWidget;
        item->setObjectName(keyOf(criterion));
        auto* row = new QHBoxLayout(item);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        const Look look = lookOf(readiness, criterion);
        const LineIconKind kind = look == Look::met ? LineIconKind::checkCircle
                                  : look == Look::advisory ? LineIconKind::warning
                                                           : LineIconKind::info;
        const QColor color = look == Look::met ? colors.success : look == Look::advisory ? colors.warning : colors.textMuted;
        // A blocking criterion gets an open circle instead of an icon: a radius of 8 is half of
        // the 16 px side, which turns the border into a ring. The other two looks use a LineIcon
        // of the same size, so the texts stay aligned.
        if (look == Look::blocking) {
            auto* circle = new QWidget;
            circle->setObjectName("ai_check_open");
            circle->setFixedSize(16, 16);
            circle->setStyleSheet(QStringLiteral("border: 1.5px solid %1; border-radius: 8px;").arg(color.name()));
            row->addWidget(circle);
        } else {
            auto* icon = new LineIcon(kind, 16);
            icon->setColor(color);
            row->addWidget(icon);
        }
        item->setProperty("look", int(look));
        auto* text = new QLabel(measure_labels::criterionLabel(l10n, criterion, readiness.engine()));
        applyTextStyle(text, AppTypography::bodySmall(look == Look::met ? colors.textPrimary : colors.textSecondary));
        row->addWidget(text, 1);
        layout()->addWidget(item);
    }
}

// Builds the texts once, from the guidance and the language current at that moment. Colours and
// fonts are left to paintEvent, where the theme is looked up.
MicGuidanceCard::MicGuidanceCard(const MicrophoneGuidance& guidance, QWidget* parent) : QWidget(parent) {
    setObjectName("ai_mic_guidance");
    const AppLocalizations& l10n = currentL10n();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto* icon = new LineIcon(LineIconKind::microphone, 20);
    icon->setObjectName("ai_mic_guidance_icon");
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* title = new QLabel(l10n.pick("Microphone placement", "Ubicación del micrófono", "Posição do microfone"));
    title->setObjectName("ai_mic_guidance_title");
    column->addWidget(title);
    // A placement text of nothing but spaces gets no label, so it leaves no gap in the column.
    if (!guidance.posicionamentoPt.trimmed().isEmpty()) {
        auto* text = new QLabel(guidance.posicionamentoPt);
        text->setObjectName("ai_mic_guidance_text");
        text->setWordWrap(true);
        // Shown as plain text, so characters that look like markup appear as written.
        text->setTextFormat(Qt::PlainText);
        column->addWidget(text);
    }
    const QString distance = measure_labels::distanceLine(l10n, guidance);
    if (!distance.isEmpty()) {
        auto* line = new QLabel(distance);
        line->setObjectName("ai_mic_guidance_distance");
        column->addWidget(line);
    }
    row->addLayout(column, 1);
}

// Styles the children on the way to painting the background. The icon's colour is set at each
// paint, while a label is styled at its first paint only.
void MicGuidanceCard::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    for (LineIcon* icon : findChildren<LineIcon*>()) icon->setColor(colors.info);
    for (QLabel* label : findChildren<QLabel*>())
        if (label->property("styled").isNull()) {
            // The mark is kept on the label itself. Without it the text style would be applied
            // again at every paint, and a style change can in turn ask for another paint.
            label->setProperty("styled", true);
            applyTextStyle(label, label->objectName() == "ai_mic_guidance_title"
                                      ? AppTypography::labelNormal(colors.textPrimary)
                                      : AppTypography::bodySmall(colors.textSecondary));
        }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(colors.info, 90), 1));
    p.setBrush(withAlpha(colors.info, 20));
    // The half-pixel inset puts the centre of the 1 px pen in the middle of the outermost pixels,
    // so the border is neither cut off nor blurred along the straight edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

MicStatusLabel::MicStatusLabel(QWidget* parent) : QLabel(parent) {
    setObjectName("ai_mic_status");
    setWordWrap(true);
    // The text can contain the microphone's name, so it is kept from being read as rich text.
    setTextFormat(Qt::PlainText);
}

// The order of the tests sets the priority: suspected processing outranks the kind of microphone,
// because the measurement then does not count. Of the other cases, only a microphone that is
// neither external nor at the back raises the warning colour.
void MicStatusLabel::setMic(const MicSelection& mic) {
    const AppLocalizations& l10n = partTextsOf(this);
    const QString name = micNameInNotice(l10n, mic);
    QString text;
    warning_ = false;
    if (mic.processingSuspected()) {
        text = l10n.pick("iOS is processing the signal — this measurement does not count",
                         "iOS está procesando la señal: esta medición no cuenta",
                         "O iOS está processando o sinal — esta medição não conta");
        warning_ = true;
    } else if (mic.isExternal) {
        text = l10n.pick("Measuring with the external microphone (%1)", "Midiendo con el micrófono externo (%1)",
                         "Medindo com o microfone externo (%1)")
                   .arg(name);
    } else if (mic.isBack) {
        text = l10n.pick("Back (camera) microphone", "Micrófono trasero (de la cámara)", "Microfone traseiro (da câmera)");
    } else {
        text = l10n.pick("Measuring with %1 — prefer the back microphone and keep it uncovered",
                         "Midiendo con %1: prefiere el micrófono trasero y mantenlo descubierto",
                         "Medindo com %1 — prefira o microfone traseiro e mantenha-o descoberto")
                   .arg(name);
        warning_ = true;
    }
    // At most two lines, cut with an ellipsis.
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    // The style must be applied before the metrics are read, or the text would be measured in the
    // previous font.
    applyTextStyle(this, AppTypography::labelCompact(warning_ ? colors.danger : colors.textMuted));
    const QFontMetrics metrics(font());
    // Allows the text two widths of the label: 150 px gives 300 px of text. The floor of 60 keeps
    // some text visible when the label is still very narrow. The room is taken from the width at
    // the time of the call, and the uncut text stays available as the tooltip.
    const int room = std::max(60, width()) * 2;
    setText(metrics.elidedText(text, Qt::ElideRight, room));
    setToolTip(text);
    setMaximumHeight(metrics.lineSpacing() * 2 + 2);
}

// The animation lasts twice kPulse because one cycle holds both the rise and the fall of swing.
// iconSlot_ stays empty: it only reserves 14 by 14 pixels in the row, and paintEvent draws the
// icon over that place.
PinkNoiseChip::PinkNoiseChip(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), pulse_(new FrameAnimation(scheduler, kPulse * 2, this)), iconSlot_(new QWidget(this)),
      text_(new QLabel(this)) {
    iconSlot_->setFixedSize(14, 14);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 3, 12, 3);
    row->setSpacing(6);
    row->addWidget(iconSlot_);
    row->addWidget(text_);
    connect(pulse_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
    if (MotionSettings::animationsEnabled()) pulse_->repeat();
}

QString PinkNoiseChip::label() const { return text_->text(); }

// Swings between 0.35 and 1: at value 0.25 swing gives 0.5 and the opacity is 0.675, at 0.5 it is
// 1. When the animation does not run, the icon is simply opaque.
double PinkNoiseChip::iconOpacity() const { return pulse_->isRunning() ? 0.35 + 0.65 * swing(pulse_->value()) : 1.0; }

// The mode changes the object name, the text colour, the icon and the pill, so code that looks the
// chip up by name must use the name of the current mode. The update is needed because paintEvent
// reads sweep_.
void PinkNoiseChip::setLabel(const QString& label, bool sweep) {
    sweep_ = sweep;
    setObjectName(sweep ? "ai_sweep_chip" : "ai_pink_noise_chip");
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    text_->setText(label);
    applyTextStyle(text_, AppTypography::chipNormal(sweep ? colors.sweepChip : colors.pinkNoiseChip));
    update();
}

void PinkNoiseChip::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const QColor color = sweep_ ? colors.sweepChip : colors.pinkNoiseChip;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(color, 110), 1));
    p.setBrush(withAlpha(color, 31));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    // Set after the pill is drawn, so only the icon pulses and the background stays steady.
    p.setOpacity(iconOpacity());
    paintLineIcon(p, sweep_ ? LineIconKind::bluetoothConnected : LineIconKind::equalizer, QRectF(iconSlot_->geometry()),
                  color);
}

// The countdown starts at construction, by the scheduler's clock, and only displays the time left:
// reaching the end stops the ticker and calls nobody.
AutoAdvanceCountdown::AutoAdvanceCountdown(Scheduler& scheduler, Millis duration, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), duration_(duration), startedAt_(scheduler.now()), seconds_(new QLabel(this)) {
    setObjectName("ai_stored_countdown");
    seconds_->setObjectName("ai_stored_countdown_seconds");
    seconds_->setAlignment(Qt::AlignCenter);
    seconds_->setAccessibleName({});
    setFixedSize(40, 40);
    // Must follow setFixedSize, since rect() gives the size the widget has at that moment. There
    // is no layout to place the label later.
    seconds_->setGeometry(rect());
    ticker_ = scheduler.repeating(FrameAnimation::kFrame, [this] { follow(); });
    // Shows the first number without waiting for a tick. ticker_ is already assigned, so a
    // duration of zero, which counts as finished at once, can cancel it here.
    follow();
}

// The repeating callback holds a plain pointer to this widget, so it must be stopped before the
// widget goes away.
AutoAdvanceCountdown::~AutoAdvanceCountdown() { ticker_.cancel(); }

// Computed from the clock rather than by counting ticks, so late or skipped ticks do not slow the
// countdown. With 1500 of 6000 ms gone it is 0.25, and secondsLeft gives 5. A duration of zero or
// less counts as finished, which also avoids a division by zero.
double AutoAdvanceCountdown::progress() const {
    if (duration_.count() <= 0) return 1;
    return std::clamp(double((scheduler_.now() - startedAt_).count()) / double(duration_.count()), 0.0, 1.0);
}

int AutoAdvanceCountdown::secondsLeft() const { return measure_labels::countdownSeconds(duration_, progress()); }

void AutoAdvanceCountdown::follow() {
    const int seconds = secondsLeft();
    seconds_->setText(QString::number(seconds));
    setAccessibleName(pickFor(this, "Next in %1 s", "Siguiente en %1 s", "Próximo em %1 s").arg(seconds));
    // The constructor calls this too, possibly before the widget sits under a themed parent, so
    // the style waits until a theme can be found. Later ticks then apply it.
    if (findThemeData(this)) applyTextStyle(seconds_, AppTypography::labelNormal(QuorvalenTheme::of(this).textPrimary));
    // Cancelled after the text has been set, so the last tick still leaves 0 on show.
    if (progress() >= 1) ticker_.cancel();
    update();
}

void AutoAdvanceCountdown::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(3, 3, -3, -3);
    p.setPen(QPen(colors.trackInactive, 3));
    p.drawEllipse(ring);
    p.setPen(QPen(colors.accent, 3, Qt::SolidLine, Qt::RoundCap));
    // Qt measures arcs in sixteenths of a degree, with 90 at the top and positive spans running
    // counter-clockwise. At progress 0.25 the span is 4320, or 270 degrees, so the gap opens
    // clockwise from the top as time passes.
    p.drawArc(ring, 90 * 16, int(std::lround(360 * 16 * (1 - progress()))));
}

// Keeps the callbacks and lays out an empty row; the buttons are made by setAdvancesByHand.
StoredCurveActions::StoredCurveActions(Scheduler& scheduler, Millis autoAdvanceAfter,
                                       std::function<void()> onCancelAutoAdvance, std::function<void()> onAdvance,
                                       QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), duration_(autoAdvanceAfter), cancel_(std::move(onCancelAutoAdvance)),
      advance_(std::move(onAdvance)) {
    setObjectName("ai_stored_actions");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
}

// Swaps the row between a single button to go on and a countdown with a cancel button. A call with
// the mode already in place returns early, so repeated state updates do not restart a running
// countdown.
void StoredCurveActions::setAdvancesByHand(bool byHand) {
    if (byHand_ == byHand) return;
    byHand_ = byHand;
    deleteLayoutItems(layout());
    // The pointers are cleared along with the widgets they pointed to, because applyLook uses them
    // to tell which buttons exist.
    countdown_ = nullptr;
    next_ = nullptr;
    cancelButton_ = nullptr;
    if (byHand) {
        next_ = new QPushButton;
        next_->setObjectName("ai_stored_advance");
        next_->setFixedHeight(48);
        connect(next_, &QPushButton::clicked, this, [this] {
            // This click is the one place here that calls advance_. An empty callback is allowed
            // and makes the button do nothing.
            if (advance_) advance_();
        });
        layout()->addWidget(next_);
    } else {
        // A new countdown takes its start time when it is made, so coming back to this mode begins
        // again with the full duration.
        countdown_ = new AutoAdvanceCountdown(scheduler_, duration_);
        cancelButton_ = new QPushButton;
        cancelButton_->setObjectName("ai_stored_cancel_auto_advance");
        cancelButton_->setFixedHeight(44);
        connect(cancelButton_, &QPushButton::clicked, this, [this] {
            if (cancel_) cancel_();
        });
        layout()->addWidget(countdown_);
        // The cast is valid because the constructor installs a QHBoxLayout. It is needed for the
        // stretch, which QLayout's own addWidget does not take and which gives the button the rest
        // of the row.
        static_cast<QHBoxLayout*>(layout())->addWidget(cancelButton_, 1);
    }
    applyLook();
}

// A new parent may bring the theme that applyLook lacked before, and a palette change may mean new
// colours.
void StoredCurveActions::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyLook();
}

// Does nothing until a theme can be found, so new buttons can stay without text for a while. The
// null checks are needed because the two modes never have their buttons at the same time.
void StoredCurveActions::applyLook() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    if (next_) {
        next_->setText(pickFor(this, "Next", "Siguiente", "Próximo"));
        next_->setIcon(lineIcon(LineIconKind::arrowForward, colors.onButtonFill, 18));
        stylePrimaryLevelButton(next_, colors, 12);
    }
    if (cancelButton_) {
        cancelButton_->setText(pickFor(this, "Cancel auto-advance", "Cancelar avance automático",
                                       "Cancelar avanço automático"));
        cancelButton_->setIcon(lineIcon(LineIconKind::stop, colors.textPrimary, 16));
        styleOutlinedLevelButton(cancelButton_, colors, 12);
    }
}

// An overlay for the outgoing text of the badge. It lets mouse events through and stays hidden
// until start is called.
LeavingText::LeavingText(QWidget* parent) : QWidget(parent) {
    setObjectName("ai_measure_automation_text_leaving");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

// The progress goes back to 0 before the widget is shown, because the previous run left it at 1,
// where paintEvent draws nothing. The caller sets the geometry first; raise puts the picture above
// the new text.
void LeavingText::start(const QPixmap& picture, const QString& text) {
    picture_ = picture;
    text_ = text;
    setProgress(0);
    show();
    raise();
}

void LeavingText::setProgress(double progress) {
    progress_ = std::clamp(progress, 0.0, 1.0);
    // The end of the run hides the overlay, so the owner only has to keep passing the progress on.
    if (progress_ >= 1) hide();
    update();
}

void LeavingText::paintEvent(QPaintEvent*) {
    if (picture_.isNull() || progress_ >= 1) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(1 - progress_);
    // Shrinks towards the middle of its left edge, where the text starts.
    const double scale = 1 - progress_;
    // The device-independent size keeps the picture at its on-screen size on a high-density
    // display, while the source rectangle below is in the pixmap's own pixels. At progress 0.25, a
    // 20 px high picture in a widget of equal height is drawn 15 px high from y = 2.5.
    const QSizeF size = QSizeF(picture_.deviceIndependentSize()) * scale;
    p.drawPixmap(QRectF(QPointF(0, (height() - size.height()) / 2), size), picture_, QRectF(picture_.rect()));
}

// Sets up three independent animations: the pulse of the dot, the shift between success and
// warning colour, and the change of text. The dot and the text are child widgets, so their opacity
// goes through graphics effects rather than through paintEvent.
AutomationBadge::AutomationBadge(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), pulse_(new FrameAnimation(scheduler, kPulse * 2, this)),
      tone_(new FrameAnimation(scheduler, kColorChange, this)), textIn_(new FrameAnimation(scheduler, kTextChange, this)),
      leaving_(new LeavingText(this)), dot_(new QWidget),
      text_(new QLabel), note_(new QLabel), remote_(new LineIcon(LineIconKind::remote, 18)) {
    setObjectName("ai_measure_automation_badge");
    text_->setObjectName("ai_measure_automation_text");
    text_->setWordWrap(true);
    note_->setObjectName("ai_measure_automation_badge_note");
    note_->setWordWrap(true);
    note_->setTextFormat(Qt::PlainText);
    dot_->setFixedSize(10, 10);
    auto* fade = new QGraphicsOpacityEffect(dot_);
    dot_->setGraphicsEffect(fade);
    connect(pulse_, &FrameAnimation::ticked, this, [this, fade] { fade->setOpacity(0.35 + 0.65 * swing(pulse_->value())); });
    if (MotionSettings::animationsEnabled()) pulse_->repeat();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    row->addWidget(dot_, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(text_);
    column->addWidget(note_);
    row->addLayout(column, 1);
    row->addWidget(remote_, 0, Qt::AlignVCenter);
    auto* textFade = new QGraphicsOpacityEffect(text_);
    textFade->setOpacity(1);
    text_->setGraphicsEffect(textFade);
    // A value of 1 is the resting state: the current text is opaque and no old text is leaving.
    textIn_->setValue(1);
    // One value drives both texts, which keeps them in step: at 0.3 the new text has opacity 0.3
    // and the old one 0.7.
    connect(textIn_, &FrameAnimation::ticked, this, [this, textFade] {
        textFade->setOpacity(textIn_->value());
        leaving_->setProgress(textIn_->value());
    });
    connect(tone_, &FrameAnimation::ticked, this, &AutomationBadge::applyColors);
}

QString AutomationBadge::text() const { return text_->text(); }

// Reads the running animation, so the colour passes through the mix between success at 0 and
// warning at 1. applyColors and paintEvent both take it from here and match at each step.
QColor AutomationBadge::color() const {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    return lerpColor(colors.success, colors.warning, tone_->value());
}

// Brings the badge up to date in one pass: tone, spinner or dot, status text, note, and the
// colours last, so that a spinner made during this call is coloured too.
void AutomationBadge::setInputs(const AiAlignmentFlowState& state, const Inputs& inputs) {
    const AppLocalizations& l10n = partTextsOf(this);
    const bool warning = !inputs.automationNote.isEmpty();
    // The tone moves only when a note appears or disappears, so repeated calls do not restart the
    // change. If motion is off for this widget, the colour jumps to its end value.
    if (warning != warning_) {
        warning_ = warning;
        moveOrJumpTo(*tone_, warning ? 1 : 0, motionFor(this, kColorChange).count() > 0);
    }
    auto* row = static_cast<QHBoxLayout*>(layout());
    QString next;
    if (inputs.automationBusy) {
        dot_->hide();
        // The spinner is made the first time the processor is busy and afterwards only hidden and
        // shown. It goes in at index 0, in front of the dot, which is hidden meanwhile.
        if (!ring_) {
            ring_ = new ProgressRing(scheduler_, 12);
            ring_->setObjectName("ai_measure_automation_spinner");
            row->insertWidget(0, ring_, 0, Qt::AlignVCenter);
        }
        ring_->show();
        // While something runs on the processor, its own description replaces the status that
        // automationStatus would give.
        next = *inputs.automationBusy;
    } else {
        if (ring_) ring_->hide();
        dot_->show();
        next = measure_labels::automationStatus(l10n, state, inputs.isolatedViaId, inputs.othersMutedViaId,
                                                inputs.areViasReleasedCleanly);
    }
    const QString before = text_->text();
    // A new status fades in while the old one shrinks and fades out.
    if (!before.isEmpty() && next != before && motionFor(this, kTextChange).count() > 0) {
        // The place and the picture of the old text must be taken before setText, or the overlay
        // would show the new text leaving. The first text, an unchanged one, or one with motion
        // off skips this and is set directly.
        leaving_->setGeometry(text_->geometry());
        leaving_->start(text_->grab(), before);
        text_->setText(next);
        // Starting again from 0 also covers a change that arrives while the last fade is still
        // running; the overlay then continues with the newer picture.
        textIn_->setValue(0);
        textIn_->animateTo(1);
    } else {
        text_->setText(next);
    }
    note_->setText(inputs.automationNote);
    note_->setVisible(!inputs.automationNote.isEmpty());
    applyColors();
}

// Runs at each step of the tone animation and at the end of setInputs. ring_ is null until the
// first busy state, hence the check. The update is needed because the frame and fill painted by
// paintEvent use the same colour.
void AutomationBadge::applyColors() {
    const QColor color = this->color();
    if (ring_) ring_->setColor(color);
    dot_->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(color.name(QColor::HexArgb)));
    applyTextStyle(text_, AppTypography::labelNormal(color));
    applyTextStyle(note_, AppTypography::labelCompact(color));
    remote_->setColor(color);
    update();
}

void AutomationBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = this->color();
    p.setPen(QPen(withAlpha(color, 110), 1));
    p.setBrush(withAlpha(color, 26));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

}  // namespace quorvalen

/*
 * Shows a card that zeroes the processor's declared channels before measuring, and runs the
 * exchange behind its button. A tap goes through askThenZero(), confirmThenZero() and zero();
 * after that the controller's changed signal drives onPrepChanged(), which starts the equalizer
 * step at review and calls finishZeroing() at done or error. A set prepController_ marks a run in
 * progress. What is shown derives from it together with vias_, zeroed_, the report and the
 * connection: handlers change that state first, then rebuild() copies it into the child widgets.
 * Losing the connection clears the outcome and drops the run and its dialogs.
 */
#include "screens/ai_alignment/widgets/prepare/prepare_processor_card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <map>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/models/ai_alignment_flow_state.h"
#include "screens/ai_alignment/widgets/assistant/help_button.h"
#include "screens/ai_alignment/widgets/assistant/info_chip.h"
#include "screens/ai_alignment/widgets/prepare/prep_dialogs.h"
#include "screens/ai_alignment/widgets/prepare/prep_signs.h"
#include "screens/ai_alignment/widgets/system_builder/default_vias.h"
#include "screens/device_control/services/processor_connection.h"
#include "services/haptic_feedback.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

constexpr int kColumnWidth = 440;

// The zeroable channels of the preparation with, for each, whether all its writes ended ok
// (true also without any write) or some write did not (false); channels still running are left out.
std::map<int, bool> channelOutcomes(const ProcessorPrepController& prep) {
    // Every channel in range starts as true, and its writes can only lower that. Say channel 1 has
    // two writes ok, channel 2 one ok and one without an outcome, channel 3 one failed and one
    // without an outcome: the result is {1: true, 3: false}, with 2 left out.
    std::map<int, bool> outcomes;
    const std::vector<int> outside = prep.outOfRangeChannels();
    for (int channel : prep.declaredChannels())
        if (std::find(outside.begin(), outside.end(), channel) == outside.end()) outcomes[channel] = true;
    std::set<int> pending;
    for (const PlannedWrite& write : prep.writes()) {
        auto it = outcomes.find(write.channel);
        // Writes for a channel that isn't in the map, such as one out of range, don't count.
        if (it == outcomes.end()) continue;
        if (!write.outcome) pending.insert(write.channel);
        else if (*write.outcome != WriteOutcome::ok) it->second = false;
    }
    // Erased only while still true: one failed write settles the channel as false, whatever its
    // other writes bring. The lookup adds no entry, as pending holds only channels found in the
    // map.
    for (int channel : pending)
        if (outcomes[channel]) outcomes.erase(channel);
    return outcomes;
}

}  // namespace

// The subtraction counts right as long as the out of range channels are a part of the declared
// ones.
int zeroableChannels(const ProcessorPrepController& prep) {
    return int(prep.declaredChannels().size() - prep.outOfRangeChannels().size());
}

// The step is tested first because a channel without any write counts as ok in channelOutcomes().
// Before the writes are under way, that could show channels as confirmed too early.
int confirmedChannels(const ProcessorPrepController& prep) {
    if (prep.step() != PrepStep::applying && prep.step() != PrepStep::done) return 0;
    int confirmed = 0;
    for (const auto& [channel, ok] : channelOutcomes(prep)) confirmed += ok ? 1 : 0;
    return confirmed;
}

// Counts channels with a failed write. Channels whose writes have no outcome yet are not in the
// map and so not counted; a run that ends in an error is therefore judged by its error, not by
// this number alone.
int unconfirmedChannels(const ProcessorPrepController& prep) {
    int unconfirmed = 0;
    for (const auto& [channel, ok] : channelOutcomes(prep)) unconfirmed += ok ? 0 : 1;
    return unconfirmed;
}

PrepareProcessorCard::PrepareProcessorCard(Scheduler& scheduler, QList<AiViaConfig> vias, OutputGainMode outputGains,
                                           QWidget* parent)
    : QWidget(parent),
      vias_(std::move(vias)),
      outputGains_(outputGains),
      connection_(ProcessorConnection::instance()),
      icon_(new LineIcon(LineIconKind::restart, 18)),
      title_(new QLabel),
      helpSlot_(new QWidget),
      art_(new ZeroingArt(scheduler)),
      signs_(new PrepSigns),
      missing_(new QLabel),
      notes_(new QVBoxLayout),
      button_(new QPushButton) {
    setObjectName("ai_prepare_processor_card");
    title_->setObjectName("ai_prep_title");
    title_->setWordWrap(true);
    title_->setTextFormat(Qt::PlainText);
    missing_->setObjectName("ai_prep_missing");
    missing_->setWordWrap(true);
    missing_->setAlignment(Qt::AlignHCenter);
    missing_->setTextFormat(Qt::PlainText);
    button_->setObjectName("ai_config_prepare_processor");
    button_->setMinimumHeight(48);
    button_->setIconSize(QSize(18, 18));
    connect(button_, &QPushButton::clicked, this, [this] {
        // The button stays enabled and is merely drawn paler when it can't act, so the click
        // itself has to be tested.
        if (buttonReacts()) askThenZero();
    });

    auto* helpRow = new QHBoxLayout(helpSlot_);
    helpRow->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(icon_, 0, Qt::AlignVCenter);
    header->addWidget(title_, 1, Qt::AlignVCenter);
    header->addWidget(helpSlot_, 0, Qt::AlignVCenter);

    auto* inner = new QWidget;
    inner->setObjectName("ai_prep_column");
    inner->setMaximumWidth(kColumnWidth);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(art_, 0, Qt::AlignHCenter);
    column->addWidget(signs_);
    column->addWidget(missing_);
    notes_->setContentsMargins(0, 0, 0, 0);
    notes_->setSpacing(6);
    column->addLayout(notes_);
    column->addWidget(button_);

    // The child widgets were created without a parent. Installing this layout on the card, with
    // the others nested in it, gives them one.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 16);
    outer->setSpacing(12);
    outer->addLayout(header);
    // At most 440 wide, centred.
    auto* centring = new QHBoxLayout;
    centring->addStretch(1);
    // With a stretch of 100 against 1 on each side the column takes nearly the whole row while it
    // is narrow. Once it reaches its maximum width the two outer stretches share the rest equally.
    centring->addWidget(inner, 100);
    centring->addStretch(1);
    outer->addLayout(centring);

    if (connection_) connect(connection_.get(), &ProcessorConnection::changed, this, [this] { syncWithConnection(); });
    // Taking the present checks as already announced keeps a connection that was ready beforehand
    // from giving a haptic tap when the card appears.
    announced_ = checks();
    rebuild();
}

// The connection is cut off first, so its signals can't reach a card that is being taken down. The
// run is released before the dialogs, as in syncWithConnection().
PrepareProcessorCard::~PrepareProcessorCard() {
    if (connection_) disconnect(connection_.get(), nullptr, this, nullptr);
    releaseZeroing();
    dismissConfirmation();
    dismissEqualizerQuestion();
}

PrepChecks PrepareProcessorCard::checks() const {
    PrepChecks checks;
    // A ready status isn't enough, since zero() needs the controller itself.
    checks.connected = connection_ && connection_->status() == ProcessorStatus::ready && connection_->controller();
    // The first test is needed for an empty list of ways: no way would lack channels there, yet
    // there would be nothing to zero.
    checks.channels = !channelsByVia().empty() && viasWithoutChannels(vias_).isEmpty();
    checks.zeroed = zeroed_;
    return checks;
}

// A run comes before the checks, so the drawing shows zeroing for as long as the controller is
// held. The same order is used by buttonLabel() and buttonReacts().
ZeroingMoment PrepareProcessorCard::moment() const {
    if (prepController_) return ZeroingMoment::zeroing;
    const PrepChecks now = checks();
    if (now.connected && now.channels) return zeroed_ ? ZeroingMoment::zeroed : ZeroingMoment::ready;
    return ZeroingMoment::unavailable;
}

// Ways without channels are left out, so an empty map means that no channel is declared at all.
ChannelsByVia PrepareProcessorCard::channelsByVia() const {
    ChannelsByVia ways;
    for (const AiViaConfig& via : vias_)
        if (!via.channels.isEmpty()) ways[via.id] = std::vector<int>(via.channels.begin(), via.channels.end());
    return ways;
}

// A set, because ways may share a channel: {1, 2} and {2, 3} make 3 declared channels, not 4.
int PrepareProcessorCard::declaredCount() const {
    std::set<int> channels;
    for (const AiViaConfig& via : vias_) channels.insert(via.channels.begin(), via.channels.end());
    return int(channels.size());
}

QStringList PrepareProcessorCard::missingViaIds() const { return viasWithoutChannels(vias_); }

// Follows how the last run left the equalizer. It has no text again after resetOutcome(), and
// rebuild() then removes the chip.
std::optional<QString> PrepareProcessorCard::equalizerNote() const {
    switch (equalizerAtEnd_) {
        case EqualizerAtEnd::neutral: return std::nullopt;
        case EqualizerAtEnd::keptCurved:
            return pickFor(this, "Measuring with the equalizer on", "Midiendo con el ecualizador activo",
                           "Medindo com o equalizador ligado");
        case EqualizerAtEnd::keptUnchecked:
            return pickFor(this, "Input equalizer not checked", "Ecualizador de entrada sin comprobar",
                           "Equalizador de entrada não verificado");
        case EqualizerAtEnd::notZeroed:
            return pickFor(this, "The equalizer did not confirm zero", "El ecualizador no confirmó el cero",
                           "O equalizador não confirmou o zero");
    }
    return std::nullopt;
}

// During a run the label is a counter, such as "3 of 8 channels", which moves on with each rebuild
// from onPrepChanged(). Out of range channels are not part of the total.
QString PrepareProcessorCard::buttonLabel() const {
    if (prepController_) {
        if (prepController_->zeroingEqualizer())
            return pickFor(this, "Zeroing the equalizer", "Poniendo el ecualizador a cero", "Zerando o equalizador");
        return QString::number(confirmedChannels(*prepController_)) + pickFor(this, " of ", " de ", " de ") +
               QString::number(zeroableChannels(*prepController_)) + pickFor(this, " channels", " canales", " canais");
    }
    const PrepChecks now = checks();
    // zeroed_ can be asked before the connection because syncWithConnection() clears it as soon as
    // the connection is gone.
    if (zeroed_) return pickFor(this, "Prepare again", "Preparar de nuevo", "Preparar novamente");
    if (now.connected && now.channels)
        return pickFor(this, "Zero the channels", "Poner los canales a cero", "Zerar os canais");
    if (now.connected)
        return pickFor(this, "Declare the channels first", "Declara primero los canales", "Declare os canais primeiro");
    return pickFor(this, "Processor disconnected", "Procesador desconectado", "Processador desconectado");
}

bool PrepareProcessorCard::buttonReacts() const {
    if (prepController_) return false;
    const PrepChecks now = checks();
    return now.connected && now.channels;
}

bool PrepareProcessorCard::isHoldingTheScreen() const { return hold_ && hold_->isOpen(); }

// The paragraphs add up instead of excluding each other: disconnected and with a way lacking
// channels gives two. rebuild() compares the result with what the help button holds, so any
// difference in the text, such as another channel count, replaces that button.
QStringList PrepareProcessorCard::helpParagraphs(const PrepChecks& now) const {
    QStringList paragraphs;
    const QString n = QString::number(declaredCount());
    if (!now.connected) {
        paragraphs << pickFor(this,
                              "Connect the processor from the floating button (the circle over the screen: red "
                              "disconnected, green connected). It is the app's only connection point.",
                              "Conecta el procesador desde el botón flotante (el círculo sobre la pantalla: rojo "
                              "desconectado, verde conectado). Es el único punto de conexión de la app.",
                              "Conecte o processador pelo botão flutuante (o círculo sobre a tela: vermelho "
                              "desconectado, verde conectado). É o único ponto de conexão do app.");
    }
    const QStringList missing = missingViaIds();
    if (!missing.isEmpty()) {
        paragraphs << pickFor(this, "Mark, on each way above, the processor channels that feed it (field \"",
                              "Marca, en cada vía de arriba, los canales del procesador que la alimentan (campo \"",
                              "Marque, em cada via acima, os canais do processador que a alimentam (campo \"") +
                          pickFor(this, "Processor channels", "Canales del procesador", "Canais do processador") +
                          pickFor(this,
                                  "\"). With that the app zeroes those channels to measure and can drive the "
                                  "processor by itself during the alignment.",
                                  "\"). Con eso la app pone esos canales a cero para medir y puede manejar el "
                                  "procesador por sí sola durante la alineación.",
                                  "\"). Com isso o app zera esses canais para medir e pode conduzir o processador "
                                  "sozinho durante o alinhamento.") +
                          QStringLiteral("\n\n") + pickFor(this, "Missing: ", "Faltan: ", "Faltam: ") +
                          viaLabels(vias_, missing) + QStringLiteral(".");
    }
    if (now.connected && now.channels && !now.zeroed) {
        paragraphs << pickFor(this, "Zero the ", "Pon a cero los ", "Zere os ") + n +
                          pickFor(this,
                                  " declared channels before measuring — gain 0, delay 0, polarity 0°, crossover Off "
                                  "and everything muted. Without that the measurement carries the previous settings. "
                                  "Once zeroed you can go automatic: the app isolates each way when measuring and "
                                  "applies every approved stage.",
                                  " canales declarados antes de medir: ganancia 0, retardo 0, polaridad 0°, crossover "
                                  "Off y todo silenciado. Sin eso la medición arrastra los ajustes anteriores. Una vez "
                                  "a cero puedes pasar a automático: la app aísla cada vía al medir y aplica cada "
                                  "etapa aprobada.",
                                  " canais declarados antes de medir — ganho 0, atraso 0, polaridade 0°, crossover "
                                  "Off e tudo mudo. Sem isso a medição carrega as configurações anteriores. Depois de "
                                  "zerar você pode ir para o automático: o app isola cada via ao medir e aplica cada "
                                  "etapa aprovada.");
    }
    if (now.zeroed) {
        paragraphs << pickFor(this, "The ", "Los ", "Os ") + n +
                          pickFor(this,
                                  " declared channels are zeroed: gain 0, delay 0, polarity 0°, crossover Off and muted.",
                                  " canales declarados están a cero: ganancia 0, retardo 0, polaridad 0°, crossover "
                                  "Off y silenciados.",
                                  " canais declarados estão zerados: ganho 0, atraso 0, polaridade 0°, crossover Off "
                                  "e mudos.");
    }
    return paragraphs;
}

void PrepareProcessorCard::setInputs(QList<AiViaConfig> vias, OutputGainMode outputGains) {
    // Has to be compared before vias_ is overwritten.
    const bool sameChannels = sameDeclaredChannels(vias_, vias);
    vias_ = std::move(vias);
    outputGains_ = outputGains;
    // The outcome holds for a given set of channels, so another set voids it. A new gain mode or
    // other changes to the ways leave it standing; the mode is read at the next zero().
    if (!sameChannels) {
        resetOutcome();
        rebuild();
        announceNewChecks();
        return;
    }
    rebuild();
}

void PrepareProcessorCard::resetOutcome() {
    zeroed_ = false;
    report_.reset();
    equalizerAtEnd_ = EqualizerAtEnd::neutral;
}

void PrepareProcessorCard::askThenZero() {
    // One question or run at a time: a second tap while the confirmation is open does nothing.
    if (prepController_ || confirmation_) return;
    detach(confirmThenZero(), "ai_prep_confirm");
}

QCoro::Task<void> PrepareProcessorCard::confirmThenZero() {
    // The card may be destroyed while the coroutine waits for the answer. The pointer turns null
    // then, and no member may be touched after the wait before it has been tested.
    QPointer<PrepareProcessorCard> self(this);
    auto* dialog = new ZeroingConfirmation;
    confirmation_ = dialog;
    auto asking = ModalDialog::open(this, dialog, QStringLiteral("ai_prep_confirm"));
    const std::optional<QVariant> answer = co_await std::move(asking);
    if (!self) co_return;
    confirmation_ = nullptr;
    // A dialog closed without an answer counts as a no. So does a yes that arrives when the card
    // is no longer visible.
    if (answer && answer->toBool() && isVisible()) zero();
}

void PrepareProcessorCard::zero() {
    // Tested again, because the connection may have gone while the question was open.
    if (prepController_ || !connection_ || !connection_->controller()) return;
    const ZeroedSettings settings =
        outputGains_ == OutputGainMode::keep ? keepingTheGain(allZeroedSettings()) : allZeroedSettings();
    std::shared_ptr<ProcessorPrepController> prep =
        ProcessorPrepController::create(channelsByVia(), connection_->controller(), settings);
    ProcessorPrepController* raw = prep.get();
    // The handler captures the raw pointer: a shared one stored in the controller's own connection
    // would keep the controller alive for good. onPrepChanged() uses it to recognise the run.
    connect(raw, &ProcessorPrepController::changed, this, [this, raw] { onPrepChanged(raw); });
    // Set before rebuild(), which then shows the run, and before the start, since onPrepChanged()
    // ignores a controller that isn't the current one.
    prepController_ = prep;
    equalizerAsked_ = false;
    resetOutcome();
    rebuild();
    auto* hold = new ZeroingHold;
    hold_ = hold;
    // The lambda captures nothing and takes the card and the dialog as parameters. Parameters are
    // copied into the coroutine's frame, whereas captures live in the lambda object, which is gone
    // once this statement ends.
    detach([](QWidget* context, ZeroingHold* dialog) -> QCoro::Task<void> {
        auto holding = ModalDialog::open(context, dialog, QStringLiteral("ai_prep_hold"));
        co_await std::move(holding);
    }(this, hold),
           "ai_prep_hold");
    // Comes last, when the handler, the state and the hold are in place. The local shared pointer
    // keeps the controller alive through this call even if a notification during it releases the
    // run.
    prep->startFromExistingConnection();
}

void PrepareProcessorCard::onPrepChanged(ProcessorPrepController* prep) {
    // Drops a notification from a run that has been released or replaced.
    if (!prepController_ || prepController_.get() != prep) return;
    const PrepStep step = prep->step();
    if (step == PrepStep::review && !equalizerAsked_) {
        // Set before anything else, as the controller may signal changed more than once while at
        // review and the question must come up once per run.
        equalizerAsked_ = true;
        // Put off to the next turn of the event loop, so the dialog isn't opened from within the
        // controller's notification. The captured shared pointer keeps this run's controller alive
        // until then.
        QTimer::singleShot(0, this, [this, held = prepController_] { detach(equalizerStep(held), "ai_prep_equalizer"); });
        rebuild();
        return;
    }
    if (step == PrepStep::done || step == PrepStep::error) {
        finishZeroing();
        return;
    }
    rebuild();
}

QCoro::Task<void> PrepareProcessorCard::equalizerStep(std::shared_ptr<ProcessorPrepController> prep) {
    QPointer<PrepareProcessorCard> self(this);
    // The run may have been released between the timer being set and this call.
    if (prepController_ != prep) co_return;
    const EqualizerCheck check = prep->equalizer();
    std::optional<EqualizerAnswer> answer;
    // Any other result needs no question: answer stays empty and the run goes straight on to
    // apply().
    if (check == EqualizerCheck::curved || check == EqualizerCheck::unreadable) {
        auto* dialog = new EqualizerQuestion(check == EqualizerCheck::curved ? prep->equalizerGains() : std::nullopt);
        question_ = dialog;
        auto asking = ModalDialog::open(this, dialog, QStringLiteral("ai_prep_equalizer_question"));
        const std::optional<QVariant> given = co_await std::move(asking);
        // Both may have changed during the wait: the card can be gone, or the run released, for
        // example by a lost connection. Nothing may be applied in either case.
        if (!self || prepController_ != prep) co_return;
        question_ = nullptr;
        // Closed without a choice: the run is dropped before apply(), and the card returns to its
        // state before the tap.
        if (!given) {
            releaseZeroing();
            rebuild();
            co_return;
        }
        answer = EqualizerAnswer(given->toInt());
    }
    // An empty answer compares unequal to zeroToo, so the equalizer is included only on an
    // explicit choice.
    if (answer == EqualizerAnswer::zeroToo) prep->alsoZeroEqualizer();
    auto applying = prep->apply();
    co_await std::move(applying);
}

// Needs a current run. Everything is read from the controller before releaseZeroing() gives it up,
// and only then are the results stored and shown.
void PrepareProcessorCard::finishZeroing() {
    ProcessorPrepController& prep = *prepController_;
    ZeroingReport report;
    if (prep.step() == PrepStep::error) {
        // An error step without a text of its own still gets a message, so report.error is set in
        // every such case and the run can't pass as complete.
        report.error = prep.error().value_or(pickFor(this, "Could not talk to the processor. Try reconnecting.",
                                                     "No se pudo hablar con el procesador. Prueba a reconectar.",
                                                     "Não foi possível falar com o processador. Tente reconectar."));
    }
    report.outOfRangeChannels = prep.outOfRangeChannels();
    report.zeroableChannels = zeroableChannels(prep);
    report.unconfirmedChannels = unconfirmedChannels(prep);
    const EqualizerAtEnd equalizer = prep.equalizerAtEnd();
    // With 8 declared channels, one of them out of range and 7 confirmed, nothing is unconfirmed,
    // yet the run is not complete and the report is shown. An equalizer left curved or unchecked
    // by choice doesn't spoil completeness; equalizerNote() mentions it instead.
    const bool complete = !report.error && report.unconfirmedChannels == 0 && report.outOfRangeChannels.empty() &&
                          equalizer != EqualizerAtEnd::notZeroed;
    // Released before rebuild(), which would otherwise still show the run as going on.
    releaseZeroing();
    zeroed_ = complete;
    if (complete) report_.reset();
    else report_ = report;
    equalizerAtEnd_ = equalizer;
    rebuild();
    announceNewChecks();
}

void PrepareProcessorCard::releaseZeroing() {
    if (prepController_) {
        // The member is cleared and the signals are cut before the controller is disposed of, so
        // whatever it still emits finds no listener here.
        std::shared_ptr<ProcessorPrepController> prep = std::move(prepController_);
        prepController_.reset();
        disconnect(prep.get(), nullptr, this, nullptr);
        // Never disposed inside its own notification.
        QTimer::singleShot(0, qApp, [prep] { prep->dispose(); });
    }
    if (hold_) hold_->dismiss();
    hold_ = nullptr;
}

void PrepareProcessorCard::dismissConfirmation() {
    if (confirmation_) confirmation_->dismiss();
    confirmation_ = nullptr;
}

void PrepareProcessorCard::dismissEqualizerQuestion() {
    if (question_) question_->dismiss();
    question_ = nullptr;
}

void PrepareProcessorCard::syncWithConnection() {
    // Without a connection neither the outcome nor the run holds any longer. The run is released
    // before the equalizer question is dismissed, so equalizerStep() finds on resuming that its
    // run is gone and applies nothing.
    if (!checks().connected) {
        resetOutcome();
        releaseZeroing();
        dismissConfirmation();
        dismissEqualizerQuestion();
    }
    rebuild();
    announceNewChecks();
}

void PrepareProcessorCard::announceNewChecks() {
    const PrepChecks now = checks();
    const PrepChecks before = announced_;
    // Stored even when a check was lost, so gaining it again is announced again.
    announced_ = now;
    // Only a change from false to true counts, and several at once give a single tap: a connection
    // coming up taps once, its loss not at all.
    if ((now.connected && !before.connected) || (now.channels && !before.channels) ||
        (now.zeroed && !before.zeroed)) {
        HapticFeedback::impact(HapticImpact::medium);
    }
}

QColor PrepareProcessorCard::stateColor() const {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const PrepChecks now = checks();
    if (now.zeroed) return colors.success;
    if (now.connected && now.channels) return colors.accent;
    return colors.textSecondary;
}

void PrepareProcessorCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The rebuild in the constructor may have found no theme. The parent change makes up for it,
    // and a palette change renews colours that were set on the children.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) rebuild();
}

void PrepareProcessorCard::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = stateColor();
    border.setAlphaF(0.45f);
    painter.setPen(QPen(border, 1.2));
    painter.setBrush(colors.surface);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 14, 14);
}

// May be called at any time and as often as wanted: labels and colours are simply set again, while
// the help button, the report and the chip are replaced only when their content changes. Without
// theme data it leaves everything as it is.
void PrepareProcessorCard::rebuild() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const PrepChecks now = checks();
    const QColor state = stateColor();

    icon_->setKind(now.zeroed ? LineIconKind::checkCircle : LineIconKind::restart);
    icon_->setColor(state);
    title_->setText(now.zeroed ? pickFor(this, "Processor ready to measure", "Procesador listo para medir",
                                         "Processador pronto para medir")
                    : now.connected && now.channels
                        ? pickFor(this, "Prepare processor", "Preparar procesador", "Preparar processador")
                        : pickFor(this, "Control the processor (optional)", "Controlar el procesador (opcional)",
                                  "Controlar o processador (opcional)"));
    applyTextStyle(title_, AppTypography::cardTitle(colors.textPrimary));
    const QStringList paragraphs = helpParagraphs(now);
    if (!help_ || help_->paragraphs() != paragraphs) {
        // On the first pass there is no button yet, and deleting a null pointer does nothing.
        // Deleting the old button also takes it out of the layout.
        delete help_;
        help_ = new HelpButton(pickFor(this, "Prepare processor", "Preparar procesador", "Preparar processador"),
                               paragraphs, "ai_prep_help");
        helpSlot_->layout()->addWidget(help_);
    }

    art_->setMoment(moment());
    art_->setSurface(colors.surface);
    std::optional<double> progress;
    if (prepController_) {
        const int zeroable = zeroableChannels(*prepController_);
        // Three of 8 channels confirmed give 0.375. With no channel to zero the value is set to 0
        // instead of dividing by it. Outside a run progress stays empty, and the zero sign draws
        // no arc.
        progress = zeroable == 0 ? 0.0 : double(confirmedChannels(*prepController_)) / zeroable;
    }
    signs_->setInputs(now.connected, now.channels, now.zeroed, progress);

    const QStringList missing = missingViaIds();
    missing_->setVisible(!missing.isEmpty());
    missing_->setText(pickFor(this, "Missing channels: ", "Faltan canales: ", "Faltam canais: ") + viaLabels(vias_, missing));
    applyTextStyle(missing_, AppTypography::bodySmall(colors.textSecondary));

    // Compared with the report last shown, so the frequent rebuilds during a run don't recreate
    // the note.
    if (shownReport_ != report_) {
        delete reportNote_;
        reportNote_ = nullptr;
        shownReport_ = report_;
        if (report_) {
            reportNote_ = new ZeroingReportNote(*report_);
            // Index 0 keeps the report above the equalizer chip, whichever of the two was added
            // first.
            notes_->insertWidget(0, reportNote_);
        }
    }
    const std::optional<QString> note = equalizerNote();
    // The chip goes when there is no note or its text has changed. The next step then makes a new
    // one if a note remains.
    if (equalizerChip_ && (!note || equalizerChip_->text() != *note)) {
        delete equalizerChip_;
        equalizerChip_ = nullptr;
    }
    if (note && !equalizerChip_) {
        equalizerChip_ = new InfoChip(LineIconKind::equalizer, *note, InfoChipTone::warning, "ai_prep_equalizer");
        notes_->addWidget(equalizerChip_, 0, Qt::AlignHCenter);
    }

    button_->setText(buttonLabel());
    const bool reacts = buttonReacts();
    const bool running = prepController_ != nullptr;
    QColor text = now.zeroed ? colors.textPrimary : colors.onButtonFill;
    // Paler only when the button is idle and can't act. During a run it doesn't react either, but
    // its counter should stay readable. The alpha reaches the style sheet through the HexArgb form
    // of the name.
    if (!reacts && !running) text.setAlphaF(0.5f);
    button_->setIcon(lineIcon(now.connected ? LineIconKind::restart : LineIconKind::bluetoothOff, text, 18));
    button_->setCursor(reacts ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Primary colours until zeroed, then the card fill with an outline.
    button_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: %3; border-radius: 10px; "
                                          "padding: 0 18px; font-weight: 700; }")
                               .arg((now.zeroed ? colors.surface : colors.buttonFill).name(), text.name(QColor::HexArgb),
                                    now.zeroed ? QStringLiteral("1px solid ") + colors.border.name() : QStringLiteral("none")));
    update();
}

}  // namespace quorvalen

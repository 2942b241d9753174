/*
 * Lets the user raise the processor's volume with music playing while the app marks where the
 * sound stops growing. The controller holds the state: the screen opens it through a queued call,
 * redraws on its changed signal, and sends stop, volume and keep requests as detached coroutines.
 * rebuild() compares a key of the visible state and recreates the content only when it differs;
 * while playing, refreshPlaying() updates the widgets in place. Leaving goes through leave(),
 * which waits for the controller to close before the route is taken away.
 */
#include "screens/ai_alignment/widgets/working_volume_view.h"

#include <QDebug>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "screens/ai_alignment/screen/frame_buttons.h"
#include "screens/ai_alignment/screen/frame_card.h"
#include "screens/ai_alignment/widgets/assistant/info_chip.h"
#include "screens/ai_alignment/widgets/step_parts.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/fixed_decimals.h"
#include "widgets/branded_background_shell.h"
#include "widgets/processor_wait_indicator.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace {

// QSlider holds whole numbers, so volumes are kept there in tenths of a decibel: -12.3 dB is -123.
constexpr int kTenths = 10;

// The name opens the content key, so two phases must not share one, or a change between them could
// go unseen by rebuild().
QString phaseName(WorkingVolumePhase phase) {
    switch (phase) {
        case WorkingVolumePhase::closed: return QStringLiteral("closed");
        case WorkingVolumePhase::opening: return QStringLiteral("opening");
        case WorkingVolumePhase::playing: return QStringLiteral("playing");
        case WorkingVolumePhase::stopped: return QStringLiteral("stopped");
        case WorkingVolumePhase::kept: return QStringLiteral("kept");
        case WorkingVolumePhase::refused: return QStringLiteral("refused");
    }
    return {};
}

// The name ends up in the status chip's object name, by which refreshPlaying() tells whether the
// chip still fits.
QString statusName(WorkingVolumeStatus status) {
    switch (status) {
        case WorkingVolumeStatus::listening: return QStringLiteral("listening");
        case WorkingVolumeStatus::tracking: return QStringLiteral("tracking");
        case WorkingVolumeStatus::stoppedGrowing: return QStringLiteral("stoppedGrowing");
        case WorkingVolumeStatus::micSaturated: return QStringLiteral("micSaturated");
        case WorkingVolumeStatus::noSignal: return QStringLiteral("noSignal");
    }
    return {};
}

}  // namespace

MarkRuler::MarkRuler(QWidget* parent) : QWidget(parent) {
    setObjectName("ai_wv_mark_ruler");
    setFixedHeight(12);
}

// A level outside the ruler's range is drawn at the nearer end.
void MarkRuler::setFraction(double fraction) {
    fraction_ = std::clamp(fraction, 0.0, 1.0);
    update();
}

void MarkRuler::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double track = std::max(0, width() - 2 * kInset);
    // The bar is 3 px wide, so 1.5 is taken off to centre it: on a track of 200, a fraction of
    // 0.25 puts its centre 50 px after the inset. A widget narrower than both insets has a track
    // of 0.
    painter.fillRect(QRectF(kInset + track * fraction_ - 1.5, 0, 3, 12), QuorvalenTheme::of(this).warning);
}

WorkingVolumeScreen::WorkingVolumeScreen(Scheduler& scheduler, Navigator& navigator,
                                         std::shared_ptr<WorkingVolumeController> controller, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), navigator_(navigator), controller_(std::move(controller)) {
    setObjectName("ai_working_volume");
    // Only this inner column is emptied and refilled by buildContent(); the card and the shell
    // around it stay for the screen's whole life.
    content_ = new QWidget;
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(14);

    auto* page = new QWidget;
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(16, 16, 16, 16);
    auto* card = new FrameCard(content_, QMargins(16, 16, 16, 16), kMaxWidth);
    pageColumn->addWidget(centredUpTo(card));
    pageColumn->addStretch(1);

    BrandedBackgroundShell::Options options;
    options.title = pickFor(this, "Working volume", "Volumen de trabajo", "Volume de trabalho");
    options.body = scrollingPage(page);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new BrandedBackgroundShell(std::move(options)));

    connect(controller_.get(), &WorkingVolumeController::changed, this, &WorkingVolumeScreen::rebuild);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { handleLifecycle(appLifecycleStateFor(state)); });
    // The step opens once the first frame is up.
    QPointer<WorkingVolumeScreen> self(this);
    // Queued, so open() runs from the event loop after the constructor has returned, and does
    // nothing if the screen is gone by then.
    QMetaObject::invokeMethod(
        this, [self] {
            if (self) detach(self->controller_->open(), "ai_wv_open");
        },
        Qt::QueuedConnection);
}

// The signals are cut first, so that a change reported during dispose() cannot call rebuild() on a
// screen being destroyed. A destructor cannot await, hence the detached task.
WorkingVolumeScreen::~WorkingVolumeScreen() {
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(controller_.get(), nullptr, this, nullptr);
    detach(controller_->dispose(), "ai_wv_dispose");
}

// Other states do nothing, so coming back to the foreground does not start the step again from
// here.
void WorkingVolumeScreen::handleLifecycle(AppLifecycleState state) {
    if (state == AppLifecycleState::paused || state == AppLifecycleState::detached)
        detach(controller_->stop(), "ai_wv_stop");
}

void WorkingVolumeScreen::showEvent(QShowEvent* event) {
    // The route is found by its content, so the guard can be set only once the screen sits in one.
    // Until a route is found, each show tries again; afterwards the flag keeps the guard from
    // being set twice.
    if (!guardsBack_) {
        if (Route* route = ownRoute()) {
            guardsBack_ = true;
            // Every back runs the leave instead.
            route->setPopGuard([self = QPointer<WorkingVolumeScreen>(this)] {
                // A pop goes through when the screen is gone or leave() has decided to close. In
                // all other cases it is refused and leave() starts in its place.
                if (!self || self->closing_) return true;
                detach(self->leave(), "ai_wv_leave");
                return false;
            });
        }
    }
    // rebuild() does nothing without a theme, so a change reported before the screen had one is
    // caught up here, before it is seen.
    rebuild();
    QWidget::showEvent(event);
}

// Null while the screen is not the content of a route, which both callers allow for.
Route* WorkingVolumeScreen::ownRoute() const {
    for (Route* route : navigator_.routes())
        if (route->content() == this) return route;
    return nullptr;
}

// Closes the controller, then takes the route away. If the close fails or reports no return, the
// screen stays up once and leaveAnyway_ is set: a first attempt that gives false stays, a second
// one leaves whatever the result.
QCoro::Task<void> WorkingVolumeScreen::leave() {
    // Pressing back twice in a row gives one close: the second call finds the flag set.
    if (isLeaving_) co_return;
    isLeaving_ = true;
    QPointer<WorkingVolumeScreen> self(this);
    // The coroutine holds its own share, because the screen and its member can be destroyed during
    // the wait.
    std::shared_ptr<WorkingVolumeController> controller = controller_;
    bool returned = false;
    try {
        returned = co_await controller->close();
    } catch (const std::exception& error) {
        // A close that fails leaves the screen leavable: the next leave closes it.
        qWarning() << "ai_wv_leave:" << error.what();
    }
    // Everything below touches members, so it must not run once the screen has been destroyed
    // during the wait.
    if (!self) co_return;
    if (returned || leaveAnyway_) {
        // Set before the pop, or the guard from showEvent would refuse it and call leave() again.
        closing_ = true;
        Route* route = ownRoute();
        // With another route on top, a pop would take that one away, so the screen's own route is
        // removed directly.
        if (route && navigator_.currentRoute() == route) navigator_.pop();
        else if (route) navigator_.removeRoute(route);
        co_return;
    }
    leaveAnyway_ = true;
    // Released only on this path, so that the user can try again; a leave that succeeds keeps it
    // set.
    isLeaving_ = false;
    rebuild();
}

// No value is formatted as 0.0, the same as a true zero. Callers that must tell them apart test
// first, as refreshPlaying() does for the target and the mark.
QString WorkingVolumeScreen::formatDb(std::optional<double> db) { return fixedDecimals(db.value_or(0.0), 1); }

QString WorkingVolumeScreen::problemText(WorkingVolumeProblem problem) const {
    switch (problem) {
        case WorkingVolumeProblem::noProcessor:
            return pickFor(this, "No processor answering — the step does not open.",
                           "Ningún procesador responde: el paso no se abre.",
                           "Nenhum processador respondendo — a etapa não abre.");
        case WorkingVolumeProblem::noAlignmentVolume:
            return pickFor(this,
                           "This session has no alignment volume (the volume step was skipped): the app does not know a "
                           "safe volume to start from.",
                           "Esta sesión no tiene volumen de alineación (se saltó el paso del volumen): la app no conoce "
                           "un volumen seguro desde el que empezar.",
                           "Esta sessão não tem volume de alinhamento (a etapa do volume foi pulada): o app não conhece "
                           "um volume seguro para começar.");
        case WorkingVolumeProblem::noRuler:
            return pickFor(this,
                           "No capture in this session measured the repeatability ruler: without it the app cannot mark "
                           "where the sound stops growing.",
                           "Ninguna captura de esta sesión midió la regla de repetibilidad: sin ella la app no puede "
                           "marcar dónde el sonido deja de crecer.",
                           "Nenhuma captura desta sessão mediu a régua de repetibilidade: sem ela o app não consegue "
                           "marcar onde o som para de crescer.");
        case WorkingVolumeProblem::notConfirmed:
            return pickFor(this, "The processor did not confirm the volume — the step stopped.",
                           "El procesador no confirmó el volumen: el paso se detuvo.",
                           "O processador não confirmou o volume — a etapa parou.");
        case WorkingVolumeProblem::returnNotConfirmed:
            return pickFor(this,
                           "Could not confirm the volume going back: check the volume on the processor before playing "
                           "anything.",
                           "No se pudo confirmar la vuelta del volumen: revisa el volumen en el procesador antes de "
                           "reproducir nada.",
                           "Não foi possível confirmar a volta do volume: confira o volume no processador antes de "
                           "tocar qualquer coisa.");
        case WorkingVolumeProblem::audioFailed:
            return pickFor(this, "Could not play the music or open the microphone: ",
                           "No se pudo reproducir la música ni abrir el micrófono: ",
                           "Não foi possível tocar a música ou abrir o microfone: ") +
                   controller_->audioFailureDetail().value_or(QString());
    }
    return {};
}

// The slider starts at the alignment volume. The min keeps the range from turning round, which
// std::clamp in refreshPlaying() depends on: with no alignment volume and a maximum of -6, the
// result is -6 and not 0.
double WorkingVolumeScreen::sliderMinimumDb() const {
    return std::min(controller_->alignmentVolumeDb().value_or(0.0), controller_->sliderMaxDb());
}

// Joins the state that buildContent() turns into widgets; anything new shown there has to be added
// here, or the old content stays. A stop that landed at the start without a problem gives
// "stopped||01". The mark, the status and the volume during play are left to refreshPlaying(), so
// their changes do not recreate the slider.
QString WorkingVolumeScreen::contentKey() const {
    const WorkingVolumeController& c = *controller_;
    QString key = phaseName(c.phase());
    key += QLatin1Char('|') + (c.problem() ? QString::number(int(*c.problem())) : QString());
    key += QLatin1Char('|') + QString::number(c.isReturning()) + QString::number(c.landedAtStart());
    // The volume is part of the fixed text in this phase only.
    if (c.phase() == WorkingVolumePhase::kept) key += QLatin1Char('|') + formatDb(c.currentMasterDb());
    // The detail is part of the problem text, so a new detail under the same problem has to change
    // the key.
    if (c.problem() == WorkingVolumeProblem::audioFailed) key += QLatin1Char('|') + c.audioFailureDetail().value_or(QString());
    return key;
}

// Runs at each change of the controller and each show, so it has to be cheap when nothing visible
// differs.
void WorkingVolumeScreen::rebuild() {
    if (!findThemeData(this)) return;
    const QString key = contentKey();
    if (key != shownKey_) {
        shownKey_ = key;
        buildContent();
    }
    // slider_ is set by buildPlaying() alone and cleared by buildContent(), which makes it the
    // test for the playing content. The call also fills the labels just created empty.
    if (slider_) refreshPlaying();
}

// The button comes back without a parent; the caller has to add it to a layout, which takes it
// over.
QWidget* WorkingVolumeScreen::wideButton(const QString& text, const char* key, std::function<void()> action) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    auto* button = new QPushButton(text);
    button->setObjectName(key);
    button->setFixedHeight(48);
    styleOutlinedButton(button, colors.textPrimary, colors.borderStrong);
    connect(button, &QPushButton::clicked, this, std::move(action));
    return button;
}

QWidget* WorkingVolumeScreen::exitButton() {
    // The same path as back, so both share the wait for the close and the second-attempt rule.
    return wideButton(pickFor(this, "Leave", "Salir", "Sair"), "ai_wv_exit", [this] { detach(leave(), "ai_wv_leave"); });
}

void WorkingVolumeScreen::buildContent() {
    // Cleared before the widgets are deleted, so that no member points at a dead one. Phases other
    // than playing leave them null.
    master_ = target_ = mark_ = nullptr;
    masterWait_ = nullptr;
    slider_ = nullptr;
    ruler_ = nullptr;
    status_ = nullptr;
    statusSlot_ = nullptr;
    // takeAt() only hands the item over; the widget and the item both have to be deleted here.
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* widget = item->widget()) delete widget;
        delete item;
    }
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const WorkingVolumeController& c = *controller_;
    const auto line = [&](const QString& text, const char* key = nullptr) {
        QLabel* label = styledText(text, AppTypography::body(colors.textPrimary), key ? QString::fromLatin1(key) : QString());
        label->setAlignment(Qt::AlignCenter);
        column_->addWidget(label);
    };
    switch (c.phase()) {
        case WorkingVolumePhase::closed:
        // Closed looks the same as opening, because the screen opens the step by itself right
        // after it is created.
        case WorkingVolumePhase::opening: {
            auto* ring = new ProgressRing(scheduler_, 36);
            ring->setObjectName("ai_wv_preparing");
            ring->setColor(colors.accent);
            column_->addWidget(ring, 0, Qt::AlignHCenter);
            line(pickFor(this, "Taking the processor to the alignment volume…", "Llevando el procesador al volumen de alineación…",
                         "Levando o processador ao volume de alinhamento…"));
            break;
        }
        case WorkingVolumePhase::playing: buildPlaying(column_); break;
        case WorkingVolumePhase::stopped:
            // The return has priority, even with a problem. Once it is over, a problem leaves this
            // line out and the chip at the end tells what happened.
            if (c.isReturning())
                line(pickFor(this, "Going back to the starting volume…", "Volviendo al volumen inicial…",
                             "Voltando ao volume inicial…"),
                     "ai_wv_returning");
            else if (!c.problem())
                line(c.landedAtStart() ? pickFor(this, "Stopped. The processor is back at the starting volume.",
                                                 "Detenido. El procesador volvió al volumen inicial.",
                                                 "Parado. O processador voltou ao volume inicial.")
                                       : pickFor(this, "Stopped. The processor volume was not touched.",
                                                 "Detenido. No se tocó el volumen del procesador.",
                                                 "Parado. O volume do processador não foi alterado."),
                     "ai_wv_stopped");
            // Starts through the same open() as the first time, so the preparing content can
            // appear again before the music.
            column_->addWidget(wideButton(pickFor(this, "Play again", "Reproducir de nuevo", "Tocar de novo"), "ai_wv_replay",
                                          [this] { detach(controller_->open(), "ai_wv_open"); }));
            column_->addWidget(exitButton());
            break;
        case WorkingVolumePhase::kept:
            line(pickFor(this, "Working volume written and confirmed on the processor: ",
                         "Volumen de trabajo escrito y confirmado en el procesador: ",
                         "Volume de trabalho gravado e confirmado no processador: ") +
                     formatDb(c.currentMasterDb()) + QStringLiteral(" dB"),
                 "ai_wv_kept");
            column_->addWidget(exitButton());
            break;
        // No text of its own: the reason comes from the problem chip below.
        case WorkingVolumePhase::refused: column_->addWidget(exitButton()); break;
    }
    // Placed after the switch, so a problem shows in any phase, under that phase's widgets. An
    // unconfirmed return alone is marked as danger, because the processor may be left at another
    // volume.
    if (const std::optional<WorkingVolumeProblem> problem = c.problem()) {
        column_->addWidget(new InfoChip(LineIconKind::warning, problemText(*problem),
                                        *problem == WorkingVolumeProblem::returnNotConfirmed ? InfoChipTone::danger
                                                                                             : InfoChipTone::warning,
                                        "ai_wv_problem"),
                           0, Qt::AlignLeft);
    }
}

// Creates the widgets with empty texts and connects them; rebuild() calls refreshPlaying() right
// afterwards to fill them.
void WorkingVolumeScreen::buildPlaying(QVBoxLayout* column) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    column->addWidget(styledText(
        pickFor(this,
                "With the music playing, raise the volume slowly and let go. The app listens and marks where the sound "
                "stopped growing. The mark is a warning: you can go past it.",
                "Con la música sonando, sube el volumen despacio y suelta. La app escucha y marca dónde el sonido dejó "
                "de crecer. La marca es un aviso: puedes pasarla.",
                "Com a música tocando, aumente o volume devagar e solte. O app escuta e marca onde o som parou de "
                "crescer. A marca é um aviso: você pode passar dela."),
        AppTypography::body(colors.textSecondary), "ai_wv_instruction"));
    master_ = styledText({}, AppTypography::cardTitle(colors.textPrimary), "ai_wv_master");
    column->addWidget(master_);
    target_ = styledText({}, AppTypography::bodySmall(colors.textSecondary), "ai_wv_target");
    column->addWidget(target_);
    masterWait_ = new ProcessorWaitIndicator(scheduler_, {});
    masterWait_->setObjectName("ai_wv_master_wait");
    masterWait_->hide();
    column->addWidget(masterWait_);
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setObjectName("ai_wv_slider");
    // Set before the signals are connected: a new slider stands at 0, and a range of -40 to -6 dB,
    // -400 to -60 in tenths, moves it to -60. Connected earlier, that move would write a volume.
    slider_->setRange(int(std::lround(sliderMinimumDb() * kTenths)), int(std::lround(controller_->sliderMaxDb() * kTenths)));
    // The track lines up with the mark ruler's inset.
    auto* sliderRow = new QWidget;
    auto* sliderLayout = new QVBoxLayout(sliderRow);
    sliderLayout->setContentsMargins(MarkRuler::kInset - 8, 0, MarkRuler::kInset - 8, 0);
    sliderLayout->addWidget(slider_);
    column->addWidget(sliderRow);
    // A drag changes only the target shown; nothing is sent until the handle is let go.
    connect(slider_, &QSlider::sliderMoved, this, [this](int tenths) {
        dragDb_ = tenths / double(kTenths);
        refreshPlaying();
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        // Read first, because the handle no longer counts as down and refreshPlaying() moves it
        // back to the processor's volume.
        const double released = slider_->sliderPosition() / double(kTenths);
        // With the drag value gone, the target line falls back to what the controller has queued
        // or is writing.
        dragDb_.reset();
        detach(controller_->setVolume(released), "ai_wv_set_volume");
        refreshPlaying();
    });
    // Keys and clicks on the track write at once: they have no drag to wait for.
    connect(slider_, &QSlider::valueChanged, this, [this](int tenths) {
        // Value changes during a drag are left to the release. The setValue() in refreshPlaying()
        // does not come here, since it blocks the signals.
        if (!slider_->isSliderDown()) detach(controller_->setVolume(tenths / double(kTenths)), "ai_wv_set_volume");
    });
    // Shown once the step marks a level; built with the slider so a mark never rebuilds it mid-drag.
    ruler_ = new MarkRuler;
    column->addWidget(ruler_);
    mark_ = styledText({}, AppTypography::bodySmall(colors.warning), "ai_wv_mark");
    column->addWidget(mark_);
    // Keeps the chip's place in the column, so refreshPlaying() can replace the chip without
    // touching its neighbours.
    statusSlot_ = new QWidget;
    auto* slot = new QVBoxLayout(statusSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    column->addWidget(statusSlot_);

    auto* stop = new QPushButton(QStringLiteral("STOP"));
    stop->setObjectName("ai_wv_stop");
    stop->setFixedHeight(64);
    stop->setIcon(lineIcon(LineIconKind::stop, colors.alwaysWhite, 32));
    stop->setIconSize(QSize(32, 32));
    styleFilledButton(stop, colors.danger, colors.alwaysWhite);
    // Appended after styleFilledButton(), because setting a sheet alone would discard the colours
    // it gave.
    stop->setStyleSheet(stop->styleSheet() + QStringLiteral(" QPushButton { font-size: 22px; font-weight: 800; }"));
    connect(stop, &QPushButton::clicked, this, [this] { detach(controller_->stop(), "ai_wv_stop"); });
    column->addWidget(stop);
    column->addWidget(wideButton(pickFor(this, "Use this volume", "Usar este volumen", "Usar este volume"), "ai_wv_keep",
                                 [this] { detach(controller_->keep(), "ai_wv_keep"); }));
}

// Uses the playing widgets without null tests, so it may run only while they exist: from rebuild()
// behind its slider_ test and from the slider's own signals.
void WorkingVolumeScreen::refreshPlaying() {
    const WorkingVolumeController& c = *controller_;
    master_->setText(pickFor(this, "Processor: ", "Procesador: ", "Processador: ") + formatDb(c.currentMasterDb()) +
                     QStringLiteral(" dB"));
    // The latest wish comes first: with the handle at -20, -25 queued and -30 being written, the
    // line shows -20. With none of the three it is hidden.
    std::optional<double> target = dragDb_;
    if (!target) target = c.queuedTargetDb();
    if (!target) target = c.volumeBeingWrittenDb();
    target_->setVisible(target.has_value());
    if (target)
        target_->setText(pickFor(this, "Target: ", "Objetivo: ", "Alvo: ") + formatDb(target) +
                         pickFor(this, " dB — not yet confirmed by the processor", " dB: aún sin confirmar por el procesador",
                                 " dB — ainda não confirmado pelo processador"));
    {
        const std::optional<AsyncMutexState<double>> activity = c.masterActivity();
        // A held lock without a target gives no volume to name, so the indicator stays hidden.
        const bool waits = activity && activity->held && activity->target;
        masterWait_->setVisible(waits);
        if (waits) {
            QString message = pickFor(this, "Waiting for the processor to confirm the master volume: ",
                                      "Esperando que el procesador confirme el volumen maestro: ",
                                      "Aguardando o processador confirmar o volume master: ") +
                              formatDb(activity->target) + QStringLiteral(" dB");
            // Two waiting requests add " · 2 queued"; with none the message ends at the volume.
            if (activity->waiting > 0)
                message += QStringLiteral(" · ") + QString::number(activity->waiting) +
                           pickFor(this, " queued", " en cola", " na fila");
            masterWait_->setMessage(message);
        }
    }
    // A handle held down is left alone, or each change would pull it from under the finger.
    if (!slider_->isSliderDown()) {
        // Without the blocker, setValue() would emit valueChanged and send the volume just read
        // back to the processor as a new request.
        const QSignalBlocker quiet(slider_);
        // An unknown volume puts the handle at the minimum, and one outside the range at its
        // nearer end.
        const double at = std::clamp(c.currentMasterDb().value_or(sliderMinimumDb()), sliderMinimumDb(), c.sliderMaxDb());
        slider_->setValue(int(std::lround(at * kTenths)));
    }
    ruler_->setVisible(c.markDb().has_value());
    mark_->setVisible(c.markDb().has_value());
    if (c.markDb()) {
        const double minimum = sliderMinimumDb();
        // The ruler runs from the slider's minimum to 0 dB: with a minimum of -40, a mark at -10
        // gives 30 / 40 = 0.75. A minimum of 0 would divide by zero, so it gives 0.
        ruler_->setFraction(minimum >= 0 ? 0.0 : (*c.markDb() - minimum) / (0.0 - minimum));
        mark_->setText(pickFor(this, "Mark: ", "Marca: ", "Marca: ") + formatDb(c.markDb()) +
                       pickFor(this, " dB — above this the sound grows less than the volume rises",
                               " dB: por encima el sonido crece menos de lo que sube el volumen",
                               " dB — acima disso o som cresce menos do que o volume sobe"));
    }
    const QString statusKey = QStringLiteral("ai_wv_status_") + statusName(c.status());
    // The object name doubles as the record of the status shown, so the chip is recreated only
    // when the status differs and not at every refresh.
    if (!status_ || status_->objectName() != statusKey) {
        // On the first call this deletes null, which does nothing; later it also takes the old
        // chip out of the slot's layout. The pointer is set again below.
        delete status_;
        QString text;
        // Listening keeps this tone; each of the other states sets its own.
        InfoChipTone tone = InfoChipTone::info;
        switch (c.status()) {
            case WorkingVolumeStatus::listening: text = pickFor(this, "Listening…", "Escuchando…", "Ouvindo…"); break;
            case WorkingVolumeStatus::tracking:
                text = pickFor(this, "The sound is following the volume.", "El sonido sigue al volumen.",
                               "O som está acompanhando o volume.");
                tone = InfoChipTone::success;
                break;
            case WorkingVolumeStatus::stoppedGrowing:
                text = pickFor(this,
                               "The sound stopped following the volume: above this point it grows less than the slider "
                               "rises.",
                               "El sonido dejó de seguir al volumen: por encima de este punto crece menos de lo que sube "
                               "el control.",
                               "O som parou de acompanhar o volume: acima deste ponto ele cresce menos do que o controle "
                               "sobe.");
                tone = InfoChipTone::warning;
                break;
            case WorkingVolumeStatus::micSaturated:
                text = pickFor(this,
                               "The phone's MICROPHONE clipped — that is the phone, not the sound. While it clips the app "
                               "cannot judge the volume; the mark does not move because of it.",
                               "El MICRÓFONO del teléfono saturó: es el teléfono, no el sonido. Mientras sature la app no "
                               "puede juzgar el volumen; la marca no se mueve por eso.",
                               "O MICROFONE do celular saturou — é o celular, não o som. Enquanto saturar o app não "
                               "consegue julgar o volume; a marca não se move por isso.");
                tone = InfoChipTone::danger;
                break;
            case WorkingVolumeStatus::noSignal:
                text = pickFor(this, "The microphone does not hear the music above the room noise.",
                               "El micrófono no oye la música por encima del ruido de la sala.",
                               "O microfone não ouve a música acima do ruído da sala.");
                tone = InfoChipTone::warning;
                break;
        }
        status_ = new InfoChip(LineIconKind::ear, text, tone, statusKey);
        // Adding the chip to the layout makes the slot its parent, so it goes away with the slot
        // when the content is rebuilt.
        statusSlot_->layout()->addWidget(status_);
        statusSlot_->layout()->setAlignment(status_, Qt::AlignLeft);
    }
}

}  // namespace quorvalen

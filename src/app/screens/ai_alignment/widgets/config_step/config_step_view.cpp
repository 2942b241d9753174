/*
 * Keeps the choices made before a session in plain fields and shows them through child sections.
 * The sections report back through callbacks, which change a field and call refresh; refresh
 * pushes the state down to them again, so the fields are the one source of truth. Stored
 * declarations, the connection test and the start run as coroutines that can outlive the view, so
 * they hold it by a QPointer and check it after waiting. The start turns the fields into one
 * request, but only once the input-source question needs no answer.
 */
#include "screens/ai_alignment/widgets/config_step/config_step_view.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/screen/frame_buttons.h"
#include "screens/ai_alignment/widgets/common/scroll_into_view.h"
#include "screens/ai_alignment/widgets/config_step/curve_section.h"
#include "screens/ai_alignment/widgets/config_step/engine_section.h"
#include "screens/ai_alignment/widgets/config_step/header_section.h"
#include "screens/ai_alignment/widgets/config_step/input_source_question.h"
#include "screens/ai_alignment/widgets/config_step/input_source_rules.h"
#include "screens/ai_alignment/widgets/config_step/output_gains_section.h"
#include "screens/ai_alignment/widgets/config_step/start_footer.h"
#include "screens/ai_alignment/widgets/config_step/vias_section.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "screens/ai_alignment/widgets/prepare/prepare_processor_card.h"
#include "screens/ai_alignment/widgets/system_builder/default_vias.h"
#include "screens/ai_alignment/widgets/system_builder/system_builder.h"
#include "screens/device_control/services/processor_connection.h"
#include "services/haptic_feedback.h"
#include "theme/app_theme.h"
#include "widgets/branded_surface_card.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

constexpr int kPullSize = 48;

// A card as tall as its wrapped content needs at the column's width.
QWidget* card(QWidget* child) {
    auto* surface = new BrandedSurfaceCard(child, QMargins(16, 16, 16, 16));
    surface->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return surface;
}

// The outlined "Use processor setup" button, themed once it is placed.
class PullButton final : public QPushButton {
public:
    PullButton() {
        setObjectName("ai_config_pull_from_processor");
        setMinimumSize(kPullSize, kPullSize);
        setText(pickFor(this, "Use processor setup", "Usar configuración del procesador", "Usar configuração do processador"));
        setIconSize(QSize(18, 18));
    }

protected:
    // The button is built without a parent, so the theme is looked up on showing, when it sits in
    // its final tree. The styling is repeated at each show.
    void showEvent(QShowEvent* event) override {
        if (findThemeData(this)) {
            const QuorvalenTheme& colors = QuorvalenTheme::of(this);
            styleOutlinedButton(this, colors.accent, colors.accent);
            setIcon(lineIcon(LineIconKind::download, colors.accent, 18));
        }
        QPushButton::showEvent(event);
    }
};

}  // namespace

// connection_ is copied from inputs_, not from the moved-from parameter, which works because
// inputs_ is declared before it in the class.
ConfigStepView::ConfigStepView(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), connection_(inputs_.connection), scroll_(new QScrollArea) {
    setObjectName("ai_config_step");
    // A given list is taken as it is, even an empty one; only a missing list leads to the
    // three-way defaults.
    vias_ = inputs_.initialVias ? *inputs_.initialVias : defaultViasFor(3);
    Scheduler& scheduler = inputs_.scheduler;

    header_ = new HeaderSection(scheduler);
    pull_ = new PullButton;
    pull_->hide();
    connect(pull_, &QPushButton::clicked, this, [this] {
        // The button carries the number of the read it was last refreshed for. A press counts only
        // if that read is still the latest, the same processor is connected and its declaration
        // has arrived; otherwise ways of another processor could be adopted.
        const int read = pull_->property("read").toInt();
        if (read != declarationRead_ || connectedProcessorId() != declaredFor_ || !declaration_) return;
        setVias(*declaration_);
    });
    auto* pullRow = new QWidget;
    auto* pullLayout = new QHBoxLayout(pullRow);
    pullLayout->setContentsMargins(0, 0, 0, 0);
    pullLayout->addWidget(pull_, 0, Qt::AlignLeft);
    builder_ = new SystemBuilder(vias_, {.scheduler = scheduler,
                                         .channelCount = 12,
                                         .onChanged = [this](QList<AiViaConfig> vias) { setVias(std::move(vias)); }});
    builder_->setObjectName("ai_config_system_builder");
    viasSection_ = new ViasSection(pullRow, builder_, [this](int count) { selectViaCount(count); });

    // The answer is optional: the question can also hand back none, which clears the stored one.
    question_ = new InputSourceQuestion(connection_, [this](std::optional<InputSource> answer) {
        sourceAnswer_ = answer;
        refresh();
    });
    engineSection_ = new EngineSection(scheduler, question_, [this](AlignmentEngineKind engine) { selectEngine(engine); });
    gains_ = new OutputGainsSection;
    // The gain callbacks store the value and refresh, which sends it back to the section; setState
    // there blocks the slider signals, so this doesn't loop.
    curveSection_ = new CurveSection(scheduler, {.chooseKind = [this](QString kind) { selectCurve(kind); },
                                                 .setBass =
                                                     [this](double db) {
                                                         boostDb_ = db;
                                                         refresh();
                                                     },
                                                 .setTreble =
                                                     [this](double db) {
                                                         trebleDb_ = db;
                                                         refresh();
                                                     }});
    prepareAnchor_ = new QWidget;
    prepareAnchor_->setObjectName("ai_config_prepare");
    prepareSlot_ = new QVBoxLayout(prepareAnchor_);
    prepareSlot_->setContentsMargins(0, 0, 0, 0);
    prepare_ = new PrepareProcessorCard(inputs_.scheduler, vias_, outputGains_);
    prepareSlot_->addWidget(prepare_);

    auto* column = new QWidget;
    column->setObjectName("ai_config_column");
    column->setMaximumWidth(kMaxWidth);
    auto* cards = new QVBoxLayout(column);
    cards->setContentsMargins(16, 16, 16, 24);
    cards->setSpacing(14);
    cards->addWidget(card(header_));
    viasAnchor_ = card(viasSection_);
    cards->addWidget(viasAnchor_);
    cards->addWidget(card(engineSection_));
    cards->addWidget(card(gains_));
    curveCard_ = card(curveSection_);
    cards->addWidget(curveCard_);
    cards->addWidget(prepareAnchor_);
    cards->addStretch(1);
    auto* page = new QWidget;
    page->setObjectName("ai_config_page");
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addWidget(column);
    // The page's resize events reach eventFilter, which sets the side margins around the column.
    page->installEventFilter(this);
    scroll_->setObjectName("ai_config_scroll");
    scroll_->setWidget(page);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral(
        "QScrollArea, #ai_config_page { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 140); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    scroll_->viewport()->setAutoFillBackground(false);

    // Start and demo are coroutines while the footer's callbacks are plain functions, so they are
    // detached under a name.
    footer_ = new StartFooter(scheduler, {.start = [this] { detach(start(), "ai_config_start"); },
                                          .demo =
                                              [this] {
                                                  if (inputs_.onStartDemo)
                                                      detach(inputs_.onStartDemo(engine_, vias_), "ai_config_demo");
                                              },
                                          .showWays = [this] { scrollTo(viasAnchor_); }});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroll_, 1);
    layout->addWidget(footer_);

    if (connection_) connect(connection_.get(), &ProcessorConnection::changed, this, &ConfigStepView::onProcessorChanged);
    // These come last because they reach into the sections, the pull button and its row, which
    // must exist by then.
    refreshDeclaration();
    refresh();
}

ConfigStepView::~ConfigStepView() {
    // Cut before the members are destroyed, so that a change signalled during their destruction
    // can't reach onProcessorChanged.
    if (connection_) disconnect(connection_.get(), nullptr, this, nullptr);
}

bool ConfigStepView::eventFilter(QObject* watched, QEvent* event) {
    // The column stays centred and at most kMaxWidth wide.
    if (watched == scroll_->widget() && event->type() == QEvent::Resize) {
        // A page 1200 wide gets (1200 - 960) / 2 = 120 on each side; at 960 or less the result is
        // held at 0 and the column fills the page.
        const int side = std::max(0, (scroll_->widget()->width() - kMaxWidth) / 2);
        scroll_->widget()->layout()->setContentsMargins(side, 0, side, 0);
    }
    return QWidget::eventFilter(watched, event);
}

void ConfigStepView::setBusy(bool busy) {
    // Repeated notifications with the same flag stop here and cost no refresh.
    if (inputs_.busy == busy) return;
    inputs_.busy = busy;
    refresh();
}

// Edits in the system builder arrive here as well as a pulled declaration, so the refresh also
// hands the builder its own list back.
void ConfigStepView::setVias(QList<AiViaConfig> vias) {
    vias_ = std::move(vias);
    refresh();
}

std::optional<InputSource> ConfigStepView::deviceSource() const { return sourceOnDevice(connection_.get()); }

std::optional<QString> ConfigStepView::connectedProcessorId() const {
    // An id counts only while the link is ready and has a controller. In other states the result
    // is none, which callers treat as no processor.
    if (!connection_ || connection_->status() != ProcessorStatus::ready || !connection_->controller()) return std::nullopt;
    return connection_->controller()->remoteId();
}

void ConfigStepView::onProcessorChanged() {
    // Changes that leave the same processor connected don't repeat the read. Losing the link does
    // pass, since none differs from the id, and that clears the declaration.
    if (connectedProcessorId() == declaredFor_) return;
    refreshDeclaration();
}

// The number is raised and the old declaration dropped before the new read starts, so the button
// disappears at once and results of earlier reads are recognised as stale. With no processor it
// ends there.
void ConfigStepView::refreshDeclaration() {
    declaredFor_ = connectedProcessorId();
    const int read = ++declarationRead_;
    declaration_.reset();
    refreshPullButton();
    if (!declaredFor_) return;
    QPointer<ConfigStepView> self(this);
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine frame, while captures would die with the temporary lambda at the first suspension.
    detach([](QPointer<ConfigStepView> self, SystemDeclarationStore store, QString id, int read) -> QCoro::Task<void> {
        QList<AiViaConfig> ways;
        try {
            ways = co_await store.declarationFor(id);
        } catch (const std::exception& error) {
            // An unreadable declaration offers nothing.
            qWarning("ai_config_declaration_unread: %s", error.what());
        }
        // If read 4 is still waiting when another processor starts read 5, read 4 resumes, finds 5
        // in declarationRead_ and leaves without touching anything.
        if (!self || self->declarationRead_ != read) co_return;
        // After a failed read this is an empty list, which refreshPullButton treats like no offer.
        self->declaration_ = ways;
        self->refreshPullButton();
    }(self, inputs_.declarations, *declaredFor_, read),
           "ai_config_declaration");
}

void ConfigStepView::refreshPullButton() {
    pull_->setProperty("read", declarationRead_);
    // Once the ways equal the declared ones there is nothing to pull, so the button hides after a
    // press and returns when the ways are edited away from them.
    const bool offers = declaration_ && !declaration_->isEmpty() && !sameVias(vias_, *declaration_);
    pull_->setVisible(offers);
    // The row around the button is hidden too, so that an empty row takes no space in the section.
    pull_->parentWidget()->setVisible(offers);
    pull_->setEnabled(!inputs_.busy && !starting_);
}

// Pushes the fields to the sections. Any method that changes a field shown there must call this
// afterwards, or the screen keeps the old value.
void ConfigStepView::refresh() {
    header_->setState(testing_, connectionOk_, [this] { detach(testConnection(), "ai_config_test"); }, addressMissing_);
    viasSection_->setVias(vias_);
    builder_->setWays(vias_);
    refreshPullButton();
    engineSection_->setState(engine_, route_ == AudioOutputRoute::speaker);
    question_->setState(engine_, inputs_.busy || starting_, sourceAnswer_);
    // While busy or starting, the section gets an empty function instead of a handler, so the gain
    // mode can't change under a running start.
    gains_->setState(outputGains_, inputs_.busy || starting_ ? std::function<void(OutputGainMode)>()
                                                              : [this](OutputGainMode mode) {
                                                                    outputGains_ = mode;
                                                                    refresh();
                                                                });
    // Hiding the card leaves curve_ and the gains untouched, so they are back unchanged when the
    // mode returns to adjust.
    curveCard_->setVisible(outputGains_ == OutputGainMode::adjust);
    curveSection_->setState(curve_, boostDb_, trebleDb_, int(vias_.size()));
    footer_->setState(inputs_.busy, viasWithoutChannels(vias_), vias_);
    prepare_->setInputs(vias_, outputGains_);
}

void ConfigStepView::selectEngine(AlignmentEngineKind engine) {
    if (engine == engine_) return;
    HapticFeedback::impact(HapticImpact::selection);
    engine_ = engine;
    // The route is read at the moment a sweep engine is chosen, and before refresh, which tells
    // the engine section whether sound goes to the speaker.
    if (isSweep(engine) && inputs_.routeService) route_ = inputs_.routeService->currentOutputRoute();
    refresh();
    // With the curve card hidden, scrollTo finds its target invisible and the page stays where it
    // is.
    scrollTo(curveCard_);
}

void ConfigStepView::selectCurve(const QString& curve) {
    if (curve == curve_) return;
    HapticFeedback::impact(HapticImpact::selection);
    curve_ = curve;
    refresh();
    scrollTo(prepareAnchor_);
}

// There is no check for an equal count: choosing the current number again also replaces edited
// ways with the defaults.
void ConfigStepView::selectViaCount(int count) {
    HapticFeedback::impact(HapticImpact::selection);
    vias_ = defaultViasFor(count);
    refresh();
}

QCoro::Task<void> ConfigStepView::testConnection() {
    QPointer<ConfigStepView> self(this);
    testing_ = true;
    refresh();
    // Without a test callback this stays false and the test is reported as failed.
    bool ok = false;
    if (inputs_.onTestConnection) {
        auto testing = inputs_.onTestConnection();
        ok = co_await std::move(testing);
    }
    // The view may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!self) co_return;
    testing_ = false;
    connectionOk_ = ok;
    // The address is asked for only after a failure; a successful test clears an earlier hint.
    addressMissing_ = !ok && inputs_.hasServiceAddress && !inputs_.hasServiceAddress();
    refresh();
}

QCoro::Task<void> ConfigStepView::start() {
    const std::optional<InputSource> onDevice = deviceSource();
    // With the question still open, the start ends here: onStart isn't called and starting_ stays
    // false.
    if (needsSourceAnswer(engine_, sourceAnswer_, onDevice)) {
        scrollTo(question_);
        co_return;
    }
    const std::optional<InputSource> marked = markedSource(engine_, sourceAnswer_, onDevice);
    // Gains go along only where the curve uses them. With the default values, bass_shelf sends 4.5
    // and no treble, ex_effect sends 4.5 and 2.0, and flat sends neither.
    AlignmentStartRequest request{.vias = vias_,
                                  .curve = curve_,
                                  .boostDb = curve_ == QLatin1String("flat") ? std::nullopt : std::optional(boostDb_),
                                  .trebleDb = curve_ == QLatin1String("ex_effect") ? std::optional(trebleDb_) : std::nullopt,
                                  .engine = engine_,
                                  .inputSource = std::nullopt,
                                  .outputGains = outputGains_};
    // A custom source is left out of the request, as is a missing one. Otherwise the source goes
    // with the id of the processor present now, or with none if its identity is unknown.
    if (marked && *marked != InputSource::custom) {
        std::optional<QString> processorId;
        const std::shared_ptr<DeviceControlController> processor = connection_ ? connection_->controller() : nullptr;
        if (processor)
            if (std::optional<ProcessorIdentity> identity = processor->processorIdentity()) processorId = identity->remoteId;
        request.inputSource = AnsweredInputSource{processorId, *marked};
    }
    starting_ = true;
    // The marked source becomes the stored answer, so the question shows it and the check after
    // the start uses it.
    if (marked) sourceAnswer_ = marked;
    refresh();
    QPointer<ConfigStepView> self(this);
    try {
        auto starting = inputs_.onStart(std::move(request));
        co_await std::move(starting);
    } catch (...) {
        // The controls are released before the error travels on, but only if the view still
        // exists; the rethrow happens either way.
        if (self) {
            self->starting_ = false;
            self->refresh();
        }
        throw;
    }
    if (!self) co_return;
    starting_ = false;
    refresh();
    // The controller and the device's source are fetched again, since both may have changed during
    // the wait. An unconfirmed source, or one that needs an answer again, brings the question into
    // view.
    const std::shared_ptr<DeviceControlController> device = connection_ ? connection_->controller() : nullptr;
    if ((device && device->unconfirmedInputSource()) || needsSourceAnswer(engine_, sourceAnswer_, deviceSource()))
        scrollTo(question_);
}

// The scroll is queued, so it runs from the event loop after the calling handler and its refresh
// are done. By then the view or target may be gone or hidden, so both are checked at that point.
void ConfigStepView::scrollTo(QWidget* anchor) {
    QPointer<ConfigStepView> self(this);
    QPointer<QWidget> target(anchor);
    QMetaObject::invokeMethod(
        this,
        [self, target] {
            if (!self || !target || !self->isVisible() || !target->isVisible()) return;
            scrollIntoView(target, self->inputs_.scheduler, motionFor(self.data(), kScroll), ScrollPolicy::alignStart);
        },
        Qt::QueuedConnection);
}

}  // namespace quorvalen

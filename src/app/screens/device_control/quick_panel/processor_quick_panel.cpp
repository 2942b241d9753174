/*
 * Shows the processor's pages in a framed floating panel, or a search view while there is no
 * snapshot. Changes from the connection, the controller, the tabs and the timer lead to rebuild(),
 * which derives header, tabs and body from the current state and replaces the body only when its
 * key or controller differs. Geometry takes a separate path: the target rectangle, the drag offset
 * and both animations meet in place(). busy_ holds off a second reading, and the repeating timer
 * starts with the ready status and stops when it is lost.
 */
#include "screens/device_control/quick_panel/processor_quick_panel.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "core/motion/motion_settings.h"
#include "navigation/navigator.h"
#include "platform/plugin_registry.h"
#include "providers/app_scope.h"
#include "screens/device_control/quick_panel/drag_handle.h"
#include "screens/device_control/quick_panel/panel_tabs.h"
#include "screens/device_control/quick_panel/status_overview.h"
#include "screens/device_control/search/processor_search_view.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/services/processor_connection.h"
#include "screens/device_control/widgets/crossover_sub_screen.h"
#include "screens/device_control/widgets/delay_sub_screen.h"
#include "screens/device_control/widgets/gain_sub_screen.h"
#include "screens/device_control/widgets/phase_sub_screen.h"
#include "theme/quorvalen_theme.h"
#include "widgets/animated_drawing.h"
#include "widgets/dialog_layer.h"
#include "widgets/frame_animation.h"
#include "widgets/image_blur.h"
#include "widgets/slide_in_effect.h"

namespace quorvalen {

namespace {
// Statuses are compared as integers so that -1 can stand for having no connection.
constexpr int kReady = static_cast<int>(ProcessorStatus::ready);

// The old body fades out (ease-in) over the new one, then goes.
void fadeOut(QWidget* widget, Scheduler& scheduler) {
    if (!MotionSettings::animationsEnabled()) {
        widget->deleteLater();
        return;
    }
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
    // The fade and the effect belong to the widget and go with it.
    auto* fade = new FrameAnimation(scheduler, ProcessorQuickPanel::kCrossFade, widget);
    QObject::connect(fade, &FrameAnimation::ticked, widget, [widget, fade, effect] {
        const double t = fade->value();
        // The cube keeps the old body visible for long: at t = 0.5 the opacity is still 0.875.
        effect->setOpacity(1 - t * t * t);
        if (t >= 1) widget->deleteLater();
    });
    fade->animateTo(1);
}
}  // namespace

ProcessorQuickPanel::ProcessorQuickPanel(AppScope& scope, std::shared_ptr<ProcessorConnection> connection,
                                         std::function<void()> close, QWidget* parent)
    : QWidget(parent),
      scheduler_(scope.scheduler()),
      connection_(std::move(connection)),
      close_(std::move(close)),
      settings_(scope.preferences(), scope.backendBaseUrl()),
      inputRowParts_{scope.plugins() ? scope.plugins()->methodChannels : nullptr, std::nullopt,
                     [&store = scope.preferences(), url = scope.backendBaseUrl()] {
                         // A service made for each call reads the session stored at that moment.
                         // The store is held by reference and must outlive this closure; the
                         // address is copied.
                         return AiBackendSettingsService(store, url).loadActiveSessionId().has_value();
                     }},
      enter_(new FrameAnimation(scheduler_, kEntry, this)),
      resize_(new FrameAnimation(scheduler_, kResize, this)),
      handle_(new DragHandle(
          scheduler_,
          [this](QPointF delta) {
              // The offset adds up over all drags and is kept apart from the target rectangle, so
              // a new frame size does not undo it.
              dragOffset_ += delta;
              place();
          },
          [this] {
              if (close_) close_();
          },
          this)),
      tabs_(new PanelTabs(scheduler_, [this](int index) { selectTab(index); }, this)),
      pages_(new Navigator(this)),
      holder_(new QWidget),
      dialogs_(new DialogLayer(this)) {
    setObjectName("processor_quick_panel");
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    const int m = kShadowMargin;
    // The frame is drawn kShadowMargin inside the widget, so the contents need that much on top of
    // their own gaps.
    column->setContentsMargins(m + 4, m + 2, m + 4, m + 8);
    column->setSpacing(0);
    column->addWidget(handle_);
    column->addWidget(tabs_);
    column->addWidget(pages_, 1);
    holder_->setObjectName("quick_panel_body");
    holder_->installEventFilter(this);
    pages_->setDialogLayer(dialogs_);
    pages_->pushPage(holder_, QStringLiteral("quick_panel_body"));
    dialogs_->setObjectName("quick_panel_dialog_layer");

    connect(enter_, &FrameAnimation::ticked, this, [this] { place(); });
    connect(resize_, &FrameAnimation::ticked, this, [this] { place(); });

    // Recorded before listening, so onChange() acts only on later changes of status.
    lastStatus_ = connection_ ? static_cast<int>(connection_->status()) : -1;
    // This already runs rebuild(), so the header, tabs and holder must exist by now.
    askForOpenAlignmentSession();
    // A panel opened on a ready processor sees no change to ready, so its timer has to start here.
    if (connected()) startAutoSync();
    if (connection_) connect(connection_.get(), &ProcessorConnection::changed, this, [this] { onChange(); });
    followController();
    rebuild();
    playFromStart(*enter_);
}

ProcessorQuickPanel::~ProcessorQuickPanel() { stopAutoSync(); }

// Stricter than the test in bodyKey(), which needs a controller with a snapshot but not the ready
// status.
bool ProcessorQuickPanel::connected() const {
    return connection_ && connection_->status() == ProcessorStatus::ready && connection_->controller();
}

std::shared_ptr<DeviceControlController> ProcessorQuickPanel::device() const {
    return connection_ ? connection_->controller() : nullptr;
}

// Names the body that should be showing; tab 2 gives "aba_2". rebuild() compares it with the
// current one.
QString ProcessorQuickPanel::bodyKey() const {
    const auto controller = device();
    if (!controller || !controller->snapshot()) return QStringLiteral("conectar");
    return QStringLiteral("aba_") + QString::number(tab_);
}

void ProcessorQuickPanel::askForOpenAlignmentSession() {
    // The settings read the preference store at once.
    sessionOpen_ = settings_.loadActiveSessionId().has_value();
    rebuild();
}

void ProcessorQuickPanel::startAutoSync() {
    // A second start replaces the running timer, so ticks do not double.
    autoSync_.cancel();
    autoSync_ = scheduler_.repeating(kAutoSyncPeriod, [self = QPointer(this)] {
        if (self) self->tick();
    });
}

void ProcessorQuickPanel::stopAutoSync() { autoSync_.cancel(); }

// The session is looked up on each tick while connected, whatever the tab; the reading that
// follows is only for the overview, tab 0.
void ProcessorQuickPanel::tick() {
    if (!connected()) return;
    askForOpenAlignmentSession();
    if (busy_ || tab_ != 0) return;
    const auto controller = device();
    // Holds the background reading back for kQuietAfterWrite after the last write; with no write
    // so far it goes ahead.
    if (controller->lastWriteAt() && scheduler_.now() - *controller->lastWriteAt() < kQuietAfterWrite) return;
    resync(true);
}

void ProcessorQuickPanel::resync(bool background) {
    const auto controller = device();
    if (!controller || busy_) return;
    // Set before the reading starts, so that a further call returns early; the rebuild then shows
    // the ring in the header.
    busy_ = true;
    rebuild();
    // The lambda takes parameters instead of captures because a coroutine keeps its parameters in
    // its own frame, while captures would die with the temporary lambda. The shared pointer keeps
    // the controller alive during the reading, and the QPointer tells whether the panel still
    // exists afterwards.
    detach(
        [](QPointer<ProcessorQuickPanel> self, std::shared_ptr<DeviceControlController> controller,
           bool background) -> QCoro::Task<void> {
            try {
                auto reading = controller->sync(background);
                co_await std::move(reading);
            } catch (...) {
                // A failed reading must release busy_ too, or later ones would be refused; the
                // error then goes on to detach().
                if (self) {
                    self->busy_ = false;
                    self->rebuild();
                }
                throw;
            }
            if (!self) co_return;
            self->busy_ = false;
            self->rebuild();
        }(QPointer(this), controller, background),
        "quick_panel");
}

void ProcessorQuickPanel::selectTab(int index) {
    tab_ = index;
    rebuild();
    // Returning to the overview, or tapping it again, reads the processor anew; the other tabs
    // open without a reading.
    if (index == 0) resync();
}

void ProcessorQuickPanel::onChange() {
    const int status = connection_ ? static_cast<int>(connection_->status()) : -1;
    if (status != lastStatus_) {
        // Becoming ready starts over on the overview with a fresh reading and the timer.
        if (status == kReady) {
            tab_ = 0;
            resync();
            startAutoSync();
        } else if (lastStatus_ == kReady) {
            tab_ = 0;
            // Cleared so that a reading still under way does not block the one made on the next
            // ready.
            busy_ = false;
            stopAutoSync();
        }
        lastStatus_ = status;
    }
    // Outside the status check, because the controller can be replaced while the status stays the
    // same.
    followController();
    rebuild();
}

void ProcessorQuickPanel::followController() {
    const auto controller = device();
    if (controller == followed_) return;
    // Without this, a controller no longer in use would go on triggering rebuilds.
    disconnect(followedChanged_);
    followed_ = controller;
    // The body turns from the search to the tabs once the processor is read.
    if (followed_)
        followedChanged_ = connect(followed_.get(), &DeviceControlController::changed, this, [this] { rebuild(); });
}

void ProcessorQuickPanel::rebuild() {
    const bool isConnected = connected();
    DragHandle::Inputs inputs;
    inputs.connected = isConnected;
    inputs.modelName = connection_ ? connection_->modelName() : std::nullopt;
    inputs.syncing = busy_;
    // Both callbacks stay empty when not connected, which hides their buttons in the header.
    if (isConnected) {
        // The closure holds its own share of the connection and does not depend on the panel.
        inputs.onDisconnect = [connection = connection_] { detach(connection->disconnect(), "quick_panel"); };
        inputs.onResync = [this] { resync(); };
    }
    handle_->set(std::move(inputs));

    const QString key = bodyKey();
    tabs_->setVisible(key != QLatin1String("conectar"));
    tabs_->setSelected(tab_);
    // A tab is made for one controller: a new one gets a new body.
    if (key != bodyKey_ || !body_ || device() != bodyController_) {
        // The old body deletes itself when its fade ends, so body_ can be pointed at the new one
        // right away and both exist for a while.
        if (body_) fadeOut(body_, scheduler_);
        bodyKey_ = key;
        bodyController_ = device();
        body_ = makeBody(key);
        body_->setObjectName(key);
        // The holder has no layout, so that two bodies can overlap; each gets its geometry by
        // hand.
        placeBody(body_);
        body_->show();
        body_->raise();
        slideIn(body_, scheduler_, kCrossFade, SlideDistance{0, 0.05});
    }
    // Set only while the overview is the body. A session state not yet known counts as open, so
    // the overview is held.
    if (status_) status_->setHeld(sessionOpen_.value_or(true));
    update();
}

QWidget* ProcessorQuickPanel::makeBody(const QString& key) {
    const auto controller = device();
    // Cleared first, so that rebuild() does not reach into an overview that is fading out and
    // about to be deleted.
    status_ = nullptr;
    if (key == QLatin1String("conectar")) return new ProcessorSearchView(connection_, scheduler_, holder_);
    switch (tab_) {
        case 0: {
            auto* overview = new StatusOverview(controller, scheduler_, inputRowParts_, holder_);
            status_ = overview;
            return overview;
        }
        case 1: return new GainSubScreen(controller, scheduler_, holder_);
        case 2: return new CrossoverSubScreen(controller, scheduler_, holder_);
        case 3: return new DelaySubScreen(controller, scheduler_, holder_);
        default: return new PhaseSubScreen(controller, scheduler_, holder_);
    }
}

void ProcessorQuickPanel::placeBody(QWidget* widget) { widget->setGeometry(holder_->rect()); }

void ProcessorQuickPanel::setFrameRect(const QRect& rect) {
    if (rect == target_) return;
    const bool first = target_.isNull();
    // Must be read before target_ changes: it is the size visible now, so a new target in the
    // middle of a resize continues from there without a jump.
    fromSize_ = first ? rect.size() : frameRect().size();
    target_ = rect;
    // The first rectangle has no earlier size to grow from and applies at once.
    if (first || !MotionSettings::animationsEnabled()) resize_->setValue(1);
    else {
        resize_->setValue(0);
        resize_->animateTo(1);
    }
    place();
}

// Only the size is animated; the centre is the new target's from the start. From 400 to 600 wide,
// an eased value of 0.5 gives 500.
QRect ProcessorQuickPanel::frameRect() const {
    const double t = easeOutCubic(resize_->value());
    const QSize size(qRound(fromSize_.width() + (target_.width() - fromSize_.width()) * t),
                     qRound(fromSize_.height() + (target_.height() - fromSize_.height()) * t));
    QRect frame(QPoint(), size);
    frame.moveCenter(target_.center());
    return frame;
}

void ProcessorQuickPanel::place() {
    // Entry ticks can come before the first setFrameRect(), when there is nothing to place.
    if (target_.isNull()) return;
    const double t = easeOutCubic(enter_->value());
    // The panel enters from 24 pixels below and rises: at an eased value of 0.25 it is still 18
    // too low.
    const QPoint shift = (dragOffset_ + QPointF(0, (1 - t) * 24)).toPoint();
    const QRect frame = frameRect();
    // The widget is larger than its frame by the shadow margin on every side; painting and the
    // dialog layer take the same margin off again.
    setGeometry(frame.adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin).translated(shift));
    if (t < 1) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(effect);
        }
        effect->setOpacity(t);
    } else if (graphicsEffect()) {
        // Removing the effect also deletes it, and the finished panel paints directly again
        // instead of through an off-screen picture.
        setGraphicsEffect(nullptr);
    }
}

void ProcessorQuickPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    dialogs_->setGeometry(rect().adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin));
    // Bodies and pages must not cover an open dialog, and the layer spans the frame without its
    // shadow.
    dialogs_->raise();
}

bool ProcessorQuickPanel::eventFilter(QObject* watched, QEvent* event) {
    // Stands in for a layout: every direct child is refitted, including a body still fading out.
    if (watched == holder_ && event->type() == QEvent::Resize)
        for (QWidget* child : holder_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) placeBody(child);
    return QWidget::eventFilter(watched, event);
}

void ProcessorQuickPanel::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const bool isConnected = connected();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
    paintSoftShadow(painter, box, kCornerRadius, QColor(0, 0, 0, 110), QPointF(0, 8), 28);
    QPainterPath path;
    // Half the 1.2 pen, so the border stays inside the box.
    path.addRoundedRect(box.adjusted(0.6, 0.6, -0.6, -0.6), kCornerRadius, kCornerRadius);
    painter.fillPath(path, isConnected ? colors.quickPanelBackground : colors.surfaceRaised);
    painter.setPen(QPen(isConnected ? withAlphaF(colors.processorAccent, 0.45) : colors.borderStrong, 1.2));
    painter.drawPath(path);
}

bool ProcessorQuickPanel::focusNextPrevChild(bool next) {
    // Focus moves round the panel's own widgets and never leaves it.
    QList<QWidget*> chain;
    // The focus chain is a ring, so the walk ends on coming back to the panel; hidden, disabled
    // and non-tab widgets are passed over.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) chain << w;
    if (chain.isEmpty()) return false;
    const int at = chain.indexOf(focusWidget());
    const int count = int(chain.size());
    // With five widgets, forward from 4 gives 5 % 5 = 0 and back from 0 gives 4 % 5 = 4. If the
    // focus is on none of them, it enters at the first or the last.
    const int to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

}  // namespace quorvalen

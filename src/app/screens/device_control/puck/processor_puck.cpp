/*
 * Runs the floating processor button and the quick panel it can open. Static calls from screens
 * change a process-wide registry, whose counters notify the button through listeners; connection
 * and preference changes arrive the same way, and nearly all of them end in relayout(), which
 * derives visibility, geometry, mask and the panel's existence from the member state. Mouse events
 * on the body come through an event filter that tells a tap from a drag. State has to be set
 * before relayout() is called, since it is what makes a change visible.
 */
#include "screens/device_control/puck/processor_puck.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "navigation/navigator_key.h"
#include "providers/app_scope.h"
#include "screens/device_control/puck/processor_puck_prefs.h"
#include "screens/device_control/puck/puck_body.h"
#include "screens/device_control/quick_panel/processor_quick_panel.h"
#include "screens/device_control/services/processor_connection.h"
#include "theme/always_dark_theme.h"
#include "theme/app_theme.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

namespace {

constexpr int kHalf = PuckBody::kSize / 2;
constexpr int kBackdropAlpha = 89;  // 35 %
constexpr double kDragThreshold = 3.0;
// The breathing glow is slow (1.8 s each way): ten frames a second move its ring by at most 7 levels a frame, and
// every frame costs an X round trip, so the button at rest costs little.
constexpr Millis kGlowFrame{100};

// One set for the whole process.
struct PuckRegistry {
    // Used only to compare addresses. While one entry remains the button stays hidden, so each
    // screen that registers must also take itself out.
    std::vector<const QObject*> screensItStandsAsideFor;
    ListenableValue<int> restRequests{0};
    // A counter rather than a flag, so that each request is a new value for the listeners.
    ListenableValue<int> panelRequests{0};
    bool isPanelOpen = false;
};

PuckRegistry& registry() {
    static PuckRegistry instance;
    return instance;
}

void tellButtonWhenFrameEnds() {
    // Queued: runs once the current pass of the event loop has been handled.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        registry().restRequests.setValue(registry().restRequests.value() + 1);
    });
}

// A backdrop in the theme's scrim colour; a press on it closes the panel.
class PuckBackdrop : public QWidget {
public:
    PuckBackdrop(std::function<void()> pressed, QWidget* parent) : QWidget(parent), pressed_(std::move(pressed)) {
        setObjectName("processor_puck_backdrop");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QColor scrim = QuorvalenTheme::of(this).scrim;
        scrim.setAlpha(kBackdropAlpha);
        QPainter(this).fillRect(rect(), scrim);
    }
    // Closes only when the button is released inside, so a press can be abandoned by sliding off
    // the backdrop.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) pressed_();
    }
    // Accepting the press keeps it from passing on to the parent and makes the release arrive
    // here.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    std::function<void()> pressed_;
};

}  // namespace

void ProcessorPuck::standAsideFor(const QObject* screen) {
    auto& screens = registry().screensItStandsAsideFor;
    // A screen is listed once however often it asks, so a single comeBackFor undoes it.
    if (std::find(screens.begin(), screens.end(), screen) != screens.end()) return;
    screens.push_back(screen);
    tellButtonWhenFrameEnds();
}

void ProcessorPuck::comeBackFor(const QObject* screen) {
    auto& screens = registry().screensItStandsAsideFor;
    auto found = std::find(screens.begin(), screens.end(), screen);
    if (found == screens.end()) return;
    screens.erase(found);
    tellButtonWhenFrameEnds();
}

bool ProcessorPuck::standsAside() { return !registry().screensItStandsAsideFor.empty(); }

void ProcessorPuck::openPanel() { registry().panelRequests.setValue(registry().panelRequests.value() + 1); }

// False means there was no navigator and nothing was pushed; callers use that to fall back to the
// panel.
bool ProcessorPuck::openProcessorScreen() {
    Navigator* navigator = appNavigatorKey().currentState();
    if (!navigator) return false;
    navigator->pushNamed(QStringLiteral("/processor-setup"));
    return true;
}

bool ProcessorPuck::isPanelOpen() { return registry().isPanelOpen; }

void ProcessorPuck::setPanelOpen(bool open) { registry().isPanelOpen = open; }

// The connection may be null; the button then counts as neither connected nor connecting.
ProcessorPuck::ProcessorPuck(AppScope& scope, QWidget* parent)
    : QWidget(parent),
      scope_(scope),
      connection_(ProcessorConnection::instance()),
      glow_(new FrameAnimation(scope.scheduler(), Millis(3600), this)),
      backdrop_(new PuckBackdrop([this] { togglePanel(); }, this)),
      body_(new PuckBody(scope.scheduler(), glow_)) {
    setObjectName("processor_puck");
    glow_->setFrameInterval(kGlowFrame);
    button_ = new AlwaysDarkTheme(body_, this);
    button_->setObjectName("processor_puck_button");
    button_->setFixedSize(body_->size());
    button_->setAttribute(Qt::WA_TranslucentBackground);
    body_->installEventFilter(this);
    body_->setCursor(Qt::PointingHandCursor);
    backdrop_->hide();
    if (connection_) {
        // Starting from the current status keeps a processor that is already ready from counting
        // as newly connected at the first change.
        lastStatus_ = static_cast<int>(connection_->status());
        connect(connection_.get(), &ProcessorConnection::changed, this, &ProcessorPuck::onChange);
    }
    enabledKey_ = ProcessorPuckPrefs::enabled().addListener([this] { onChange(); });
    panelKey_ = registry().panelRequests.addListener([this] { onPanelRequest(); });
    restKey_ = registry().restRequests.addListener([this] { onChange(); });

    ProcessorPuckPrefs::isEnabled(scope_.preferences());
    if (auto stored = ProcessorPuckPrefs::loadPosition(scope_.preferences())) {
        position_ = *stored;
        moved_ = true;
    }
    relayout();
}

// The listeners capture this object and must go before it does. Clearing the shared flag matters
// too: left set, it would make onPanelRequest() ignore the requests to a later button.
ProcessorPuck::~ProcessorPuck() {
    ProcessorPuckPrefs::enabled().removeListener(enabledKey_);
    registry().panelRequests.removeListener(panelKey_);
    registry().restRequests.removeListener(restKey_);
    setPanelOpen(false);
}

bool ProcessorPuck::connected() const {
    return connection_ && connection_->status() == ProcessorStatus::ready && connection_->controller();
}

bool ProcessorPuck::connecting() const { return connection_ && connection_->status() == ProcessorStatus::connecting; }

bool ProcessorPuck::buttonShown() const { return ProcessorPuckPrefs::enabled().value() && !standsAside(); }

void ProcessorPuck::togglePanel() {
    panelOpen_ = !panelOpen_;
    setPanelOpen(panelOpen_);
    // Remembered at opening, because only a panel opened without a connection may give way once
    // the processor connects.
    openedWhileDisconnected_ = panelOpen_ && !connected();
    relayout();
}

// A request opens the panel but never closes it. Clearing openedByTap_ makes such a panel stay
// when the processor connects, unless the button stands aside.
void ProcessorPuck::onPanelRequest() {
    if (registry().isPanelOpen) return;
    openedByTap_ = false;
    togglePanel();
}

void ProcessorPuck::onChange() {
    // Has to come first, as it may close the panel and relayout() then removes it.
    leavePanelIfItConnected();
    relayout();
}

// Acts on the change to ready, not on being ready. A panel opened while disconnected closes if the
// button stands aside, or if a tap opened it and the setup screen could be pushed in its place.
void ProcessorPuck::leavePanelIfItConnected() {
    const int status = connection_ ? static_cast<int>(connection_->status()) : -1;
    const int ready = static_cast<int>(ProcessorStatus::ready);
    const bool becameReady = status == ready && lastStatus_ != ready;
    // Stored before the early return, so each change of status is seen once.
    lastStatus_ = status;
    if (!becameReady || !panelOpen_ || !openedWhileDisconnected_) return;
    if (standsAside()) {
        panelOpen_ = false;
    } else if (openedByTap_ && openProcessorScreen()) {
        panelOpen_ = false;
    }
    setPanelOpen(panelOpen_);
}

// With the panel closed, a tap goes to the setup screen and opens the panel only when there is no
// navigator. With the panel open, a tap closes it.
void ProcessorPuck::onButtonTap() {
    if (!panelOpen_ && openProcessorScreen()) return;
    openedByTap_ = !panelOpen_;
    togglePanel();
}

// Safe to call repeatedly: it creates or removes the panel only when panelOpen_ and panel_
// disagree.
void ProcessorPuck::relayout() {
    const int w = width();
    const int h = height();
    const bool shown = buttonShown();
    setVisible(shown || panelOpen_);
    // The glow breathes only while the button can be seen.
    if (!shown) glow_->stop();
    else if (!glow_->isRunning()) glow_->repeat();

    backdrop_->setVisible(panelOpen_);
    backdrop_->setGeometry(rect());
    if (panelOpen_ && !panel_) {
        panel_ = new ProcessorQuickPanel(scope_, connection_, [this] { togglePanel(); }, this);
        panel_->show();
    } else if (!panelOpen_ && panel_) {
        // The panel's own callback can lead here through togglePanel(), so deletion waits for the
        // event loop instead of destroying an object whose code is still running.
        panel_->deleteLater();
        panel_->hide();
        panel_ = nullptr;
    }
    // Leaves a twentieth free on each side: in 1000 by 600 the panel gets 900 by 540 at (50, 30).
    if (panel_) panel_->setFrameRect(QRect(qRound(0.05 * w), qRound(0.05 * h), qRound(0.9 * w), qRound(0.9 * h)));

    // position_ holds the circle's centre as a fraction of the widget, so the button keeps its
    // relative place on a resize. The inner max keeps the upper bound from falling below 0, which
    // clamp does not allow, when the widget is smaller than the button.
    const double left = std::clamp(position_.x() * w - kHalf, 0.0, std::max(w - PuckBody::kSize, 0) * 1.0);
    const double top = std::clamp(position_.y() * h - kHalf, 0.0, std::max(h - PuckBody::kSize, 0) * 1.0);
    buttonTopLeft_ = QPointF(left, top);
    // The body is larger than the circle by a margin, so it is shifted back to put the circle
    // itself at left and top.
    button_->move(qRound(left) - PuckBody::kMargin, qRound(top) - PuckBody::kMargin);
    button_->setVisible(shown);
    // A panel created above would otherwise lie over the button.
    button_->raise();
    body_->setState(connected(), connecting(), dragging_);

    if (panelOpen_) {
        // The backdrop and panel need the whole area.
        clearMask();
        body_->setShownPart(QRect());
    } else if (shown) {
        // The mask also limits mouse input, so clicks beside the circle reach what lies beneath
        // this full-size widget.
        setMask(QRegion(qRound(left), qRound(top), PuckBody::kSize, PuckBody::kSize, QRegion::Ellipse));
        // The mask shows the circle alone: the breathing repaints only its square.
        body_->setShownPart(QRect(PuckBody::kMargin, PuckBody::kMargin, PuckBody::kSize, PuckBody::kSize));
    }
}

void ProcessorPuck::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

bool ProcessorPuck::eventFilter(QObject* watched, QEvent* event) {
    if (watched != body_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) break;
        pressed_ = true;
        dragMoved_ = false;
        // Global coordinates, because the body moves under the pointer during a drag.
        pressAt_ = mouse->globalPosition();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!pressed_) break;
        const QPointF delta = mouse->globalPosition() - pressAt_;
        if (!dragging_) {
            // The distance is the sum of both axes: a move of (1, 1) is still a tap, (2, 1) starts
            // a drag.
            if (delta.manhattanLength() < kDragThreshold) return true;
            dragging_ = true;
        }
        if (!delta.isNull() && width() > 0 && height() > 0) {
            moved_ = true;
            dragMoved_ = true;
            // Adds the half size that relayout() takes off again: in a width of 1000, a left edge
            // at 400 moved by 50 comes out at 450. The limits apply to the centre; relayout() then
            // also keeps the circle inside the edges.
            position_.setX(std::clamp((buttonTopLeft_.x() + delta.x() + kHalf) / width(), 0.02, 0.98));
            position_.setY(std::clamp((buttonTopLeft_.y() + delta.y() + kHalf) / height(), 0.04, 0.96));
            // Each move counts from the last one, since buttonTopLeft_ is updated by relayout().
            // That point is unrounded, so small moves do not add up rounding errors.
            pressAt_ = mouse->globalPosition();
        }
        relayout();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !pressed_) break;
        pressed_ = false;
        if (dragging_) {
            dragging_ = false;
            // Shows the end of the drag before the position is stored, which happens once per drag
            // rather than at each move.
            relayout();
            if (moved_ && !ProcessorPuckPrefs::savePosition(scope_.preferences(), position_))
                qWarning() << "processor_puck: the position could not be stored";
        } else {
            onButtonTap();
        }
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace quorvalen

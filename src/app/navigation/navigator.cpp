/*
 * Keeps the stack of routes, with pages in a stacked widget and popups in the dialog layer. Each
 * change edits routes_ first, then the widgets, then tells the observers and emits stackChanged.
 * Removed routes are deleted later, so observers still receive valid pointers. Page transitions
 * are played over the pages from a picture, and push and pop end a running one before they touch
 * the stack.
 */
#include "navigation/navigator.h"

#include <QDebug>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/time/scheduler.h"
#include "navigation/navigator_observer.h"
#include "widgets/dialog_layer.h"

namespace quorvalen {

// Shows one running page transition over the navigator's pages, from a picture of the page.
class PageTransitionLayer : public QWidget {
public:
    explicit PageTransitionLayer(QWidget* parent) : QWidget(parent) { hide(); }
    // The ticker's callback captures this, so it must not outlive the layer.
    ~PageTransitionLayer() override { ticker_.cancel(); }

    bool running() const { return ticker_.active(); }

    void play(Scheduler& scheduler, std::shared_ptr<PageTransition> transition, QPixmap page, bool forward,
              std::function<void()> done) {
        // Ends an earlier transition first, so that its callback runs before done_ is overwritten.
        finish();
        transition_ = std::move(transition);
        page_ = std::move(page);
        forward_ = forward;
        done_ = std::move(done);
        value_ = forward ? 0 : 1;
        setObjectName(transition_->key());
        setGeometry(parentWidget()->rect());
        show();
        raise();
        const Millis startedAt = scheduler.now();
        // At least 1 ms, so the division in the ticker is never by zero.
        const Millis duration = std::max(transition_->duration(), Millis(1));
        // Progress comes from the elapsed time, not from the number of ticks, so a late tick
        // catches up: 150 ms into 300 ms gives 0.5, which stays 0.5 forward and backward, while 75
        // ms gives 0.25 forward and 0.75 backward. The scheduler is held by reference and must
        // outlive the run.
        ticker_ = scheduler.repeating(Millis(16), [this, &scheduler, startedAt, duration] {
            const double t = std::min(1.0, double((scheduler.now() - startedAt).count()) / double(duration.count()));
            value_ = forward_ ? t : 1 - t;
            update();
            if (t >= 1) finish();
        });
        update();
    }

    // Ends the running transition at once.
    void finish() {
        // transition_ marks a run in progress, so a second call does nothing.
        if (!transition_) return;
        ticker_.cancel();
        hide();
        transition_.reset();
        page_ = {};
        setObjectName({});
        // The callback is taken out and the state reset before it is called, so it runs once and
        // may start another transition.
        if (auto done = std::exchange(done_, nullptr)) done();
    }

    double value() const { return value_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!transition_) return;
        QPainter painter(this);
        transition_->paint(painter, page_, QSizeF(size()), value_, forward_);
    }

private:
    std::shared_ptr<PageTransition> transition_;
    QPixmap page_;
    bool forward_ = true;
    double value_ = 0;
    TimerHandle ticker_;
    std::function<void()> done_;
};

Navigator::Navigator(QWidget* parent) : QWidget(parent), pages_(new QStackedWidget(this)) {
    setObjectName("app_navigator");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
}

Navigator::~Navigator() {
    // Done while routes and pages still exist, because the callback may update the visible page.
    if (transitionLayer_) transitionLayer_->finish();
    // Observers are told before the routes are deleted.
    for (NavigatorObserver* observer : observers_) observer->detached(this);
    for (Route* route : routes_) {
        if (route->isPopup() && dialogLayer_) dialogLayer_->removePopup(route->content());
        delete route;
    }
}

void Navigator::addObserver(NavigatorObserver* observer) {
    // Adding an observer twice has no effect, so it gets each event once.
    if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) return;
    observers_.push_back(observer);
    observer->attached(this);
}

// Sends no detached call; that comes from the destructor, for observers still registered.
void Navigator::removeObserver(NavigatorObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

// Without a builder, or when the builder returns null, the stack stays untouched and the result is
// null.
Route* Navigator::pushNamed(const QString& name, const QVariant& arguments) {
    QWidget* content = builder_ ? builder_(name, arguments) : nullptr;
    if (!content) {
        qWarning().noquote() << "navigator: no route named" << name;
        return nullptr;
    }
    return push(std::make_unique<Route>(name, RouteKind::page, content, arguments));
}

Route* Navigator::pushPage(QWidget* content, const QString& name) {
    return push(std::make_unique<Route>(name, RouteKind::page, content));
}

Route* Navigator::pushPopup(QWidget* content, const QString& name) {
    return push(std::make_unique<Route>(name, RouteKind::popup, content));
}

QWidget* Navigator::buildContent(const QString& name, const QVariant& arguments) const {
    return builder_ ? builder_(name, arguments) : nullptr;
}

bool Navigator::transitionRunning() const { return transitionLayer_ && transitionLayer_->running(); }

// Needs transitionScheduler_ and a route with content and a transition, which push and pop test
// first. transitionChanged is emitted at the start and again at the end, after done.
void Navigator::playTransition(Route* route, bool forward, std::function<void()> done) {
    if (!transitionLayer_) transitionLayer_ = new PageTransitionLayer(this);
    QWidget* content = route->content();
    // The page may not have been laid out at this size yet, so it is resized and its layout
    // activated before the picture is taken.
    content->resize(pages_->size());
    if (content->layout()) content->layout()->activate();
    QPixmap picture = content->grab();
    transitionLayer_->play(*transitionScheduler_, route->sharedTransition(), std::move(picture), forward,
                           [this, done = std::move(done)] {
                               if (done) done();
                               emit transitionChanged();
                           });
    emit transitionChanged();
}

// Ownership passes from the unique_ptr to the navigator as Qt parent.
Route* Navigator::push(std::unique_ptr<Route> owned) {
    Route* route = owned.release();
    route->setParent(this);
    // Read before the route is added, so it is the route that was on top until now.
    Route* previous = currentRoute();
    if (transitionLayer_) transitionLayer_->finish();
    routes_.push_back(route);
    show(route);
    // The first page appears at once. For later ones the old page stays current under the picture,
    // and the callback switches to the new one at the end.
    if (route->isPage() && route->transition() && transitionScheduler_ && hasPageBelow(route)) {
        // The route can be removed during the transition, so it is held by a guarded pointer.
        QPointer<Route> entering(route);
        playTransition(route, true, [this, entering] {
            if (entering) updateVisibleContent();
        });
    } else {
        updateVisibleContent();
    }
    for (NavigatorObserver* observer : observers_) observer->didPush(route, previous);
    emit stackChanged();
    return route;
}

// Swaps the top route without a transition; on an empty stack it simply adds the new one.
Route* Navigator::pushReplacementNamed(const QString& name, const QVariant& arguments) {
    Route* old = currentRoute();
    QWidget* content = builder_ ? builder_(name, arguments) : nullptr;
    if (!content) {
        qWarning().noquote() << "navigator: no route named" << name;
        return nullptr;
    }
    auto* route = new Route(name, RouteKind::page, content, arguments);
    route->setParent(this);
    if (old) routes_.back() = route;
    else routes_.push_back(route);
    // The new content goes in before the old is taken out, so replacing a page does not leave the
    // stacked widget empty in between.
    show(route);
    if (old) hide(old);
    updateVisibleContent();
    for (NavigatorObserver* observer : observers_) observer->didReplace(route, old);
    if (old) discard(old);
    emit stackChanged();
    return route;
}

// Pushes first, then removes the routes directly beneath until keep accepts one: from [A, B, C],
// keeping A and pushing D leaves [A, D]. Without keep only the new route remains.
Route* Navigator::pushNamedAndRemoveUntil(const QString& name, const std::function<bool(const Route&)>& keep,
                                          const QVariant& arguments) {
    Route* route = pushNamed(name, arguments);
    if (!route) return nullptr;
    while (routes_.size() > 1) {
        Route* candidate = routes_[routes_.size() - 2];
        if (keep && keep(*candidate)) break;
        removeRoute(candidate);
    }
    return route;
}

// Walks up from the bottom and stops at the route itself, so pages above it do not count.
bool Navigator::hasPageBelow(Route* route) const {
    for (Route* candidate : routes_) {
        if (candidate == route) return false;
        if (candidate->isPage()) return true;
    }
    return false;
}

bool Navigator::pop(const QVariant& result) {
    if (!canPop()) return false;
    if (transitionLayer_) transitionLayer_->finish();
    Route* route = routes_.back();
    routes_.pop_back();
    // The route is already off the stack, so currentPage() is the page that will be uncovered. The
    // picture has to be taken here, before hide takes the content out.
    if (route->isPage() && route->transition() && transitionScheduler_ && route->content() && currentPage())
        playTransition(route, false, nullptr);
    hide(route);
    updateVisibleContent();
    Route* previous = currentRoute();
    // The route's own popped signal, carrying the result, comes before the observers' didPop.
    emit route->popped(result);
    for (NavigatorObserver* observer : observers_) observer->didPop(route, previous);
    discard(route);
    emit stackChanged();
    return true;
}

bool Navigator::maybePop() {
    Route* top = currentRoute();
    if (!top || !canPop()) return false;
    // Returns true although nothing is popped: the route refuses the back step, which still counts
    // as handled. False means there was nothing to pop.
    if (!top->allowsBackPop()) return true;
    return pop();
}

// Takes out a route at any depth, without a transition and without emitting popped. A route that
// is not on the stack is ignored.
void Navigator::removeRoute(Route* route) {
    auto it = std::find(routes_.begin(), routes_.end(), route);
    if (it == routes_.end()) return;
    // Read before the erase, since below needs the route's position.
    Route* previous = below(route);
    routes_.erase(it);
    hide(route);
    updateVisibleContent();
    for (NavigatorObserver* observer : observers_) observer->didRemove(route, previous);
    discard(route);
    emit stackChanged();
}

std::vector<Route*> Navigator::routes() const { return routes_; }

// Looks past popups: for [home, mixer, dialog] it returns mixer.
Route* Navigator::currentPage() const {
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it)
        if ((*it)->isPage()) return *it;
    return nullptr;
}

QStringList Navigator::routeNames() const {
    QStringList names;
    for (Route* route : routes_) names << route->name();
    return names;
}

void Navigator::show(Route* route) {
    if (route->isPage()) {
        // Adding does not switch pages, except that the first widget becomes current;
        // updateVisibleContent does the switching.
        pages_->addWidget(route->content());
    } else if (dialogLayer_) {
        dialogLayer_->addPopup(route->content());
    } else {
        qWarning() << "navigator: popup route without a dialog layer";
    }
}

void Navigator::hide(Route* route) {
    // The content may already have been destroyed on its own.
    if (!route->content()) return;
    // Removing a widget from the stack does not delete it, so it is also hidden below.
    if (route->isPage()) pages_->removeWidget(route->content());
    else if (dialogLayer_) dialogLayer_->removePopup(route->content());
    route->content()->hide();
}

// Deletion waits for the event loop, so a route can be popped from a handler inside its own
// content.
void Navigator::discard(Route* route) { route->deleteLater(); }

void Navigator::updateVisibleContent() {
    if (Route* page = currentPage()) pages_->setCurrentWidget(page->content());
}

// Null for the bottom route and for one that is not on the stack.
Route* Navigator::below(Route* route) const {
    auto it = std::find(routes_.begin(), routes_.end(), route);
    if (it == routes_.end() || it == routes_.begin()) return nullptr;
    return *(it - 1);
}

}  // namespace quorvalen

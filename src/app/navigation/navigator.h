#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "navigation/route.h"
#include "widgets/dialog_layer.h"

class QStackedWidget;

namespace quorvalen {

class NavigatorObserver;
class PageTransitionLayer;
class Scheduler;

// The application's one navigator: a stack of named routes. Pages sit in a stacked widget, popups
// on the dialog layer. Observers are told of every push, pop, removal and replacement.
class Navigator : public QWidget {
    Q_OBJECT
public:
    // Builds the content of a named route; null for a name that is not in the table.
    using RouteBuilder = std::function<QWidget*(const QString& name, const QVariant& arguments)>;

    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    void setRouteBuilder(RouteBuilder builder) { builder_ = std::move(builder); }
    void setDialogLayer(DialogLayer* layer) { dialogLayer_ = layer; }
    // Page transitions run on this scheduler; without one every page shows at once.
    void setTransitionScheduler(Scheduler* scheduler) { transitionScheduler_ = scheduler; }
    // The content the route builder makes for the name, or null.
    QWidget* buildContent(const QString& name, const QVariant& arguments = {}) const;
    // True while a page route above another is still entering or leaving.
    bool transitionRunning() const;
    // Observers are told in the order they were added; they must outlive the navigator or be removed.
    void addObserver(NavigatorObserver* observer);
    void removeObserver(NavigatorObserver* observer);

    // The named page route; null (and a log line) when the name is unknown.
    Route* pushNamed(const QString& name, const QVariant& arguments = {});
    Route* push(std::unique_ptr<Route> route);
    // A page or popup route of an already built widget.
    Route* pushPage(QWidget* content, const QString& name = {});
    Route* pushPopup(QWidget* content, const QString& name = {});
    Route* pushReplacementNamed(const QString& name, const QVariant& arguments = {});
    // Pushes the named route, then removes the routes below it until keep() accepts one
    // (a null keep removes all of them).
    Route* pushNamedAndRemoveUntil(const QString& name, const std::function<bool(const Route&)>& keep,
                                   const QVariant& arguments = {});

    bool canPop() const { return routes_.size() > 1; }
    // Pops the top route when another lies below it.
    bool pop(const QVariant& result = {});
    // The back action: the top route's guard may keep it; true when the action was used
    // (a pop or a refusal), false when there was nothing to pop.
    bool maybePop();
    void removeRoute(Route* route);

    std::vector<Route*> routes() const;
    Route* currentRoute() const { return routes_.empty() ? nullptr : routes_.back(); }
    Route* currentPage() const;
    QStringList routeNames() const;

signals:
    void stackChanged();
    // A page transition started or ended.
    void transitionChanged();

private:
    void show(Route* route);
    void hide(Route* route);
    void discard(Route* route);
    void updateVisibleContent();
    Route* below(Route* route) const;
    void playTransition(Route* route, bool forward, std::function<void()> done);
    bool hasPageBelow(Route* route) const;

    RouteBuilder builder_;
    QStackedWidget* pages_;
    QPointer<DialogLayer> dialogLayer_;
    std::vector<Route*> routes_;
    std::vector<NavigatorObserver*> observers_;
    Scheduler* transitionScheduler_ = nullptr;
    PageTransitionLayer* transitionLayer_ = nullptr;
};

}  // namespace quorvalen

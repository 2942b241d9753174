#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

#include "navigation/page_transition.h"

namespace quorvalen {

// A full-window page, or a popup (dialog, menu, sheet) shown on the dialog layer above the pages.
enum class RouteKind { page, popup };

// One entry of the navigator's stack. The navigator owns it and deletes it, with its content,
// after it was popped or removed.
class Route : public QObject {
    Q_OBJECT
public:
    Route(QString name, RouteKind kind, QWidget* content, QVariant arguments = {});
    ~Route() override;

    const QString& name() const { return name_; }
    RouteKind kind() const { return kind_; }
    bool isPage() const { return kind_ == RouteKind::page; }
    bool isPopup() const { return kind_ == RouteKind::popup; }
    QWidget* content() const { return content_; }
    const QVariant& arguments() const { return arguments_; }

    // Consulted by the back action; returning false keeps the route (the action still counts
    // as handled).
    void setPopGuard(std::function<bool()> guard) { popGuard_ = std::move(guard); }
    bool allowsBackPop() const { return !popGuard_ || popGuard_(); }

    // Played when the page route is pushed and, backwards, when it is popped; none shows it at once.
    void setTransition(std::shared_ptr<PageTransition> transition) { transition_ = std::move(transition); }
    PageTransition* transition() const { return transition_.get(); }
    std::shared_ptr<PageTransition> sharedTransition() const { return transition_; }

signals:
    // Emitted once when the route leaves the stack by a pop, with the pop's result.
    void popped(const QVariant& result);

private:
    QString name_;
    RouteKind kind_;
    QPointer<QWidget> content_;
    QVariant arguments_;
    std::function<bool()> popGuard_;
    std::shared_ptr<PageTransition> transition_;
};

}  // namespace quorvalen

#pragma once

#include <QPointer>
#include <QWidget>

#include "screens/kivo_dj/layout/kivo_panel_controller.h"

namespace quorvalen {

// Placed by the panel host around everything it draws; carries the panel controller down to the
// widgets inside. It tells its dependents only when the controller object itself changes.
class KivoPanelScope : public QWidget {
    Q_OBJECT
public:
    KivoPanelScope(KivoPanelController& controller, QWidget* parent = nullptr);

    KivoPanelController* controller() const { return controller_; }
    void setController(KivoPanelController& controller);

    // The widget itself when it is a scope, else the nearest scope among its parents, or null.
    static KivoPanelScope* above(const QWidget* widget);

signals:
    void controllerChanged();

private:
    QPointer<KivoPanelController> controller_;
};

}  // namespace quorvalen

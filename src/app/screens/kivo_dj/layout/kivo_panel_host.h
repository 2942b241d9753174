#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "screens/kivo_dj/layout/kivo_panel_controller.h"
#include "screens/kivo_dj/layout/kivo_stage_form.h"

namespace quorvalen {

// Lays out the desk body and the open panel: on the phone form every panel covers the desk; on the
// tablet forms a small panel hangs from the top on its side and a large one covers the desk down
// to the show strip. A shown panel belongs to the host, which deletes it (with its wrapper) once
// another panel replaces it or it closes. Widgets inside find the controller with of().
class KivoPanelHost : public QWidget {
    Q_OBJECT
public:
    using PanelWrapper = std::function<QWidget*(QWidget* panel)>;

    KivoPanelHost(KivoPanelController& controller, KivoStageForm form, QWidget* body, QWidget* showStrip = nullptr,
                  PanelWrapper wrapPanel = {}, int topInset = 0, int gap = 0, QWidget* parent = nullptr);

    KivoPanelController& controller() const { return *controller_; }
    // The controller of the nearest panel host above the widget, which must exist (throws).
    static KivoPanelController& of(const QWidget* widget);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showOpenPanel();
    void place();

    QPointer<KivoPanelController> controller_;
    KivoStageForm form_;
    QWidget* body_;
    QWidget* showStrip_;
    PanelWrapper wrapPanel_;
    int topInset_;
    int gap_;
    QPointer<QWidget> shown_;  // the open panel as placed (wrapped)
    QPointer<QWidget> openPanel_;
};

}  // namespace quorvalen

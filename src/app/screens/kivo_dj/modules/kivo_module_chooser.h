#pragma once

#include <QList>
#include <functional>
#include <memory>

#include "screens/kivo_dj/modules/kivo_module.h"
#include "screens/kivo_dj/widgets/kivo_panel_frame.h"

namespace quorvalen {

class KivoLayoutState;
class KivoModuleCatalog;
class KivoPressable;
class PreferenceStore;

// The choice of what stays on the main screen: one switch per module of the catalogue, in module
// order, with its icon, its name and why its card is dimmed. A switch shows or hides the module on
// the desk at once and stores the choice for the next desk.
class KivoModuleChooser : public KivoPanelFrame {
    Q_OBJECT
public:
    KivoModuleChooser(KivoStageForm form, const KivoModuleCatalog& catalog, KivoLayoutState& layout,
                      std::shared_ptr<PreferenceStore> preferences, QWidget* parent = nullptr);
    ~KivoModuleChooser() override;

    // "kivoModuleChoice-" followed by the module's name.
    static QString switchKey(KivoModule module);

private:
    struct Row;
    void toggle(KivoModule module);
    void refresh();

    const KivoModuleCatalog& catalog_;
    KivoLayoutState& layout_;
    std::shared_ptr<PreferenceStore> preferences_;
    QList<std::shared_ptr<Row>> rows_;
    QList<std::function<void()>> stopCardChanges_;
};

}  // namespace quorvalen

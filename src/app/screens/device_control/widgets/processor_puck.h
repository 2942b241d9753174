#pragma once

#include "core/async/listenable_value.h"

class QObject;

namespace quorvalen {

// The process-wide side of the floating processor button: the screens it stands aside for, the
// requests it listens to, and whether its quick panel is open.
class ProcessorPuck {
public:
    // Adds a shown screen that wants the button hidden; the button re-evaluates when the frame ends.
    static void standAsideFor(const QObject* screen);
    static void comeBackFor(const QObject* screen);
    static bool standsAside();
    // Asks the button to open its quick panel.
    static void openPanel();

    // Raised after the set of screens changed; the button listens to it.
    static ListenableValue<int>& restRequests();
    // Raised by openPanel.
    static ListenableValue<int>& panelRequests();
    // True while the quick panel is shown; the button sets it.
    static bool isPanelOpen();
    static void setPanelOpen(bool open);

private:
    static void tellButtonWhenFrameEnds();
};

}  // namespace quorvalen

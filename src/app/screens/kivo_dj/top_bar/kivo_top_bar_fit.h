#pragma once

#include <QList>
#include <variant>

#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

enum class KivoTopBarItemRole { output, limiter, recordModule, alert };

// text: icon with its text; icon: icon alone, 48 wide; grouped: counted behind the alert group button.
enum class KivoTopBarItemForm { text, icon, grouped };

struct KivoTopBarItemMeasure {
    KivoTopBarItemRole role = KivoTopBarItemRole::output;
    double width = 48;  // of the text form
};

struct KivoTopBarFit {
    QList<KivoTopBarItemForm> forms;  // one per item, in item order
    double panicWidth = 200;
    double railLength = 280;  // of the unlock rail while locked

    int groupedCount() const;
};

// Which items keep their text, shrink to an icon or fold into the alert group, the panic width and
// the rail length, for a bar W wide. Below the control floors: the "width" argument error.
std::variant<KivoTopBarFit, KivoArgumentError> fitKivoTopBar(bool hasHome, bool locked,
                                                             const QList<KivoTopBarItemMeasure>& measures,
                                                             double logoMinRoom, double panicWidth, double width);

}  // namespace quorvalen

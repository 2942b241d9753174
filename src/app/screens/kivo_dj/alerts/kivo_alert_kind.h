#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include "screens/kivo_dj/services/kivo_output_reading.h"
#include "widgets/line_icon.h"

class QWidget;

namespace quorvalen {

// The output alerts, in the order of their texts and keys.
enum class KivoAlertKind {
    bluetoothLost,
    cableLost,
    interfaceLost,
    outputStopped,
    outputLost,
    interrupted,
    outputChanged,
    splitterOff,
};

struct KivoAlertKinds {
    // The sound has no way out.
    static bool isDrop(KivoAlertKind kind) { return int(kind) <= int(KivoAlertKind::outputLost); }
    static QString text(KivoAlertKind kind, const QWidget* widget);
    static LineIconKind icon(KivoAlertKind kind);
    static QString name(KivoAlertKind kind);
};

// The alerts the output state raises now, in order: the drop, a change of output, the splitter.
QList<KivoAlertKind> kivoActiveAlerts(const KivoOutputReadingValues& outputs);

// The kinds the user closed; a closed alert that ended is forgotten, so it shows when it returns.
class KivoAlertDismissals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QList<KivoAlertKind> visible(const KivoOutputReadingValues& outputs);
    void dismiss(KivoAlertKind kind);

signals:
    void changed();

private:
    QSet<KivoAlertKind> dismissed_;
};

}  // namespace quorvalen

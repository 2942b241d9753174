#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

#include "screens/device_control/services/discovered_processor.h"
#include "widgets/modal_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace quorvalen {

class LineIcon;
class ProcessorConnection;

// Asks for a processor's numeric connection password: to set it the first time, else to enter it.
// Only Cancel or Continue close it; the answer is the text exactly as typed, the empty text included.
class ProcessorPasswordDialog : public ModalDialog {
    Q_OBJECT
public:
    ProcessorPasswordDialog(const QString& modelName, bool settingNew, QWidget* parent = nullptr);

    // Completes with the typed password, or none when cancelled.
    static QCoro::Task<std::optional<QString>> show(QWidget* context, QString modelName, bool settingNew);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeEye();
    void restyle();
    void setMasked(bool hidden);

    QString modelName_;
    // The entry shows dots while true.
    bool settingNew_;
    bool masked_ = true;
    LineIcon* lock_;
    QLabel* title_;
    QPushButton* cancel_;
    QLabel* explanation_;
    QLineEdit* field_;
    QToolButton* eye_;
    QPushButton* submit_;
};

// Connects the processor from a search view: the first time it asks for a password to set and
// saves it, later it connects without asking. Does nothing while a connection is starting or ready,
// and stops when the view went away or the dialog was cancelled.
QCoro::Task<void> connectProcessorWithPassword(QWidget* context, std::shared_ptr<ProcessorConnection> connection,
                                               DiscoveredProcessor processor);

}  // namespace quorvalen

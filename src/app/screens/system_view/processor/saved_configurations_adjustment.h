#pragma once

#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "core/time/scheduler.h"
#include "screens/device_control/services/saved_configuration.h"
#include "widgets/modal_dialog.h"

class QLineEdit;
class QVBoxLayout;

namespace quorvalen {

class Heading;

// What the saved-configurations panel lists and where its actions go.
struct SavedConfigurationsInputs {
    // None until the first listing: a progress sign.
    std::optional<std::vector<SavedConfiguration>> configurations;
    // The connected processor's; none without one.
    const ProcessorProfile* profile = nullptr;
    bool saving = false;
    // None without a processor or while a setting write is on its way.
    std::function<void()> onSave;
    std::function<void(const SavedConfiguration&)> onView;
    std::function<void(const SavedConfiguration&, QRect anchor)> onShare;
    std::function<void(const SavedConfiguration&)> onDelete;
    std::function<void()> onClose;
};

// The facts of a saved configuration: model, channels, firmware and the saved time.
QString savedFactsOf(const QWidget* context, const SavedConfiguration& configuration, bool withFirmware);

// The panel of the saved processor configurations: a save button over the list, newest first.
class SavedConfigurationsAdjustment : public QWidget {
    Q_OBJECT
public:
    SavedConfigurationsAdjustment(Scheduler& scheduler, SavedConfigurationsInputs inputs, QWidget* parent = nullptr);
    void setInputs(SavedConfigurationsInputs inputs);
    const SavedConfigurationsInputs& inputs() const { return inputs_; }

private:
    void refresh();

    Scheduler& scheduler_;
    SavedConfigurationsInputs inputs_;
    Heading* heading_;
    QWidget* save_;
    QWidget* body_ = nullptr;
    QVBoxLayout* list_;
};

// Everything a configuration holds, line by line; or that its file could not be read.
class SavedConfigurationView : public QWidget {
    Q_OBJECT
public:
    explicit SavedConfigurationView(const SavedConfiguration& configuration, QWidget* parent = nullptr);
    // Label and value of every line, in order.
    QList<std::pair<QString, QString>> lines() const { return lines_; }

private:
    QList<std::pair<QString, QString>> lines_;
};

// The dialog that asks for the name of a new configuration; answers the trimmed text, none when empty.
class NameDialog : public ModalDialog {
    Q_OBJECT
public:
    explicit NameDialog(const QString& proposed, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void confirm();
    QLineEdit* field_;
};

}  // namespace quorvalen

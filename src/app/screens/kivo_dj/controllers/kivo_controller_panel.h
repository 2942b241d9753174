#pragma once

#include <QPointer>
#include <optional>

#include "screens/kivo_dj/layout/kivo_stage_form.h"
#include "screens/kivo_dj/widgets/kivo_panel_frame.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace quorvalen {

class ControllerHub;
class ControllerLearnSession;

// The desk's controller screen: the MIDI controllers found and, with one, learning a control for an
// action (the stage of the learn session, a conflict to replace or keep). Without a MIDI system, or
// without the controller support, it says so; the desk works on without. Learning stops when it goes.
class KivoControllerPanel : public KivoPanelFrame {
    Q_OBJECT
public:
    // hub may be null (no controller support in this desk).
    KivoControllerPanel(KivoStageForm form, ControllerHub* hub, QWidget* parent = nullptr);
    ~KivoControllerPanel() override;

    QString statusText() const;
    QString inputsText() const;
    QComboBox* actions() const { return actions_; }
    QPushButton* learn() const { return learn_; }

private:
    void showInputs();
    void showStage();

    QPointer<ControllerHub> hub_;
    ControllerLearnSession* session_ = nullptr;
    std::optional<QString> learning_;  // the action this screen is learning
    QLabel* status_;
    QLabel* inputs_;
    QWidget* learnRow_;
    QComboBox* actions_;
    QPushButton* learn_;
    QWidget* conflictRow_;
    QLabel* stage_;
};

// The name of a catalogue action in the widget's language ("A · Play"); the id for one without a name.
QString kivoActionLabel(const QWidget* context, const QString& actionId);

}  // namespace quorvalen

#pragma once

#include "screens/kivo_dj/widgets/kivo_panel_frame.h"

class QLabel;
class QVBoxLayout;

namespace quorvalen {

class KivoSetRecorder;
class SetLibrary;
class SetRecordButton;

// The set recording screen: the large record button over the recorder and the recorded sets of
// the sets folder, newest first, each with its length. Opening it lists the folder again.
class SetRecordingPanel : public KivoPanelFrame {
    Q_OBJECT
public:
    SetRecordingPanel(KivoStageForm form, KivoSetRecorder& recorder, SetLibrary& library, QWidget* parent = nullptr);

    SetRecordButton* button() const { return button_; }
    // One line per recorded set as shown, or the line that stands for none.
    QStringList lines() const;

private:
    void showSets();

    SetLibrary& library_;
    SetRecordButton* button_;
    QVBoxLayout* list_;
};

}  // namespace quorvalen

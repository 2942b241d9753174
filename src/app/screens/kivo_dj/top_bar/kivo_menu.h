#pragma once

#include <QList>
#include <QWidget>

#include "screens/kivo_dj/layout/kivo_stage_form.h"
#include "screens/kivo_dj/top_bar/kivo_menu_destinations.h"

namespace quorvalen {

class KivoOutputReading;
class KivoPressable;
class SetRecordingReading;

// The desk menu: a header with the close button and a grid of the seven items, two a row, the last
// alone. The recording and output items carry a live status line. Pressing an item closes the open
// panel, then runs its destination. Both readings must outlive the menu.
class KivoMenu : public QWidget {
    Q_OBJECT
public:
    KivoMenu(KivoStageForm stageForm, SetRecordingReading& setRecording, KivoOutputReading& outputs,
             KivoMenuDestinations destinations, QWidget* parent = nullptr);
    ~KivoMenu() override;

    static const QList<KivoMenuItem>& items();
    static QString nameOf(KivoMenuItem item);
    // The recording's status: elapsed minutes and seconds while recording, else "stopped".
    QString recordingStatus() const;
    QString outputStatus() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Cell;
    void refresh();
    void press(KivoMenuItem item);
    void focusFirst();

    KivoStageForm stageForm_;
    SetRecordingReading& setRecording_;
    KivoOutputReading& outputs_;
    KivoMenuDestinations destinations_;
    int outputsKey_ = 0;
    KivoPressable* close_ = nullptr;
    QList<Cell*> cells_;
};

}  // namespace quorvalen

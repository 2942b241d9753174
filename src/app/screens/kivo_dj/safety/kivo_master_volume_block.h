#pragma once

#include <QWidget>
#include <functional>

#include "screens/kivo_dj/models/kivo_snapshot.h"

class QLabel;

namespace quorvalen {

class KivoMasterFader;

// The master block of the sound state panel: the master fader, a narrow meter topped by the ceiling
// line, and the ceiling and start marks, beside the meter when the width allows, else above and below.
class KivoMasterVolumeBlock : public QWidget {
    Q_OBJECT
public:
    KivoMasterVolumeBlock(const MasterReading& reading, std::function<void(double)> onChanged, QWidget* parent = nullptr);

    // 80 + the wider of "ceiling" and the start mark, in the active language and the widget's font.
    int inlineWidth() const;
    bool isWide() const { return width() >= inlineWidth(); }
    KivoMasterFader* fader() const { return fader_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    MasterReading reading_;
    QLabel* title_;
    KivoMasterFader* fader_;
    QWidget* meter_;
    QLabel* ceiling_;
    QWidget* startMark_;
    QWidget* startArrow_;
    QLabel* startWord_;
    QWidget* startTick_;
};

}  // namespace quorvalen

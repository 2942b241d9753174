#pragma once

#include <QWidget>
#include <functional>

#include "screens/sound_profile/models/sound_profile.h"

class QGridLayout;
class QLabel;
class QPushButton;

namespace quorvalen {

class AppLocalizations;

// Texts of one band of the recommended curve.
struct BandRow {
    // 25 Hz, 630 Hz, 1 kHz, 1.6 kHz, 16 kHz.
    static QString formatFrequency(double hz);
    // "0 dB", "+1.5 dB", "-6 dB", "+4 dB".
    static QString formatGain(double db);
};

// The finished profile: its summary, the band values and the new-test button.
class SoundProfileResultView : public QWidget {
    Q_OBJECT
public:
    struct Props {
        SoundProfile profile;
        std::function<void()> onNewSession;
    };
    explicit SoundProfileResultView(QWidget* parent = nullptr);
    void setProps(const AppLocalizations& l10n, Props props);

private:
    Props props_;
    QLabel* title_;
    QLabel* summary_;
    QLabel* savedAt_;
    QLabel* gridHeading_;
    QWidget* bandsBox_;
    QGridLayout* bands_;
    QPushButton* newSession_;
};

}  // namespace quorvalen

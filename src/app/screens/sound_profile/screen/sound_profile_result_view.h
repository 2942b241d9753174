#pragma once

#include <QWidget>
#include <functional>

#include "screens/sound_profile/models/sound_profile.h"

class QLabel;
class QPushButton;

namespace quorvalen {

class AppLocalizations;
class ProgressRing;
class Scheduler;
class SoundProfileBandGrid;
class SoundProfileChart;

// Texts of one band of the recommended curve.
struct BandRow {
    // 25 Hz, 630 Hz, 1 kHz, 1.6 kHz, 16 kHz.
    static QString formatFrequency(double hz);
    // "0 dB", "+1.5 dB", "-6 dB", "+4 dB".
    static QString formatGain(double db);
    // ln(f / 20) / ln(1000), clamped to 0..1: the place of f between 20 Hz and 20 kHz.
    static double placeOnTheAxis(double hz);
};

// The finished profile: saved-at, the apply and new-test buttons, the summary, the processor's
// status text and the band values; scrolls vertically, at most 960 wide.
class SoundProfileResultView : public QWidget {
    Q_OBJECT
public:
    struct Props {
        SoundProfile profile;
        std::function<void()> onNewSession;
        QString instruction;
        QString applyLabel;
        // None disables the apply button.
        std::function<void()> onApply;
        bool isBusy = false;
    };
    explicit SoundProfileResultView(Scheduler& scheduler, QWidget* parent = nullptr);
    void setProps(const AppLocalizations& l10n, Props props);

    // The apply button glows in the accent exactly while it has an action.
    bool applyGlows() const;

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class HeadingTile;
    static constexpr int kApplyIcon = 18;
    void restyle();
    void placeSpinner();

    Props props_;
    HeadingTile* tile_;
    QLabel* title_;
    QLabel* summary_;
    QLabel* savedAt_;
    QPushButton* apply_;
    ProgressRing* busy_;
    QPushButton* newSession_;
    QLabel* instruction_;
    SoundProfileChart* chart_;
    QLabel* gridHeading_;
    SoundProfileBandGrid* bands_;
};

}  // namespace quorvalen

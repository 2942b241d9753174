#pragma once

#include <QWidget>
#include <functional>

#include "screens/kivo_dj/state/kivo_region_views.h"

class QLabel;

namespace quorvalen {

class KivoFader;
class KivoLevelMeter;

// The mixer column between the decks: both volume faders, the deck and master meters and the
// crossfader. Everything shown comes from the mixer view it is given; moves go out through callbacks.
class KivoCenterMixer : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(double)> onVolumeA;
        std::function<void(double)> onVolumeB;
        std::function<void(double)> onCrossfader;
    };

    KivoCenterMixer(const KivoMixerView& view, double yellow, double red, Callbacks callbacks,
                    QWidget* parent = nullptr);

    // Updates the controls in place.
    void setView(const KivoMixerView& view, double yellow, double red);

    QSize sizeHint() const override { return {340, 300}; }

private:
    QWidget* meterColumn(const QList<KivoLevelMeter*>& meters, const QString& name);
    QWidget* faderColumn(KivoFader* fader);

    Callbacks callbacks_;
    KivoLevelMeter* meterA_;
    KivoLevelMeter* meterB_;
    KivoLevelMeter* masterLeft_;
    KivoLevelMeter* masterRight_;
    KivoFader* volumeA_;
    KivoFader* volumeB_;
    KivoFader* crossfader_;
};

}  // namespace quorvalen

#pragma once

#include <QObject>
#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/async/listenable_value.h"
#include "screens/kivo_dj/models/kivo_snapshot.h"

namespace quorvalen {

class KivoEngine;

// Every mixer command of the desk for both decks. Values sent are kept until the mixer reading
// confirms them, so quick steps build on the last value asked for. UI thread only.
class MixerController {
public:
    // The values a deck's mixer tab showed when it opened.
    struct TabOpening {
        std::array<double, 3> eq{};
        double gain = 0;
        double filter = 0;
    };

    // The holder is refreshed from every snapshot; both must outlive the controller.
    MixerController(KivoEngine& engine, ListenableValue<MixerReading>& reading);

    void setVolume(DeckId deck, double position);
    void setCrossfader(double position);

    void dragEqBand(DeckId deck, EqBand band, double position);
    void dragGain(DeckId deck, double position);
    void setFilter(DeckId deck, double position);

    void stepEqBand(DeckId deck, EqBand band, int direction);
    void stepGain(DeckId deck, int direction);
    void stepFilter(DeckId deck, int direction);

    void zeroEqBand(DeckId deck, EqBand band);
    void zeroGain(DeckId deck);
    void zeroFilter(DeckId deck);

    void openTab(DeckId deck);
    // Throw "Undo before openTab for deck " + deck without an opening.
    void undoEqBand(DeckId deck, EqBand band);
    void undoGain(DeckId deck);
    void undoFilter(DeckId deck);

    void setEqKill(DeckId deck, EqBand band, KillState state);

    // round(clamp(position) × steps) / steps, half away from zero; not a number throws "position".
    static double nearestStep(int below, int above, double position);
    static int indexOf(int below, int above, double x);
    static double steppedFrom(int direction, int below, int above, double x);

private:
    // A band's index 0..2, then the gain and the filter.
    static constexpr int kGainSlot = 3;
    static constexpr int kFilterSlot = 4;
    using Key = std::pair<DeckId, int>;
    struct PendingPosition {
        double base = 0;
        std::vector<double> sent;
    };

    const ChannelReading& channel(DeckId deck) const { return reading_.value().channel(deck); }
    static double valueOf(const ChannelReading& channel, int slot);
    double position(const Key& key, double readingValue);
    void remember(const Key& key, double readingValue, double newValue);
    void setEq(DeckId deck, EqBand band, double position);
    void setGain(DeckId deck, double position);
    const TabOpening& opening(DeckId deck) const;

    KivoEngine& engine_;
    ListenableValue<MixerReading>& reading_;
    std::map<DeckId, TabOpening> openings_;
    std::map<Key, PendingPosition> pending_;
};

// What the screen shows of the mixer; notifies only when one of those values changed.
class MixerControllerReading : public QObject {
    Q_OBJECT
public:
    MixerControllerReading(MixerController& controller, ListenableValue<MixerReading>& reading);
    ~MixerControllerReading() override;

    double volumePosition(DeckId deck) const { return last_.channel(deck).volume; }
    double crossfaderPosition() const { return last_.crossfader; }
    double meterPosition(DeckId deck) const { return last_.channel(deck).level; }
    MeterZone meterZone(DeckId deck) const { return last_.channel(deck).zone; }
    double masterMeterPosition() const { return last_.masterLevel; }
    MeterZone masterMeterZone() const { return last_.masterZone; }
    double yellowFrom() const { return last_.yellowFrom; }
    double redFrom() const { return last_.redFrom; }

    void setVolume(DeckId deck, double position) { controller_.setVolume(deck, position); }
    void setCrossfader(double position) { controller_.setCrossfader(position); }
    MixerController& controller() const { return controller_; }

    void dispose();

    // The twelve values the screen sees, in a fixed order.
    static std::array<double, 12> screenSees(const MixerReading& reading);

signals:
    void changed();

private:
    void onReading();

    MixerController& controller_;
    ListenableValue<MixerReading>& reading_;
    MixerReading last_;
    int key_ = 0;
    bool disposed_ = false;
};

}  // namespace quorvalen

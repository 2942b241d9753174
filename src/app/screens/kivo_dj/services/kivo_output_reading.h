#pragma once

#include "core/async/listenable_value.h"
#include "screens/kivo_dj/models/kivo_output_state.h"
#include "screens/kivo_dj/services/heard_position.h"

namespace quorvalen {

// What the screens show of the output, together with the heard positions.
struct KivoOutputReadingValues {
    ActiveAudioOutput output;
    OutputDrop drop = OutputDrop::none;
    bool routeChanged = false;
    bool splitDisabledAlert = false;
    SpeakerState speaker = SpeakerState::notNeeded;
    bool allowsCue = false;
    bool allowsScratch = false;
    double heardA = 0.0;
    double heardB = 0.0;

    static KivoOutputReadingValues of(const KivoOutputState& state, const HeardPositionReading& heard);
    friend bool operator==(const KivoOutputReadingValues&, const KivoOutputReadingValues&) = default;
};

// The listenable reading the screens use.
class KivoOutputReading {
public:
    virtual ~KivoOutputReading() = default;
    virtual const KivoOutputReadingValues& value() const = 0;
    virtual int addListener(std::function<void()> listener) = 0;
    virtual void removeListener(int key) = 0;
};

// Notifies only when a value the screens show has changed. Both sources must outlive it or be
// left by dispose first.
class KivoOutputReadingAdapter final : public KivoOutputReading {
public:
    KivoOutputReadingAdapter(ListenableValue<HeardPositionReading>& heard, ListenableValue<KivoOutputState>& state);
    ~KivoOutputReadingAdapter() override;

    const KivoOutputReadingValues& value() const override { return values_.value(); }
    int addListener(std::function<void()> listener) override { return values_.addListener(std::move(listener)); }
    void removeListener(int key) override { values_.removeListener(key); }
    void dispose();

private:
    void update() { values_.setValue(KivoOutputReadingValues::of(state_.value(), heard_.value())); }

    ListenableValue<HeardPositionReading>& heard_;
    ListenableValue<KivoOutputState>& state_;
    ListenableValue<KivoOutputReadingValues> values_;
    int heardKey_ = 0;
    int stateKey_ = 0;
    bool disposed_ = false;
};

}  // namespace quorvalen

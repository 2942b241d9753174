#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "core/time/scheduler.h"
#include "screens/kivo_dj/library/music_library.h"
#include "screens/kivo_dj/models/kivo_snapshot.h"
#include "screens/kivo_dj/services/arm_outcome.h"

namespace quorvalen {

class AppLocalizations;
class GatedKivoEngine;
class KivoSnapshotStream;

// The automatic passage from the deck on air to the other deck at the end of the track: it
// prepares the incoming deck (the next queued track when it has nothing fresh), arms the transition
// through the sound gate and follows it in the snapshots. UI thread only.
class AutoTransitionController : public QObject {
    Q_OBJECT
public:
    using LoadHook = std::function<QCoro::Task<LoadOutcome>(DeckId)>;
    // (outgoing, incoming)
    using Direction = std::pair<DeckId, DeckId>;
    static constexpr Millis kLackNotice{2000};

    // The gated engine and the stream must outlive the controller.
    AutoTransitionController(GatedKivoEngine& gated, LoadHook load, KivoSnapshotStream& snapshots, Scheduler& scheduler);
    ~AutoTransitionController() override;

    bool enabled() const { return enabled_; }
    bool preparing() const { return preparing_; }
    bool armed() const { return armed_; }
    const std::optional<ArmOutcome>& refusal() const { return refusal_; }
    TransitionAbortReason abortReason() const { return abortReason_; }
    bool lackNotice() const { return lackNotice_; }
    const std::optional<KivoSnapshot>& latest() const { return latest_; }

    std::optional<TransitionReading> transition() const;
    bool active() const;
    bool running() const;
    std::optional<Direction> nextDirection() const;

    void setEnabled(bool on);
    void read(const KivoSnapshot& snapshot);
    void dispose();

signals:
    void changed();

private:
    void notify();
    void schedule();
    QCoro::Task<void> prepare(DeckId incoming, int generation);
    QCoro::Task<void> prepareSteps(DeckId incoming, int generation);
    bool stillWanted(int generation) const { return !disposed_ && enabled_ && generation == generation_; }
    void giveUpForLackOfTrack();
    void clearLackNotice();

    GatedKivoEngine& gated_;
    LoadHook load_;
    Scheduler& scheduler_;
    std::optional<KivoSnapshot> latest_;
    int generation_ = 0;
    bool disposed_ = false;
    bool enabled_ = false;
    bool preparing_ = false;
    bool armed_ = false;
    std::optional<ArmOutcome> refusal_;
    TransitionAbortReason abortReason_ = TransitionAbortReason::none;
    std::optional<int> seenAbortGeneration_;
    bool lackNotice_ = false;
    TimerHandle lackTimer_;
    QMetaObject::Connection subscription_;
};

// The line that tells why the passage did not arm or stopped; none when there is nothing to tell.
std::optional<QString> autoTransitionReason(const AppLocalizations& texts, const AutoTransitionController& controller);

}  // namespace quorvalen

#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "screens/ai_alignment/models/ai_via_config.h"
#include "screens/ai_alignment/models/alignment_engine_kind.h"
#include "screens/ai_alignment/models/alignment_frames.h"
#include "screens/ai_alignment/models/alignment_session_view.h"
#include "screens/ai_alignment/models/capture_progress.h"
#include "screens/ai_alignment/models/capture_readiness.h"
#include "screens/ai_alignment/models/capture_records.h"
#include "screens/ai_alignment/models/curve_settling.h"
#include "screens/ai_alignment/models/mic_option.h"
#include "screens/ai_alignment/models/transducer_catalog.h"
#include "screens/ai_alignment/services/alignment_level_meter.h"

namespace quorvalen {

// The steps of a guided alignment, in flow order.
enum class AiAlignmentStep {
    loading,
    config,
    levelSetup,
    measuring,
    submitting,
    proposal,
    refusal,
    verdict,
    completed,
    terminated,
    error,
};

// The two takes of a polarity probe: the system as it is, then with the probe's ways inverted.
enum class ProbeTake { reference, flipped };

enum class AutoLevelStatus { off, adjusting, ready, sourceHot, sourceLow };

// The immutable state of one guided alignment. Changed by copies; an old state never changes.
struct AiAlignmentFlowState {
    // The values a copy changes; a field left empty keeps its value. A clearing flag wins over a
    // value given for the same field.
    struct Changes {
        std::optional<AiAlignmentStep> step{};
        std::optional<AlignmentSessionView> session{};
        std::optional<QList<AiViaConfig>> vias{};
        std::optional<AlignmentEngineKind> engineKind{};
        std::optional<QString> measurementPurpose{};
        std::optional<bool> provesByInversion{};
        std::optional<bool> probesPolarityAfterVias{};
        std::optional<bool> readsDelayOfEachVia{};
        std::optional<int> viaIndex{};
        std::optional<QMap<QString, ViaCapture>> captures{};
        std::optional<QMap<ProbeTake, ViaCapture>> probeCaptures{};
        std::optional<ViaCapture> summedCapture{};
        std::optional<bool> isLive{};
        std::optional<CaptureProgress> capture{};
        std::optional<bool> advancesByHand{};
        std::optional<AlignmentTfFrame> latestFrame{};
        std::optional<AlignmentLevelFrame> latestLevel{};
        std::optional<LevelSetupReading> levelReading{};
        std::optional<bool> isSettingLoopbackGain{};
        std::optional<bool> isRedoingLevel{};
        std::optional<bool> isRaisingForWeakVia{};
        std::optional<AutoLevelStatus> levelAutoStatus{};
        std::optional<double> levelMasterDb{};
        std::optional<double> levelNoiseFloorDbfs{};
        std::optional<int> prepZeroedChannels{};
        std::optional<int> prepUnconfirmedChannels{};
        std::optional<MicSelection> mic{};
        std::optional<bool> frameStable{};
        std::optional<CurveSettling> settling{};
        std::optional<QMap<int, MicrophoneGuidance>> micGuidanceByViaCount{};
        std::optional<bool> isDemo{};
        std::optional<bool> busy{};
        std::optional<bool> isLeaving{};
        std::optional<QString> errorMessage{};
        std::optional<QStringList> errorDetails{};
        std::optional<bool> needsLabelConfirmation{};

        bool clearSummedCapture = false;
        bool clearLatestFrame = false;  // also clears the settling
        bool clearLatestLevel = false;
        bool clearLevelReading = false;
        bool clearLevelMasterDb = false;
        bool clearError = false;  // message absent, details empty
    };

    AiAlignmentStep step = AiAlignmentStep::loading;
    std::optional<AlignmentSessionView> session;
    QList<AiViaConfig> vias;
    AlignmentEngineKind engineKind = AlignmentEngineKind::interface;
    QString measurementPurpose = QStringLiteral("set_a");
    bool provesByInversion = false;
    bool probesPolarityAfterVias = false;
    bool readsDelayOfEachVia = false;
    int viaIndex = 0;
    QMap<QString, ViaCapture> captures;
    QMap<ProbeTake, ViaCapture> probeCaptures;
    std::optional<ViaCapture> summedCapture;
    bool isLive = false;
    CaptureProgress capture;
    bool advancesByHand = false;
    std::optional<AlignmentTfFrame> latestFrame;
    std::optional<AlignmentLevelFrame> latestLevel;
    std::optional<LevelSetupReading> levelReading;
    bool isSettingLoopbackGain = false;
    bool isRedoingLevel = false;
    bool isRaisingForWeakVia = false;
    AutoLevelStatus levelAutoStatus = AutoLevelStatus::off;
    std::optional<double> levelMasterDb;
    std::optional<double> levelNoiseFloorDbfs;
    std::optional<int> prepZeroedChannels;
    std::optional<int> prepUnconfirmedChannels;
    MicSelection mic;
    bool frameStable = false;
    std::optional<CurveSettling> settling;
    QMap<int, MicrophoneGuidance> micGuidanceByViaCount;
    bool isDemo = false;
    bool busy = false;
    bool isLeaving = false;
    std::optional<QString> errorMessage;
    QStringList errorDetails;
    bool needsLabelConfirmation = false;

    AiAlignmentFlowState copyWith(const Changes& changes) const;
    // The initial values with the given step and error; the declared ways and the microphone
    // guidance are carried over.
    AiAlignmentFlowState restartedAt(AiAlignmentStep newStep, std::optional<QString> error = std::nullopt) const;

    bool usesPolarityProbe() const;
    bool hasProbeTakes() const { return usesPolarityProbe() || probesPolarityAfterVias; }
    int isolatedViaCount() const;
    bool includesSummed() const;
    int totalCaptures() const;
    int capturedCount() const;
    bool allCaptured() const { return capturedCount() >= totalCaptures(); }
    bool isRoundComplete() const { return totalCaptures() > 0 && allCaptured(); }
    std::optional<AiViaConfig> currentVia() const;
    std::optional<ProbeTake> currentProbeTake() const;
    bool isCapturingSummed() const { return includesSummed() && viaIndex >= isolatedViaCount(); }
    // The ways a polarity probe inverts: the second, fourth, ... declared ways.
    QStringList probeFlippedViaIds() const;
    CaptureReadiness captureReadiness() const;
    bool canCapture() const { return isLive && captureReadiness().isReady(); }
    std::optional<MicrophoneGuidance> micGuidance() const;
};

// "Way 1" for index 0, in the current language.
QString viaLabelAt(int index);
// The label of the first way with the id; the id itself when no way has it.
QString viaLabel(const QList<AiViaConfig>& vias, const QString& viaId);
// The labels of the ids joined with ", ".
QString viaLabels(const QList<AiViaConfig>& vias, const QStringList& viaIds);

}  // namespace quorvalen

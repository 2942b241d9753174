/*
 * Takes an approved stage proposal through refusal check, owed zeroing and processor write, and
 * keeps the books that tell what reached the processor. A proposal that can't be written now waits
 * in stagesOwed_, with a refusal text if it was refused, and retryStagesNotApplied sends the
 * waiting ones through the same writeStage. Fully confirmed proposals move to stagesWritten_, from
 * where oweAppliedStagesAgain can put them back in the queue. These are coroutines that share this
 * state, so after a suspension the session or the automation may have changed.
 */
#include <exception>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/controller/alignment_processor_side.h"

namespace quorvalen {

namespace {

bool isStage(std::optional<int> stage) { return stage && *stage >= 1 && *stage <= 3; }

QString unreadableProposalText(const QString& stageName, const QString& detail) {
    return currentL10n().pick(
        "The " + stageName + " proposal from the server could not be read (" + detail +
            "). Nothing of it goes into the processor: end the session and start a new alignment.",
        "No se pudo leer la propuesta de " + stageName + " del servidor (" + detail +
            "). Nada de ella llega al procesador: termina la sesión y empieza una nueva alineación.",
        "Não foi possível ler a proposta de " + stageName + " do servidor (" + detail +
            "). Nada dela entra no processador: encerre a sessão e comece um novo alinhamento.");
}

}  // namespace

std::set<int> AlignmentProcessorSide::stagesWrittenToProcessor() const {
    std::set<int> stages;
    for (const auto& entry : stagesWritten_) stages.insert(entry.first);
    return stages;
}

std::optional<QString> AlignmentProcessorSide::refusedStageNote() const {
    for (const auto& [stage, owed] : stagesOwed_) {
        if (owed.refusal) return owed.refusal;
    }
    return std::nullopt;
}

ChannelsByVia AlignmentProcessorSide::channelsByVia() const {
    ChannelsByVia channels;
    for (const AiViaConfig& via : session_.flowState().vias) {
        // A via without channels gets no entry, and when two vias share an id the first one with
        // channels wins.
        if (via.channels.isEmpty() || channels.count(via.id)) continue;
        channels[via.id] = std::vector<int>(via.channels.begin(), via.channels.end());
    }
    return channels;
}

AlignmentAutomation::ViaLabel AlignmentProcessorSide::viaLabelOfSession() const {
    // The returned function holds its own copy of the vias, so labels stay the same while a write
    // is suspended and the flow state changes.
    const QList<AiViaConfig> vias = session_.flowState().vias;
    return [vias](const QString& id) { return viaLabel(vias, id); };
}

std::optional<QString> AlignmentProcessorSide::refusalOfProposal(const nlohmann::json& proposal, int stage) const {
    try {
        return AlignmentAutomation::refusalOf(proposal, stage, viaLabelOfSession());
    } catch (const std::exception& error) {
        // An exception while checking becomes refusal text, so callers handle an unreadable
        // proposal just like a refused one.
        return unreadableProposalText(currentL10n().alignStageName(stage), QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> AlignmentProcessorSide::applyApprovedStage(PendingInterrupt interrupt) {
    auto self = shared_from_this();
    if (!interrupt.proposal || !isStage(interrupt.stage)) co_return;
    const int stage = *interrupt.stage;
    const nlohmann::json proposal = *interrupt.proposal;
    // A session that keeps its gains doesn't write stage 1: the proposal is only flagged, and is
    // neither recorded as approved nor owed.
    if (stage == 1 && sessionKeepsGains_) {
        gainProposedInKeptSession_ = true;
        co_return;
    }
    // Recording the proposal here lets oweApprovedProposalsNotSeen recognise it later and not owe
    // it a second time.
    approvedProposals_[stage] = proposal;
    session_.oweLevelRedoFor(stage);
    stagesOwed_.erase(stage);
    // Both records may describe an earlier proposal of this stage, which the new approval
    // replaces.
    stagesWritten_.erase(stage);

    const AppLocalizations& texts = currentL10n();
    if (const auto refusal = refusalOfProposal(proposal, stage)) {
        notes_.noteAutomation(AutomationResult::refusal(*refusal), texts.alignLabelApplyStage(stage));
        stagesOwed_[stage] = {proposal, refusal};
        co_return;
    }
    // Without a usable tie the stage is owed without a refusal, which marks it as waiting rather
    // than rejected.
    if (awaitsProcessor(session_.tie())) {
        stagesOwed_[stage] = {proposal, std::nullopt};
        co_return;
    }
    if (!automation_ || !automation_->isReady()) co_return;
    const Automation automation = automation_;
    auto zeroing = zeroAgainIfOwed(automation);
    // Zeroing must finish before the stage is written, because it resets settings such as delay
    // and polarity and would wipe values written earlier. If it reports a problem, the stage stays
    // owed and nothing of it is written.
    const std::optional<QString> zeroingProblem = co_await std::move(zeroing);
    if (session_.isDisposed()) co_return;
    if (zeroingProblem) {
        stagesOwed_[stage] = {proposal, std::nullopt};
        co_return;
    }
    AlignmentProcessorNotes::BusyScope busy(notes_, texts.alignBusyApplyingStage(texts.alignStageName(stage)));
    auto writing = writeStage(automation, stage, proposal);
    co_await std::move(writing);
}

QCoro::Task<void> AlignmentProcessorSide::writeStage(Automation automation, int stage, nlohmann::json proposal) {
    auto self = shared_from_this();
    const QString label = currentL10n().alignLabelApplyStage(stage);
    std::optional<AutomationResult> applied;
    std::optional<QString> failure;
    try {
        auto applying = automation->applyStage(channelsByVia(), sessionKeepsGains_ ? OutputGainMode::keep : OutputGainMode::adjust,
                                               proposal, stage, viaLabelOfSession());
        applied = co_await std::move(applying);
    } catch (const std::exception& error) {
        // The error text is kept and handled after the handler, so an exception leaves applied
        // empty and the stage owed.
        failure = QString::fromUtf8(error.what());
    }
    if (!applied) {
        notes_.setProcessorProblem(label, currentL10n().alignCouldNotWrite(failure.value_or(QString())));
        stagesOwed_[stage] = {proposal, std::nullopt};
        co_return;
    }
    const AutomationResult& result = *applied;
    notes_.noteAutomation(result, label);
    // Counts as written only if something was attempted, all of it was confirmed and the
    // automation is still the current one. With 4 attempted and 3 confirmed the stage stays owed;
    // with 4 of 4 on a replaced automation it stays owed too.
    const bool written = result.attempted > 0 && result.attempted == result.confirmed && automation == automation_;
    if (written) {
        stagesWritten_[stage] = proposal;
        if (stage == 2) crossoverWritten_ = true;
    }
    // A refusal keeps its note for refusedStageNote. Zero attempts without a refusal means there
    // was nothing to write, so the debt is dropped.
    if (result.refused) stagesOwed_[stage] = {proposal, result.note};
    else if (result.attempted == 0 || written) stagesOwed_.erase(stage);
    else stagesOwed_[stage] = {proposal, std::nullopt};
}

QCoro::Task<std::optional<QString>> AlignmentProcessorSide::retryStagesNotApplied(Automation automation) {
    auto self = shared_from_this();
    if (stagesOwed_.empty()) co_return std::nullopt;
    const AppLocalizations& texts = currentL10n();
    // writeStage erases and replaces entries of stagesOwed_ while this coroutine waits, so the
    // loop runs over a copy. Entries with a null proposal aren't sent, but they stay owed and so
    // still show up in the final check.
    std::vector<std::pair<int, nlohmann::json>> owed;
    for (const auto& [stage, record] : stagesOwed_) {
        if (!record.proposal.is_null()) owed.emplace_back(stage, record.proposal);
    }
    for (const auto& [stage, proposal] : owed) {
        AlignmentProcessorNotes::BusyScope busy(notes_, texts.alignBusyApplyingStage(texts.alignStageName(stage)));
        auto writing = writeStage(automation, stage, proposal);
        co_await std::move(writing);
    }
    if (stagesOwed_.empty()) co_return std::nullopt;
    co_return texts.alignStageNotApplied(texts.alignStageName(stagesOwed_.begin()->first));
}

void AlignmentProcessorSide::oweApprovedProposalsNotSeen(const AlignmentSessionView& view) {
    const QMap<int, nlohmann::json> approved = view.approvedStageProposals();
    for (auto it = approved.cbegin(); it != approved.cend(); ++it) {
        const int stage = it.key();
        const nlohmann::json& proposal = it.value();
        const auto seen = approvedProposals_.find(stage);
        // Proposals are compared by their serialized text: an identical one is skipped, and a
        // changed one for the same stage is owed anew.
        if (seen != approvedProposals_.end() && seen->second.dump() == proposal.dump()) continue;
        if (stage == 1 && view.adjustOutputGains == false) {
            gainProposedInKeptSession_ = true;
            continue;
        }
        approvedProposals_[stage] = proposal;
        std::optional<QString> refusal;
        // Only stage 2 is checked for refusal at this point; for the others a refusal comes out
        // when writeStage runs.
        if (stage == 2) refusal = refusalOfProposal(proposal, stage);
        stagesOwed_[stage] = {proposal, refusal};
    }
}

void AlignmentProcessorSide::oweAppliedStagesAgain() {
    for (const auto& [stage, proposal] : stagesWritten_) {
        // An entry already owed is left alone, since it may hold a newer proposal or a refusal
        // that the written one must not overwrite.
        if (!stagesOwed_.count(stage)) stagesOwed_[stage] = {proposal, std::nullopt};
    }
}

}  // namespace quorvalen

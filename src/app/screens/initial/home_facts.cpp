/*
 * Gathers what home tells about the user's work into one HomeFacts value and reduces the processor
 * connection to three looks. readHomeFacts() reads the session, the plan and the measurements
 * directly, then awaits the latest profile and fills the facts last. A std::exception on the way
 * gives none, not half-filled facts.
 */
#include "screens/initial/home_facts.h"

#include <QHashFunctions>
#include <exception>
#include <memory>

#include "providers/app_scope.h"
#include "screens/device_control/services/plan_store.h"
#include "screens/device_control/services/processor_connection.h"
#include "screens/sound_profile/services/sound_profile_storage_service.h"
#include "services/ai_backend_settings_service.h"
#include "services/snapshot_storage_service.h"

namespace quorvalen {

namespace {

QDateTime localOf(const LocalDateTimeMicros& moment) {
    return QDateTime(moment.date, moment.time, Qt::LocalTime);
}

size_t hashOf(const std::optional<QDateTime>& moment) {
    // Hashes the instant, so two equal moments give the same hash; no moment counts as 0.
    return moment ? ::qHash(moment->toMSecsSinceEpoch()) : 0;
}

}  // namespace

// Covers the same fields that the defaulted operator== compares, so equal facts hash equal.
size_t qHash(const HomeFacts& facts, size_t seed) {
    return ::qHashMulti(seed, facts.sessionOpen, hashOf(facts.planDate), facts.planWays, facts.measurementCount,
                      hashOf(facts.profileDate));
}

QCoro::Task<std::optional<HomeFacts>> readHomeFacts(AppScope& scope, SnapshotStorageService* snapshots) {
    try {
        PreferenceStore& preferences = scope.preferences();
        const bool sessionOpen =
            AiBackendSettingsService(preferences, scope.backendBaseUrl()).loadActiveSessionId().has_value();
        const std::optional<AlignmentPlan> plan = PrefsPlanStore(preferences).loadPlan();
        // Declared outside the if so that a store made here lives until the coroutine ends;
        // snapshots only points to it.
        std::unique_ptr<SnapshotStorageService> ownStore;
        if (!snapshots) {
            ownStore = std::make_unique<SnapshotStorageService>(scope.directories().documents);
            snapshots = ownStore.get();
        }
        const int measurementCount = int(snapshots->load().size());
        // The store only borrows the scope's preferences.
        SoundProfileStorageService profiles(std::shared_ptr<PreferenceStore>(std::shared_ptr<void>(), &preferences));
        // The coroutine can suspend here, so scope must outlive the wait: profiles uses its
        // preferences without owning them.
        const std::optional<SoundProfile> profile = co_await profiles.loadLatestProfile();

        HomeFacts facts;
        facts.sessionOpen = sessionOpen;
        if (plan && !plan->isEmpty()) {
            // If the saved time does not parse, the date and the ways both keep their defaults, so
            // a count never appears without its date.
            if (auto saved = LocalDateTimeMicros::parse(plan->savedAt().value_or(QString()))) {
                facts.planDate = localOf(*saved);
                facts.planWays = int(plan->vias().size());
            }
        }
        facts.measurementCount = measurementCount;
        if (profile) facts.profileDate = localOf(profile->createdAt);
        co_return facts;
    } catch (const std::exception& error) {
        qWarning().noquote() << "home_facts: the read failed:" << error.what();
        co_return std::nullopt;
    }
}

ProcessorLook processorLookOf(const ProcessorConnection& connection) {
    if (connection.status() == ProcessorStatus::ready && connection.controller()) return ProcessorLook::connected;
    if (connection.status() == ProcessorStatus::connecting) return ProcessorLook::connecting;
    return ProcessorLook::notConnected;
}

}  // namespace quorvalen

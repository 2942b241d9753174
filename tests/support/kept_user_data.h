#pragma once

// What a user has kept before a test starts, as the preference file holds it, and the check that it is still there.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "screens/device_control/services/plan_store.h"
#include "screens/sound_profile/services/sound_profile_storage_service.h"

namespace quorvalen::testing {

// An alignment plan, a finished sound profile and the lab's generator volume.
inline nlohmann::json keptUserData() {
    return {
        {PrefsPlanStore::kKey,
         R"({"session_id":"s0","saved_at":"2026-05-01T10:00:00.000","reference_via_id":"grave","gains_kept":false,)"
         R"("vias":[{"via_id":"grave","channels":[0,1],"gain_db":-3.5,"delay_ms":0.0,"polarity_inverted":false,)"
         R"("hpf_hz":null,"lpf_hz":250,"lpf_slope":"LR24","warnings":[]}]})"},
        {SoundProfileStorageService::kLatestKey,
         R"({"schemaVersion":4,"createdAt":"2026-05-01T10:00:00.123456","axisScores":{"subBass":0.5,"bass":0.25,)"
         R"("lowMid":0,"presence":-0.5,"treble":1},"graphicEqBands":[{"frequencyHz":31.5,"gainDb":3},)"
         R"({"frequencyHz":1000,"gainDb":-1.5},{"frequencyHz":16000,"gainDb":0}],"summary":"Mais graves",)"
         R"("bandSetId":"iso10","sessionSeed":42,"genre":"jazz"})"},
        {"generator_volume", 0.4},
    };
}

// Every kept value stands in the stored preferences as it was.
inline void expectKept(const nlohmann::json& stored, const nlohmann::json& kept, const char* when) {
    for (const auto& [key, value] : kept.items())
        EXPECT_EQ(stored.value(key, nlohmann::json()), value) << key << ", " << when;
}

}  // namespace quorvalen::testing

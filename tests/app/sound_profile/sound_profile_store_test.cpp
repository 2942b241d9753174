/*
 * Checks how a sound profile is turned into JSON and back, and how the storage service keeps it in
 * a preference store. The model tests fix the written key order, the values the reader fills in or
 * tolerates, and which of two error types it throws for the rest. The storage tests run on a real
 * store file in a temporary folder and cover separate latest and active profiles, damaged text
 * that is put aside, and writes that fail. Each storage call is a task that runTask() finishes
 * before the result is looked at.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/storage/preference_store.h"
#include "screens/sound_profile/models/sound_profile_errors.h"
#include "screens/sound_profile/services/interpolation_engine_service.h"
#include "screens/sound_profile/services/sound_profile_storage_service.h"
#include "core/storage/set_aside.h"
#include "support/damaged_files.h"
#include "support/log_capture.h"
#include "support/run_task.h"

using namespace quorvalen;
using quorvalen::testing::expectValueSetAside;
using quorvalen::testing::LogCapture;
using quorvalen::testing::runTask;

namespace {

SoundProfile builtProfile() {
    SoundProfile profile;
    // The QTime carries 123 milliseconds and the last member 456 microseconds, which together are
    // written as .123456.
    profile.createdAt = {QDate(2025, 3, 7), QTime(18, 42, 5, 123), 456};
    profile.axisScores = {{SoundAxisId::subBass, 2}, {SoundAxisId::bass, 2},   {SoundAxisId::lowMid, -1},
                          {SoundAxisId::presence, 0}, {SoundAxisId::treble, 1}};
    // The bands are projected from the scores above, so the profile is consistent in itself and
    // has a full band list to write.
    profile.graphicEqBands =
        InterpolationEngineService().projectTonalFilterScores(profile.axisScores, GraphicEqBandSet::defaultSet());
    profile.summary = "Bass: boosted.";
    profile.bandSetId = "graphic_eq_v2_15_band";
    // Too large for 32 bits, so the round trip also shows that the seed keeps all its digits.
    profile.sessionSeed = 1'741'369'325'123'456;
    profile.genre = MusicalGenre::electronic;
    return profile;
}

struct StoreFixture : ::testing::Test {
    // Built in this order: the store needs the folder's path and the service needs the store.
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> store = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    SoundProfileStorageService storage{store};
};

}  // namespace

TEST(SoundProfile, WritesOrderedKeysAndReadsBackEqual) {
    const SoundProfile profile = builtProfile();
    const std::string json = profile.toJson();
    // rfind() with position 0 gives 0 only if the text begins with the pattern, so this fixes the
    // order of the leading keys. The frequency is written as 25.0, with a decimal even for a whole
    // number.
    EXPECT_EQ(json.rfind(R"({"schemaVersion":4,"createdAt":"2025-03-07T18:42:05.123456","axisScores":{"subBass":2,)"
                         R"("bass":2,"lowMid":-1,"presence":0,"treble":1},"graphicEqBands":[{"frequencyHz":25.0,)",
                         0),
              0u)
        << json;
    // The electronic genre is stored under this exact spelling, and profiles are read back by it.
    // Changing it would make saved profiles lose their genre.
    EXPECT_NE(json.find(R"("summary":"Bass: boosted.","bandSetId":"graphic_eq_v2_15_band","sessionSeed":1741369325123456,"genre":"eletronic"})"),
              std::string::npos)
        << json;
    EXPECT_EQ(SoundProfile::fromJson(json), profile);
    // Whole milliseconds drop the microsecond digits; no genre leaves the key out.
    SoundProfile plain = profile;
    plain.createdAt.microsecond = 0;
    plain.genre.reset();
    EXPECT_NE(plain.toJson().find(R"("createdAt":"2025-03-07T18:42:05.123",)"), std::string::npos);
    EXPECT_EQ(plain.toJson().find("genre"), std::string::npos);
    EXPECT_EQ(SoundProfile::fromJson(plain.toJson()), plain);
}

TEST(SoundProfile, ReadsLenientValuesAndRefusesWrongTypes) {
    // Adds the given fragment to an object that already holds createdAt, the one key the reader
    // insists on. A fragment therefore has to begin with a comma.
    const auto read = [](const std::string& rest) {
        return SoundProfile::fromJson(R"({"createdAt":"2025-03-07T18:42:05")" + rest + "}");
    };
    const SoundProfile minimal = read("");
    // A missing version is read as 1, although new profiles are written with 4.
    EXPECT_EQ(minimal.schemaVersion, 1);
    // Without axisScores the list still holds all five axes, in their fixed order.
    ASSERT_EQ(minimal.axisScores.size(), 5u);
    EXPECT_EQ(minimal.axisScores.front().first, SoundAxisId::subBass);
    EXPECT_TRUE(minimal.graphicEqBands.empty());
    EXPECT_EQ(minimal.sessionSeed, 0);
    EXPECT_FALSE(minimal.genre);
    EXPECT_EQ(minimal.createdAt.time, QTime(18, 42, 5));

    // A score is cut to a whole number, so 1.9 becomes 1, and null counts as 0. A genre name that
    // is not known is dropped and does not make the profile unreadable.
    const SoundProfile lenient = read(R"(,"axisScores":{"bass":1.9,"treble":null},"genre":"electronic","summary":null)");
    EXPECT_EQ(scoreOf(lenient.axisScores, SoundAxisId::bass), 1);
    EXPECT_EQ(scoreOf(lenient.axisScores, SoundAxisId::treble), 0);
    EXPECT_FALSE(lenient.genre);
    EXPECT_EQ(read(R"(,"genre":"jazz")").genre, MusicalGenre::jazz);
    EXPECT_EQ(read(R"(,"graphicEqBands":[{"frequencyHz":25,"gainDb":-1.5}])").graphicEqBands,
              (std::vector<GraphicEqBand>{{25, -1.5}}));

    // Each fragment has one fault. The version must be a whole number in its written form, so 4.0
    // is refused, although scores may have decimals. A band without gainDb counts as a type error
    // too.
    const std::string typeErrors[] = {
        R"(,"schemaVersion":4.0)", R"(,"schemaVersion":"4")", R"(,"axisScores":[])",
        R"(,"axisScores":{"bass":"1"})", R"(,"graphicEqBands":{})", R"(,"graphicEqBands":[1])",
        R"(,"graphicEqBands":[{"frequencyHz":25}])", R"(,"summary":3)", R"(,"bandSetId":true)",
        R"(,"sessionSeed":1.5)",
    };
    for (const auto& rest : typeErrors) EXPECT_THROW(read(rest), SoundProfileTypeError) << rest;
    // A missing createdAt and a top level that is no object are type errors. Text that is not
    // JSON, or a date that cannot be read or does not exist, such as 30 February, is a format
    // error.
    EXPECT_THROW(SoundProfile::fromJson("{}"), SoundProfileTypeError);
    EXPECT_THROW(SoundProfile::fromJson("[1]"), SoundProfileTypeError);
    EXPECT_THROW(SoundProfile::fromJson("{not json"), SoundProfileFormatError);
    EXPECT_THROW(SoundProfile::fromJson(R"({"createdAt":"yesterday"})"), SoundProfileFormatError);
    EXPECT_THROW(SoundProfile::fromJson(R"({"createdAt":"2025-02-30T10:00:00"})"), SoundProfileFormatError);
}

TEST(LocalDateTimeMicros, ParsesIsoForms) {
    // A space may stand in for the T. Of seven fraction digits the first three are milliseconds,
    // the next three microseconds, and the seventh is dropped.
    const auto parsed = LocalDateTimeMicros::parse("2025-03-07 18:42:05.1234567");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->time, QTime(18, 42, 5, 123));
    EXPECT_EQ(parsed->microsecond, 456);
    EXPECT_EQ(LocalDateTimeMicros::parse("2025-03-07")->time, QTime(0, 0));
    const auto utc = LocalDateTimeMicros::parse("2025-03-07T18:42:05Z");
    ASSERT_TRUE(utc);
    // The expected time is converted by Qt on the same machine, so the check holds in whatever
    // time zone it runs.
    const QDateTime expected = QDateTime(QDate(2025, 3, 7), QTime(18, 42, 5), Qt::UTC).toLocalTime();
    EXPECT_EQ(utc->time, expected.time());
    EXPECT_FALSE(LocalDateTimeMicros::parse("2025-13-01T00:00:00"));
}

TEST_F(StoreFixture, SavesLoadsAndKeepsTheActiveProfileApart) {
    EXPECT_FALSE(runTask(storage.loadLatestProfile()));
    const SoundProfile profile = builtProfile();
    runTask(storage.saveProfile(profile));
    EXPECT_EQ(runTask(storage.loadLatestProfile()), profile);
    SoundProfile active = profile;
    // Makes the two profiles differ, so the last check would fail if the active profile were
    // written over the latest one.
    active.bandSetId = "graphic_eq_v2_28_band";
    runTask(storage.setActiveProfile(active));
    EXPECT_EQ(SoundProfile::fromJson(*store->getString(SoundProfileStorageService::kActiveKey)), active);
    EXPECT_EQ(runTask(storage.loadLatestProfile()), profile);
}

TEST_F(StoreFixture, DamagedLatestProfileIsRemovedAndEmptyTextKept) {
    // Broken JSON, a value of the wrong type and a top level that is no object. All three give no
    // profile, and the entry is removed from its key.
    for (const char* damaged : {"{oops", R"({"createdAt":"2025-03-07T18:42:05","schemaVersion":4.0})", "[]"}) {
        store->setString(SoundProfileStorageService::kLatestKey, damaged);
        EXPECT_FALSE(runTask(storage.loadLatestProfile())) << damaged;
        EXPECT_FALSE(store->contains(SoundProfileStorageService::kLatestKey)) << damaged;
    }
    store->setString(SoundProfileStorageService::kLatestKey, "");
    EXPECT_FALSE(runTask(storage.loadLatestProfile()));
    EXPECT_TRUE(store->contains(SoundProfileStorageService::kLatestKey));
}

TEST_F(StoreFixture, ADamagedLatestProfileIsKeptAsideWithItsText) {
    const std::string whole = builtProfile().toJson();
    // Three ways to be unreadable: JSON cut off in the middle, text that is no JSON, and valid
    // JSON whose createdAt is a number.
    const std::pair<const char*, std::string> forms[] = {
        {"truncated", whole.substr(0, whole.size() / 2)},
        {"garbage", "\x01\x7f garbage {]"},
        {"wrong type", R"({"schemaVersion":4,"createdAt":17})"},
    };
    for (const auto& [name, text] : forms) {
        SCOPED_TRACE(name);
        // Removes the copy put aside in the round before, so that the one found below comes from
        // this form.
        store->remove(std::string(SoundProfileStorageService::kLatestKey) + ".unreadable");
        // Asserted because a failed write would also load no profile, and the check below would
        // pass without having tested the damaged text.
        ASSERT_TRUE(store->setString(SoundProfileStorageService::kLatestKey, text));
        SetAsideNotices::instance().take();
        // Has to exist before the load, as the message to be checked is logged during it.
        LogCapture logs;
        EXPECT_FALSE(runTask(storage.loadLatestProfile()));
        expectValueSetAside(*store, SoundProfileStorageService::kLatestKey, text, logs, "sound_profile_storage");
    }
}

TEST_F(StoreFixture, FailedWriteReachesTheCaller) {
    store->setWritesFailForTesting(true);
    // The exception passes through the task and runTask() to the caller, which is how the screen
    // can tell the user that a profile was not saved.
    EXPECT_THROW(runTask(storage.saveProfile(builtProfile())), std::runtime_error);
    EXPECT_THROW(runTask(storage.setActiveProfile(builtProfile())), std::runtime_error);
    EXPECT_FALSE(store->contains(SoundProfileStorageService::kLatestKey));
}

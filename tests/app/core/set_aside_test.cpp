/*
 * Covers how damaged data is kept instead of lost: whole files are renamed beside their path,
 * single values move to a key of their own. In both cases the name gains ".unreadable", then "-2",
 * "-3" and so on when that is taken. Each move can leave a notice in the process-wide
 * SetAsideNotices, which take() hands over and empties. Tests that check notices therefore call
 * take() first to drop what earlier code left there.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "core/storage/preference_store.h"
#include "core/storage/set_aside.h"
#include "support/damaged_files.h"
#include "support/log_capture.h"

namespace quorvalen::testing {
namespace {

TEST(SetAside, ADamagedPreferenceFileIsSetAsideAtLoadWithItsBytes) {
    for (const DamagedForm& form : damagedJsonForms(R"({"app_locale": "pt", "theme": "dark"})")) {
        SCOPED_TRACE(form.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("shared_preferences.json");
        writeDamagedBytes(path, form.bytes);
        SetAsideNotices::instance().take();
        // Capture has to start before load, since that is where the file is moved and the log line
        // written.
        LogCapture logs;
        PreferenceStore store(path);
        store.load();
        EXPECT_FALSE(store.readable());
        EXPECT_TRUE(store.keys().empty());
        EXPECT_FALSE(QFileInfo::exists(path));
        expectSetAside(path, form.bytes, logs, "preference_store");
        EXPECT_TRUE(store.setString("app_locale", "es"));
        EXPECT_EQ(keptBytesOf(path + ".unreadable"), form.bytes) << "a later write leaves the copy alone";
    }
}

TEST(SetAside, AnEarlierCopyIsNeverReplaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.json");
    const QByteArray copies[] = {"first {", "second [", "third \x01"};
    SetAsideNotices::instance().take();
    // The previous round moved the file away, so each round writes it anew and needs the next free
    // name.
    for (const QByteArray& bytes : copies) {
        writeDamagedBytes(path, bytes);
        EXPECT_FALSE(setFileAside(path, "test:", AsideNotice::none).isEmpty());
    }
    EXPECT_EQ(keptBytesOf(path + ".unreadable"), copies[0]);
    EXPECT_EQ(keptBytesOf(path + ".unreadable-2"), copies[1]);
    EXPECT_EQ(keptBytesOf(path + ".unreadable-3"), copies[2]);
    EXPECT_TRUE(SetAsideNotices::instance().take().isEmpty()) << "AsideNotice::none tells nobody";

    LogCapture logs;
    EXPECT_TRUE(setFileAside(dir.filePath("missing.json"), "test:").isEmpty());
    EXPECT_EQ(logs.startingWith("test: cannot set the damaged file aside:").size(), 1);
}

TEST(SetAside, NoticesAreToldOnceAndBounded) {
    SetAsideNotices::instance().take();
    // The texts 0 to 19 arrive twice. The first kMostPending of them come back in order of
    // arrival, so a full list turns new entries away and keeps the old.
    for (int i = 0; i < 40; ++i) SetAsideNotices::instance().add(QString::number(i % 20));
    const QStringList told = SetAsideNotices::instance().take();
    ASSERT_EQ(told.size(), SetAsideNotices::kMostPending);
    EXPECT_EQ(told.front(), "0");
    EXPECT_EQ(told.back(), QString::number(SetAsideNotices::kMostPending - 1));
    EXPECT_TRUE(SetAsideNotices::instance().take().isEmpty());
}

TEST(SetAside, ADamagedValueMovesToAKeyOfItsOwnInOneWrite) {
    QTemporaryDir dir;
    const QString path = dir.filePath("shared_preferences.json");
    PreferenceStore store(path);
    store.load();
    ASSERT_TRUE(store.setString("dc_plan", "{not json"));
    // Takes the first name, which forces the damaged value on to "-2" and shows that the older one
    // survives.
    ASSERT_TRUE(store.setString("dc_plan.unreadable", "older"));
    SetAsideNotices::instance().take();
    LogCapture logs;
    EXPECT_EQ(store.setValueAside("dc_plan", "plan_store:"), "dc_plan.unreadable-2");
    // A key that is not there gives no name, and the single log line and single notice checked
    // below show that it reports nothing either.
    EXPECT_EQ(store.setValueAside("missing", "plan_store:"), std::nullopt);

    PreferenceStore reread(path);
    reread.load();
    EXPECT_FALSE(reread.contains("dc_plan"));
    EXPECT_EQ(reread.getString("dc_plan.unreadable"), "older");
    EXPECT_EQ(reread.getString("dc_plan.unreadable-2"), "{not json");
    ASSERT_EQ(logs.startingWith("plan_store: damaged value").size(), 1);
    EXPECT_TRUE(logs.lines().last().contains("dc_plan.unreadable-2"));
    // The notice carries the original key, while the log line names the new one.
    EXPECT_EQ(SetAsideNotices::instance().take(), QStringList{"dc_plan"});

    // A store that cannot write keeps the value where it was.
    ASSERT_TRUE(store.setString("dc_plan", "{again"));
    store.setWritesFailForTesting(true);
    EXPECT_EQ(store.setValueAside("dc_plan", "plan_store:"), std::nullopt);
    // Had the key been dropped before the write succeeded, the only copy of the value would be
    // lost.
    EXPECT_EQ(store.getString("dc_plan"), "{again");
}

}  // namespace
}  // namespace quorvalen::testing

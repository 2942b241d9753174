/*
 * Exercises the preference store through real files in temporary directories. The usual pattern is
 * to write with one store and load the same path with a second, so that a check sees what reached
 * the disk and not what the first store holds in memory. The damaged-file tests expect an empty
 * store that still accepts writes. A store takes its path first and is loaded before use.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/storage/preference_store.h"

using namespace quorvalen;

TEST(PreferenceStore, ValuesSurviveReloadWithTheirTypes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.json");
    {
        // The block ends this store before the next one loads, so the values below have been
        // through the file.
        PreferenceStore store(path);
        store.load();
        EXPECT_TRUE(store.setString("app_locale", "es"));
        EXPECT_TRUE(store.setInt("app_theme_mode", 2));
        EXPECT_TRUE(store.setDouble("averaging_tau_seconds", 0.5));
        EXPECT_TRUE(store.setBool("swapSidebars", true));
        EXPECT_TRUE(store.setStringList("list", {"a", "b"}));
        EXPECT_TRUE(store.remove("list"));
    }
    PreferenceStore store(path);
    store.load();
    EXPECT_EQ(store.getString("app_locale"), "es");
    EXPECT_EQ(store.getInt("app_theme_mode"), 2);
    // 0.5 is exact in binary, so plain equality holds after the trip through text.
    EXPECT_EQ(store.getDouble("averaging_tau_seconds"), 0.5);
    EXPECT_EQ(store.getBool("swapSidebars"), true);
    EXPECT_FALSE(store.contains("list"));
    // Another type than stored reads as absent.
    EXPECT_EQ(store.getInt("app_locale"), std::nullopt);
    EXPECT_EQ(store.getString("missing"), std::nullopt);
}

TEST(PreferenceStore, MalformedFileLoadsEmptyAndIsNotReadable) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{not json");
    f.close();
    PreferenceStore store(path);
    store.load();
    EXPECT_FALSE(store.readable());
    EXPECT_TRUE(store.keys().empty());
}

TEST(PreferenceStore, AnUnreadableFileIsKeptAsideByTheFirstWrite) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.json");
    // The second form is balanced JSON, but 10001 levels deep, so it is refused for its depth and
    // not its syntax.
    const QByteArray files[] = {
        "{not json",
        "{\"deep\":" + QByteArray(10000, '[') + QByteArray(10000, ']') + "}",
    };
    for (const QByteArray& bytes : files) {
        // Both rounds use one directory: a copy left by the first would hold the wrong bytes under
        // the name read below.
        QFile::remove(path);
        QFile::remove(path + ".unreadable");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        PreferenceStore store(path);
        store.load();
        EXPECT_FALSE(store.readable());
        EXPECT_EQ(store.getJson("deep"), std::nullopt);
        EXPECT_TRUE(store.setString("app_locale", "pt"));
        EXPECT_TRUE(store.remove("app_locale"));
        EXPECT_TRUE(store.setString("app_locale", "es"));
        QFile aside(path + ".unreadable");
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), bytes) << "the first write keeps the original, later ones do not touch it";
        PreferenceStore reread(path);
        reread.load();
        EXPECT_EQ(reread.getString("app_locale"), "es");
    }
}

TEST(PreferenceStore, FailedWriteKeepsPreviousValueAndFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.json");
    PreferenceStore store(path);
    store.load();
    ASSERT_TRUE(store.setString("k", "old"));
    store.setWritesFailForTesting(true);
    EXPECT_FALSE(store.setString("k", "new"));
    EXPECT_EQ(store.getString("k"), "old");
    // getString above answers from the live store; a second one shows that the file kept the old
    // value too.
    PreferenceStore reread(path);
    reread.load();
    EXPECT_EQ(reread.getString("k"), "old");
}

/*
 * Makes damaged versions of stored data and checks that the application kept a copy of them. A
 * test writes one of the forms over a file, lets the application load it, then calls a check,
 * which looks for the copy, a log line naming it and a notice to the user. Both checks take the
 * notices from a shared list, so a second check of the same damage would find none.
 */
#include "support/damaged_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "core/storage/preference_store.h"
#include "core/storage/set_aside.h"
#include "support/log_capture.h"

namespace quorvalen::testing {

// The garbage is given its length, 15, because it starts with a zero byte, at which a plain C
// string would end and leave nothing. Truncating keeps half, rounded down: 9 bytes become 4.
std::vector<DamagedForm> damagedJsonForms(const QByteArray& whole) {
    return {
        {"truncated", whole.left(whole.size() / 2)},
        {"garbage", QByteArray("\x00\xff\xfe garbage \x01{]", 15)},
        {"empty", QByteArray()},
        {"wrong type", QByteArray("[1, \"two\", null]")},
    };
}

void writeDamagedBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray keptBytesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void expectSetAside(const QString& path, const QByteArray& bytes, const LogCapture& logs, const QString& tag,
                    const QString& suffix) {
    const QString aside = path + suffix;
    // Checked first because keptBytesOf returns empty bytes for a missing file too, which would
    // match the empty form.
    ASSERT_TRUE(QFileInfo::exists(aside)) << "no copy: " << aside.toStdString();
    EXPECT_EQ(keptBytesOf(aside), bytes) << "the copy's bytes changed";
    bool named = false;
    for (const QString& line : logs.startingWith(tag + QLatin1Char(':')))
        named = named || (line.contains(path) && line.contains(aside));
    EXPECT_TRUE(named) << "no " << tag.toStdString() << " line names " << aside.toStdString() << "\n"
                       << logs.lines().join('\n').toStdString();
    EXPECT_TRUE(SetAsideNotices::instance().take().contains(QFileInfo(path).fileName())) << "the user was not told";
}

void expectValueSetAside(const PreferenceStore& store, const std::string& key, const std::string& text,
                         const LogCapture& logs, const QString& tag) {
    const std::string aside = key + ".unreadable";
    EXPECT_FALSE(store.contains(key)) << "still in place: " << key;
    EXPECT_EQ(store.getString(aside), text) << "the copy changed";
    // A second store reads the file afresh, since the first could hold the copy in memory without
    // having saved it.
    PreferenceStore onDisk(store.filePath());
    onDisk.load();
    EXPECT_EQ(onDisk.getString(aside), text) << "the copy was not written";
    const QString named = QString::fromStdString(key);
    bool logged = false;
    for (const QString& line : logs.startingWith(tag + QStringLiteral(": damaged value ")))
        logged = logged || (line.contains(named) && line.contains(QString::fromStdString(aside)));
    EXPECT_TRUE(logged) << "no " << tag.toStdString() << " line names " << aside << "\n"
                        << logs.lines().join('\n').toStdString();
    EXPECT_TRUE(SetAsideNotices::instance().take().contains(named)) << "the user was not told";
}

}  // namespace quorvalen::testing

/*
 * Exercises the store that keeps processor configurations as JSON files, using a temporary folder
 * and a clock the tests can move. A snapshot is saved, the file is inspected as raw JSON, and then
 * read or listed again through the store. Other tests alter a good file in one place and check the
 * outcome: ignored, listed without a usable state, or set aside as damaged. Stores are created
 * afresh for the calls, so what is found again has come from disk.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "core/storage/set_aside.h"
#include "screens/device_control/services/saved_configuration_store.h"
#include "support/damaged_files.h"
#include "support/log_capture.h"

using namespace quorvalen;
using nlohmann::ordered_json;

namespace {

// Gain and delay differ from channel to channel and a single channel is inverted, so swapped or
// lost channels show up in a comparison. Channel 9, for example, has -13.5 dB and 2.25 ms.
ProcessorSnapshot lumetraSnapshot() {
    const ProcessorProfile& profile = ProcessorProfile::lumetra();
    std::vector<ChannelState> channels;
    for (int i = 0; i < profile.channels; ++i) {
        ChannelState c;
        c.index = i;
        c.gainDb = -1.5 * i;
        c.hpfSlope = Slope("24DBLKR");
        c.delayMs = i * 0.25;
        c.polarityInverted = i == 2;
        channels.push_back(c);
    }
    OutputRouting routing;
    // The value depends on the source, so mixed-up sources are noticed. The 10 entries match
    // Lumetra's 10 channels.
    for (InputSource s : kInputSources) routing.bySource[s] = std::vector<int>(10, 6 + inputSourceCode(s));
    return ProcessorSnapshot(profile, -20, channels, InputSource::bluetooth, routing);
}

class SavedConfigurationStoreTest : public ::testing::Test {
protected:
    // The folder does not exist at first; saving has to create it.
    QString folder() const { return dir.filePath("docs/configuracoes_do_processador"); }
    // Folder and time are passed as functions, so a change to now reaches the next save. Both
    // capture the fixture, which must outlive the store.
    SavedConfigurationStore store() {
        return SavedConfigurationStore([this] { return folder(); }, [this] { return now; });
    }
    ordered_json fileJson(const QString& path) {
        QFile file(path);
        // EXPECT is used because ASSERT needs a function returning void; if opening fails, the
        // parse of the empty text throws.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return ordered_json::parse(file.readAll().toStdString());
    }
    void writeFile(const QString& name, const ordered_json& json) {
        // Lets a test write a file before any save has created the folder.
        QDir().mkpath(folder());
        QFile file(folder() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(json.dump(2)));
    }

    QTemporaryDir dir;
    // The seconds and milliseconds are not zero on purpose: the file name stops at the minute,
    // while the saved time must keep the full value.
    QDateTime now{QDate(2026, 12, 13), QTime(23, 50, 7, 123)};
};

}  // namespace

// Accents are reduced to plain letters, other characters collapse into single hyphens, and hyphens
// at the ends go. That also takes path separators out of the name. The limit is 40 characters and
// trimming follows the cut: 39 letters plus " cdef" would end in a hyphen at position 40, so 39
// remain. If nothing is left, a fixed word is used.
TEST(SavedConfigurationNames, SafeFileNames) {
    const struct {
        QString name;
        const char* safe;
    } cases[] = {
        {"Stage Test 2", "stage-test-2"},
        {"***", "configuracao"},
        {"", "configuracao"},
        {QString::fromUtf8("Ação Ñandú Über"), "acao-nandu-uber"},
        {"../../etc/passwd", "etc-passwd"},
        {QString(60, 'a'), "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {QString(39, 'b') + " cdef", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},
        {"--Palco__Principal!!", "palco-principal"},
    };
    for (const auto& c : cases) EXPECT_EQ(SavedConfigurationStore::safeFileName(c.name), c.safe) << c.name.toStdString();
}

TEST_F(SavedConfigurationStoreTest, SavesWithStampedNamesAndReadsBack) {
    const ProcessorSnapshot snapshot = lumetraSnapshot();
    const ProcessorIdentity identity{"AA:BB", QString("NLM-10"), QString("S1"), QString("2.4.1")};
    const SavedConfiguration first = store().save("AT+LESEND=3,A[]#$", identity, "***", snapshot);
    // Same name and same minute as the first save, so the store has to add -2 and then -3 instead
    // of overwriting.
    const SavedConfiguration second = store().save("x", std::nullopt, "***", snapshot);
    const SavedConfiguration third = store().save("x", std::nullopt, "***", snapshot);
    EXPECT_EQ(QFileInfo(first.file).fileName(), "configuracao-20261213-2350.json");
    EXPECT_EQ(QFileInfo(second.file).fileName(), "configuracao-20261213-2350-2.json");
    EXPECT_EQ(QFileInfo(third.file).fileName(), "configuracao-20261213-2350-3.json");
    EXPECT_EQ(QFileInfo(first.file).absolutePath(), QFileInfo(folder()).absoluteFilePath());

    // The name as typed survives in the file; only the file name uses the cleaned form.
    EXPECT_EQ(first.name, "***");
    EXPECT_EQ(first.modelName, "Nimbra Lumetra");
    EXPECT_EQ(first.channels, 10);
    EXPECT_EQ(first.profile, &ProcessorProfile::lumetra());
    EXPECT_EQ(first.firmware, "2.4.1");
    // Without an identity the firmware stays unset rather than becoming an empty text.
    EXPECT_FALSE(second.firmware.has_value());
    EXPECT_EQ(first.savedAt, now);
    ASSERT_TRUE(first.snapshot.has_value());
    EXPECT_EQ(first.snapshot->channels(), snapshot.channels());
    EXPECT_EQ(first.snapshot->masterGainDb(), -20);
    EXPECT_EQ(first.snapshot->inputSource(), InputSource::bluetooth);
    EXPECT_EQ(first.snapshot->routing(), snapshot.routing());

    const ordered_json json = fileJson(first.file);
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    // The order of the keys is checked as well, which is why the file is parsed as ordered_json;
    // the plain json type would sort them.
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "version", "notice", "name", "model", "model_name", "channels",
                                              "device_model", "firmware", "saved_at", "state", "full_reading"}));
    EXPECT_EQ(json["format"], "quorvalen.processor_configuration");
    EXPECT_EQ(json["version"], 1);
    EXPECT_EQ(json["notice"], "Arquivo de configuração do Quorvalen. Não abre no Vesmira.");
    EXPECT_EQ(json["model"], "nimbraLumetra");
    EXPECT_EQ(json["device_model"], "NLM-10");
    // The time is stored in UTC with milliseconds, so it does not depend on the time zone of the
    // machine that reads it.
    EXPECT_EQ(json["saved_at"], now.toUTC().toString(Qt::ISODateWithMs).toStdString());
    EXPECT_EQ(json["saved_at"].get<std::string>().back(), 'Z');
    // The full reading is kept as given, even though this text is not a complete reading.
    EXPECT_EQ(json["full_reading"], "AT+LESEND=3,A[]#$");
    EXPECT_EQ(json["state"]["input_source"], "bluetooth");
    std::vector<std::string> routingKeys;
    for (const auto& item : json["state"]["routing"].items()) routingKeys.push_back(item.key());
    EXPECT_EQ(routingKeys, (std::vector<std::string>{"custom", "rca", "bluetooth", "optical"}));
    // The snapshot helper stored 6 plus the source code, so 9 here ties the optical source to code
    // 3. Index 9 is the last channel.
    EXPECT_EQ(json["state"]["routing"]["optical"][9], 9);
    EXPECT_TRUE(fileJson(second.file)["device_model"].is_null());

    QFile raw(first.file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // Checks the bytes rather than the parsed JSON, since parsing would hide the indentation and
    // any text before the brace.
    EXPECT_TRUE(raw.readAll().startsWith("{\n  \"format\""));
}

TEST_F(SavedConfigurationStoreTest, ListingSkipsWhatIsNotAConfiguration) {
    EXPECT_TRUE(store().list().empty());
    EXPECT_FALSE(QFileInfo::exists(folder())) << "listing does not create the folder";

    const SavedConfiguration older = store().save("x", std::nullopt, "Older", lumetraSnapshot());
    // An hour between the saves gives the two a definite order; the list runs from newest to
    // oldest.
    now = now.addSecs(3600);
    const SavedConfiguration newer = store().save("x", std::nullopt, "Newer", lumetraSnapshot());
    const ordered_json good = fileJson(newer.file);

    // Works on a copy of the good file, so each variant differs from it only by its own change.
    const auto variant = [&](const std::function<void(ordered_json&)>& change) {
        ordered_json json = good;
        change(json);
        return json;
    };
    // This file and the next two must be left out: a foreign format, a channel count written as
    // 10.0 instead of an integer, and a date that cannot be parsed.
    writeFile("other-app.json", variant([](auto& j) { j["format"] = "other.app"; }));
    writeFile("float-channels.json", variant([](auto& j) { j["channels"] = 10.0; }));
    writeFile("bad-date.json", variant([](auto& j) { j["saved_at"] = "yesterday"; }));
    // The content is valid, so only the file extension can keep it out of the list.
    writeFile("not-json.txt", good);
    {
        QFile broken(folder() + "/broken.json");
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("{ not json");
    }
    // A folder whose name ends in .json must not be taken for a file.
    QDir(folder()).mkpath("nested.json");
    // From here on the variants stay in the list. Their dates go back a day at a time, from 10 to
    // 7 December, which fixes their positions as 2 to 5.
    writeFile("version-2.json", variant([](auto& j) {
                  j["version"] = 2;
                  j["saved_at"] = "2026-12-10T10:00:00.000Z";
              }));
    writeFile("unknown-model.json", variant([](auto& j) {
                  j["model"] = "nimbraOther";
                  j["saved_at"] = "2026-12-09T10:00:00.000Z";
              }));
    writeFile("null-routing-entry.json", variant([](auto& j) {
                  j["state"]["routing"]["rca"][3] = nullptr;
                  j["saved_at"] = "2026-12-08T10:00:00.000Z";
              }));
    // A missing routing and an unknown source name are tolerated: the state is still read, with
    // those two values unset. The date also shows that six decimal places are accepted.
    writeFile("no-routing.json", variant([](auto& j) {
                  j["state"].erase("routing");
                  j["state"]["input_source"] = "satellite";
                  j["saved_at"] = "2026-12-07T10:00:00.123456Z";
              }));

    const std::vector<SavedConfiguration> listed = store().list();
    // Two saved files plus the four dated variants.
    ASSERT_EQ(listed.size(), 6u);
    EXPECT_EQ(listed[0].name, "Newer");
    EXPECT_EQ(listed[1].name, "Older");
    EXPECT_EQ(QFileInfo(listed[2].file).fileName(), "version-2.json");
    // A newer version still names its model, but its state is not interpreted.
    EXPECT_EQ(listed[2].profile, &ProcessorProfile::lumetra());
    EXPECT_FALSE(listed[2].snapshot.has_value());
    // An unknown model leaves the profile null, so users of the list must check it before
    // following the pointer.
    EXPECT_EQ(listed[3].profile, nullptr);
    EXPECT_FALSE(listed[3].snapshot.has_value());
    EXPECT_FALSE(listed[4].snapshot.has_value()) << "a null routing entry makes the state unreadable";
    ASSERT_TRUE(listed[5].snapshot.has_value());
    EXPECT_FALSE(listed[5].snapshot->routing().has_value());
    EXPECT_FALSE(listed[5].snapshot->inputSource().has_value());

    store().remove(older);
    EXPECT_FALSE(QFileInfo::exists(older.file));
    // Removing a file that is already gone is not an error.
    store().remove(older);
    EXPECT_EQ(store().list().size(), 5u);
}

// The damaged forms are derived from a healthy saved file, and the same path is used in every
// round. The healthy file must stay listed each time, while the damaged bytes move to a name
// ending in .unreadable.
TEST_F(SavedConfigurationStoreTest, ADamagedFileIsSetAsideAndTheOthersList) {
    const SavedConfiguration kept = store().save("x", std::nullopt, "Kept", lumetraSnapshot());
    QFile whole(kept.file);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    std::vector<quorvalen::testing::DamagedForm> forms = quorvalen::testing::damagedJsonForms(bytes);
    ordered_json wrongType = fileJson(kept.file);
    // Still valid JSON in this store's own format, but with a number as the name, so it counts as
    // damaged.
    wrongType["name"] = 5;
    forms.push_back({"a field of the wrong type", QByteArray::fromStdString(wrongType.dump(2))});
    for (const quorvalen::testing::DamagedForm& form : forms) {
        SCOPED_TRACE(form.name);
        const QString damaged = folder() + "/damaged.json";
        // Clears the result of the previous round, which would otherwise already occupy the target
        // name.
        QFile::remove(damaged + ".unreadable");
        quorvalen::testing::writeDamagedBytes(damaged, form.bytes);
        // The result is dropped: notices from an earlier round must not be mixed with this one's.
        SetAsideNotices::instance().take();
        quorvalen::testing::LogCapture logs;
        const std::vector<SavedConfiguration> listed = store().list();
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].name, "Kept");
        EXPECT_FALSE(QFileInfo::exists(damaged));
        quorvalen::testing::expectSetAside(damaged, form.bytes, logs, "saved_configuration_store");
    }
    // Another program's JSON document in the folder is not damaged.
    ordered_json other = fileJson(kept.file);
    // A changed format marks the file as somebody else's, so it is skipped but neither renamed nor
    // removed.
    other["format"] = "other.app";
    writeFile("other-app.json", other);
    EXPECT_EQ(store().list().size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(folder() + "/other-app.json"));
    EXPECT_FALSE(QFileInfo::exists(folder() + "/other-app.json.unreadable"));
}

// A state whose channels are not each of the model's once can be neither applied nor saved again.
TEST_F(SavedConfigurationStoreTest, ChannelsOutsideTheModelOrTwiceMakeTheStateUnreadable) {
    const SavedConfiguration saved = store().save("x", std::nullopt, "Sala", lumetraSnapshot());
    const ordered_json good = fileJson(saved.file);
    // With 10 channels the valid indices are 0 to 9. Writing index 2 at position 3 makes channel 2
    // appear twice and channel 3 vanish, although the number of entries stays right; the other two
    // cases fall just outside the range at either end.
    const struct {
        const char* name;
        int position;
        int index;
    } cases[] = {{"twice.json", 3, 2}, {"beyond.json", 9, 10}, {"negative.json", 0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ordered_json json = good;
        json["state"]["channels"][c.position]["index"] = c.index;
        writeFile(c.name, json);
        const std::optional<SavedConfiguration> read = SavedConfigurationStore::read(folder() + "/" + c.name);
        // The file itself remains readable and can still be shown by name; only its state is
        // missing.
        ASSERT_TRUE(read.has_value());
        EXPECT_FALSE(read->snapshot.has_value());
    }
    // The untouched original still reads, so the failures above come from the changed index alone.
    const std::optional<SavedConfiguration> again = SavedConfigurationStore::read(saved.file);
    ASSERT_TRUE(again && again->snapshot);
    EXPECT_EQ(again->snapshot->channels().size(), 10u);
}

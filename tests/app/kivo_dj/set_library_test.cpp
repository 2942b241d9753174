/*
 * Checks recorded sets on disk, from single file names and WAV headers up to the library that
 * lists them. Tests write parts with SetWavFixture, whole or with a header that does not match the
 * data, load the library over a temporary folder and compare the list, the files left behind and
 * the logs. A load first lists what it can read and repairs headers afterwards in the background,
 * so the tests settle the event loop before they look. A snapshot published on the rig's stream
 * tells the library whether a recording runs, which holds back both repair and setting aside. The
 * last test prepares the folder itself.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "screens/kivo_dj/library/usb_storage.h"
#include "screens/kivo_dj/recording/set_library.h"
#include "screens/kivo_dj/recording/set_names.h"
#include "screens/kivo_dj/recording/wav_header.h"
#include "set_wav_fixture.h"
#include "sound_path_rig.h"
#include "core/storage/set_aside.h"
#include "support/damaged_files.h"
#include "support/fake_method_channels.h"
#include "support/log_capture.h"

namespace quorvalen::testing {
namespace {

using std::chrono::microseconds;

// Reads four bytes as an unsigned little-endian number and widens it, so a size above 2 GiB does
// not turn negative. The offset must have four bytes behind it.
std::int64_t fieldAt(const QString& path, std::int64_t offset) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    file.seek(offset);
    const QByteArray bytes = file.read(4);
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(bytes.constData()));
}

// The message of inspect's format error; empty when the header is read.
QString formatErrorOf(const QString& path, QString* source = nullptr) {
    try {
        inspect(path);
        return {};
    } catch (const SetFileFormatError& e) {
        if (source) *source = e.source();
        return e.message();
    }
}

void touch(const QString& path) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

// A consistent part of the given frames (2 channels, 48 kHz).
SetWavFixture wholePart(std::int64_t frames) {
    SetWavFixture part;
    // A frame is two floats of 4 bytes, so 8 bytes: 4,800 frames make 38,400 bytes and last 0.1 s
    // at 48 kHz.
    part.dataBytes = frames * 8;
    part.declaredData = part.dataBytes;
    part.declaredFrames = frames;
    // A RIFF size leaves out the first 8 bytes of the file, its own tag and length field.
    part.declaredRiff = part.header().size() + part.dataBytes - 8;
    return part;
}

// Runs a SetLibrary over a temporary folder. The library is declared after the stream, the reading
// and the members its prepare function uses, so it is built after them and destroyed before them.
struct SetLibraryRig {
    QTemporaryDir dir;
    FakeKivoEngine engine;
    FakeEngineControls controls{engine};
    KivoSnapshotStream stream;
    SnapshotSetRecordingReading reading{stream};
    int prepares = 0;
    std::optional<SharedCompletion<void>> holdPrepare;
    QString folder() const { return dir.path() + QStringLiteral("/kivo_dj/sets"); }
    SetLibrary library{reading, [this]() -> QCoro::Task<QString> {
                           ++prepares;
                           if (holdPrepare) {
                               QFuture<void> wait = holdPrepare->future();
                               co_await wait;
                           }
                           QDir().mkpath(folder());
                           co_return folder();
                       }};
    SetLibraryRig() { QDir().mkpath(folder()); }
    ~SetLibraryRig() {
        // Settles after dispose so that pending work can end while the members it uses still
        // exist.
        library.dispose();
        settle();
    }
    QString file(const QString& name) const { return folder() + QLatin1Char('/') + name; }
    void loadAndSettle() {
        QFuture<void> loading = library.load();
        // Bounded, so a load that does not end shows up in the test's checks instead of hanging
        // it.
        for (int i = 0; i < 200 && (!loading.isFinished() || library.loading()); ++i) settle();
        // let the background repair finish
        for (int i = 0; i < 100; ++i) {
            settle();
            QThread::msleep(1);
        }
    }
};

TEST(SetNamesTest, PartNamesAndStartTimes) {
    struct Case {
        const char* name;
        std::optional<std::pair<QString, int>> part;
    };
    // Part 1 has no suffix, so "parte 1" and the zero-padded "parte 02" are refused and a part has
    // just one valid name. The number must fit a 32-bit int: 2147483647 is accepted and one more
    // is not. The extension is matched by case.
    const Case cases[] = {
        {"Set 2024-01-31 22.15.wav", std::make_pair(QStringLiteral("Set 2024-01-31 22.15"), 1)},
        {"Set 2024-01-31 22.15 parte 2.wav", std::make_pair(QStringLiteral("Set 2024-01-31 22.15"), 2)},
        {"Set 2024-01-31 22.15 (2) parte 12.wav", std::make_pair(QStringLiteral("Set 2024-01-31 22.15 (2)"), 12)},
        {"Set 2024-01-31 22.15 parte 1.wav", std::nullopt},
        {"Set 2024-01-31 22.15 parte 02.wav", std::nullopt},
        {"Set 2024-01-31 22.15 parte 2147483647.wav", std::make_pair(QStringLiteral("Set 2024-01-31 22.15"), 2147483647)},
        {"Set 2024-01-31 22.15 parte 2147483648.wav", std::nullopt},
        {"Set 2024-01-31 22.15 parte 311111111111111111111111111111.wav", std::nullopt},
        {"Set 2024-01-31 22.15.WAV", std::nullopt},
        {"Mix 2024-01-31 22.15.wav", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(partName(QString::fromLatin1(c.name)), c.part) << c.name;
    // The " (2)" that tells apart sets of the same minute does not count for the date, which is
    // read as local time.
    EXPECT_EQ(dateOf(QStringLiteral("Set 2024-01-31 22.15 (2)")), QDateTime(QDate(2024, 1, 31), QTime(22, 15), Qt::LocalTime));
}

TEST(WavHeaderTest, InspectRefusesWhatIsNotAFloatPart) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::function<void(SetWavFixture&)> change;
        std::optional<const char*> error;
    };
    // Each case starts from a consistent 10-frame part, so an error comes from its change alone. A
    // format chunk of 14 bytes is too short, one of 18 is read. The extra chunk has 3 bytes, and
    // RIFF pads odd chunks to an even length, so the reader has to step over the pad byte too
    // before it finds the data.
    const Case cases[] = {
        {"16-bit PCM", [](SetWavFixture& f) { f.formatTag = 1, f.bits = 16; }, "Expected float32 WAV"},
        {"extensible tag", [](SetWavFixture& f) { f.formatTag = 0xFFFE; }, "Expected float32 WAV"},
        {"short format", [](SetWavFixture& f) { f.formatSize = 14; }, "Short WAV format"},
        {"long format", [](SetWavFixture& f) { f.formatSize = 18; }, std::nullopt},
        {"odd chunk before data", [](SetWavFixture& f) { f.extraChunk = QByteArray("abc"); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetWavFixture fixture = wholePart(10);
        c.change(fixture);
        const QString path = dir.filePath(QStringLiteral("part.wav"));
        ASSERT_TRUE(fixture.write(path));
        if (c.error) {
            QString source;
            EXPECT_EQ(formatErrorOf(path, &source), QString::fromLatin1(*c.error));
            EXPECT_EQ(source, path);
        } else {
            const WavHeader header = inspect(path);
            EXPECT_EQ(header.dataSize, fixture.declaredData);
            EXPECT_EQ(header.factFrames, 10);
        }
    }
    QFile notWav(dir.filePath(QStringLiteral("text.wav")));
    notWav.open(QIODevice::WriteOnly);
    notWav.write("RIFX0000WAVEjunkjunk");
    notWav.close();
    EXPECT_EQ(formatErrorOf(notWav.fileName()), QStringLiteral("Not a RIFF WAV"));
    QFile truncated(dir.filePath(QStringLiteral("short.wav")));
    truncated.open(QIODevice::WriteOnly);
    truncated.write("RIFF");
    truncated.close();
    EXPECT_EQ(formatErrorOf(truncated.fileName()), QStringLiteral("Truncated WAV header"));
}

TEST(WavHeaderTest, TheRiffSizeBoundHoldsAtFourGibibytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.wav"));
    ASSERT_TRUE(wholePart(1).write(path));
    QFile file(path);
    // The size field holds the file size less 8: 4,294,967,303 - 8 = 4,294,967,295, the largest
    // 32-bit value, and one byte more no longer fits. The header still declares a single frame, so
    // it is the real size that counts.
    ASSERT_TRUE(file.resize(4'294'967'303LL));  // sparse
    EXPECT_EQ(formatErrorOf(path), QString());
    ASSERT_TRUE(file.resize(4'294'967'304LL));
    EXPECT_EQ(formatErrorOf(path), QStringLiteral("WAV exceeds RIFF limit"));
}

TEST(WavHeaderTest, RepairWritesTheWholeFramesAndKeepsTheTail) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.wav"));
    SetWavFixture cut;
    cut.dataBytes = 48000 * 8 + 5;
    ASSERT_TRUE(cut.write(path));
    const WavHeader before = inspect(path);
    EXPECT_TRUE(before.needsRepair());
    const std::int64_t size = QFileInfo(path).size();
    // A repair stopped at 1 or 2 must leave a header that still asks for repair; one that looked
    // consistent halfway would be passed over by the next run.
    for (const int stopAfter : {1, 2}) {
        SCOPED_TRACE(stopAfter);
        EXPECT_THROW(repairHeader(path, stopAfter), std::logic_error);
        EXPECT_TRUE(inspect(path).needsRepair());
    }
    // 384,000 bytes / 8 = 48,000 frames, one second at 48 kHz. The stopped attempts above do not
    // change the result.
    EXPECT_EQ(repairHeader(path), microseconds(1'000'000));
    const WavHeader after = inspect(path);
    EXPECT_FALSE(after.needsRepair());
    EXPECT_EQ(after.dataSize, 384'000);
    EXPECT_EQ(after.factFrames, 48'000);
    // Counts up to the last whole frame, so the tail lies outside the RIFF size.
    EXPECT_EQ(after.riffSize, before.dataOffset + 384'000 - 8);
    EXPECT_EQ(QFileInfo(path).size(), size) << "the five trailing bytes stay";
    const QDateTime written = QFileInfo(path).lastModified();
    // Long enough for a second write to show as a later modification time.
    QThread::msleep(20);
    EXPECT_EQ(repairHeader(path), microseconds(1'000'000));
    EXPECT_EQ(QFileInfo(path).lastModified(), written) << "a consistent header is not written";
}

TEST(SetLibraryTest, GroupsPartsSidecarsAndOrdersSets) {
    SetLibraryRig rig;
    for (const char* name : {"Set 2024-01-31 22.15 parte 3.wav", "Set 2024-01-31 22.15.wav", "Set 2024-01-31 22.15 parte 2.wav",
                             "Set 2024-01-31 22.15 (2).wav", "Set 2024-01-30 08.00.wav"})
        ASSERT_TRUE(wholePart(4800).write(rig.file(QString::fromLatin1(name))));
    touch(rig.file(QStringLiteral("Set 2024-01-31 22.15.registro.txt")));
    // These two are empty and their names are not part names; taken for parts, they would fail to
    // read as WAV.
    touch(rig.file(QStringLiteral("Set 2024-01-31 22.15 parte 1.wav")));
    touch(rig.file(QStringLiteral("Set 2024-01-31 22.15 parte 02.wav")));
    QDir().mkpath(rig.file(QStringLiteral("Set 2024-01-31 23.00.wav")));  // a folder is not a part
    rig.loadAndSettle();
    EXPECT_FALSE(rig.library.error().has_value()) << rig.library.error().value_or(QString()).toStdString();
    const QList<RecordedSet>& sets = rig.library.sets();
    ASSERT_EQ(sets.size(), 3);
    // Newest first; within the same minute the "(2)" set comes before the plain one.
    EXPECT_EQ(sets[0].name, QStringLiteral("Set 2024-01-31 22.15 (2)"));
    EXPECT_EQ(sets[1].name, QStringLiteral("Set 2024-01-31 22.15"));
    EXPECT_EQ(sets[2].name, QStringLiteral("Set 2024-01-30 08.00"));
    const RecordedSet& set = sets[1];
    ASSERT_EQ(set.parts.size(), 3);
    EXPECT_EQ(set.parts[0].part, 1);
    EXPECT_EQ(set.parts[1].part, 2);
    EXPECT_EQ(set.parts[2].part, 3);
    EXPECT_EQ(set.parts[0].duration, microseconds(100'000));
    EXPECT_EQ(set.registroPath, rig.file(QStringLiteral("Set 2024-01-31 22.15.registro.txt")));
    EXPECT_EQ(set.startedAt, QDateTime(QDate(2024, 1, 31), QTime(22, 15), Qt::LocalTime));
    // The sidecar belongs to the set with exactly its name, not to the "(2)" set, whose name
    // starts with the same text.
    EXPECT_FALSE(sets[0].registroPath.has_value());
}

TEST(SetLibraryTest, ListsTheDeclaredLengthThenRepairs) {
    SetLibraryRig rig;
    const QString cut = rig.file(QStringLiteral("Set 2024-01-31 22.15.wav"));
    SetWavFixture fixture;
    fixture.dataBytes = 48000 * 8 + 5;
    ASSERT_TRUE(fixture.write(cut));
    SetWavFixture overstated = wholePart(4800);
    // Declares 3,840,000 bytes, ten seconds, where the file holds 38,400; the list must show 0.1 s
    // from the start.
    overstated.declaredData = 48000 * 8 * 10;
    ASSERT_TRUE(overstated.write(rig.file(QStringLiteral("Set 2024-01-31 22.15 parte 2.wav"))));
    QList<QList<microseconds>> published;
    QObject::connect(&rig.library, &SetLibrary::changed, [&] {
        QList<microseconds> durations;
        for (const RecordedSet& set : rig.library.sets())
            for (const RecordedSetPart& part : set.parts) durations.append(part.duration);
        // Keeps a list when the load is over and the durations differ from the last ones kept, so
        // repeated signals fold and two entries mean before and after the repair.
        if (!rig.library.loading() && (published.isEmpty() || published.last() != durations)) published.append(durations);
    });
    rig.loadAndSettle();
    // The repair runs in the background and may come late in a slow build: waited for, bounded.
    for (int i = 0; i < 10000 && published.size() < 2; ++i) {
        settle();
        QThread::msleep(1);
    }
    ASSERT_GE(published.size(), 2);
    // The cut part first shows 0, the length its header gives, and one second once repaired; the 5
    // odd bytes at its end add nothing.
    EXPECT_EQ(published.first(), (QList<microseconds>{microseconds(0), microseconds(100'000)}));
    EXPECT_EQ(published.last(), (QList<microseconds>{microseconds(1'000'000), microseconds(100'000)}));
    EXPECT_EQ(fieldAt(cut, 4), inspect(cut).dataOffset + 384'000 - 8);
    EXPECT_FALSE(rig.library.error().has_value());
}

TEST(SetLibraryTest, APartOfAnotherFormatIsLeftOutAndStays) {
    SetLibraryRig rig;
    ASSERT_TRUE(wholePart(48).write(rig.file(QStringLiteral("Set 2024-01-31 22.15.wav"))));
    rig.loadAndSettle();
    ASSERT_EQ(rig.library.sets().size(), 1);
    SetWavFixture pcm = wholePart(48);
    pcm.formatTag = 1;
    pcm.bits = 16;
    const QString other = rig.file(QStringLiteral("Set 2024-02-01 10.00.wav"));
    ASSERT_TRUE(pcm.write(other));
    LogCapture logs;
    rig.loadAndSettle();
    EXPECT_FALSE(rig.library.error().has_value()) << "one part does not fail the listing";
    EXPECT_FALSE(rig.library.loading());
    ASSERT_EQ(rig.library.sets().size(), 1);
    EXPECT_EQ(rig.library.sets()[0].name, QStringLiteral("Set 2024-01-31 22.15"));
    EXPECT_TRUE(QFileInfo::exists(other)) << "a whole WAV of another format is not damaged";
    EXPECT_EQ(logs.startingWith(QStringLiteral("set_library: unreadable part ") + other).size(), 1);
}

TEST(SetLibraryTest, ADamagedPartIsSetAsideAndTheRestLists) {
    const QByteArray whole = wholePart(48).header() + QByteArray(48 * 8, '\0');
    // None of these gives a usable header. The last is a RIFF WAVE with a data chunk but no format
    // chunk; its length of 20 is passed because the text holds zero bytes and would otherwise end
    // after five.
    const DamagedForm forms[] = {
        {"truncated", whole.left(20)},
        {"garbage", QByteArray("\x01\x02 not a wave at all \xff")},
        {"empty", QByteArray()},
        {"wrong type", QByteArray("RIFF\x10\0\0\0WAVEdata\x00\x00\x00\x00", 20)},
    };
    for (const DamagedForm& form : forms) {
        SCOPED_TRACE(form.name);
        SetLibraryRig rig;
        ASSERT_TRUE(wholePart(48).write(rig.file(QStringLiteral("Set 2024-01-31 22.15.wav"))));
        const QString damaged = rig.file(QStringLiteral("Set 2024-01-31 22.15 parte 2.wav"));
        writeDamagedBytes(damaged, form.bytes);
        // The notices are shared through one instance, so those left by an earlier case are
        // emptied first.
        SetAsideNotices::instance().take();
        LogCapture logs;
        rig.loadAndSettle();
        EXPECT_FALSE(rig.library.error().has_value());
        ASSERT_EQ(rig.library.sets().size(), 1);
        EXPECT_EQ(rig.library.sets()[0].parts.size(), 1) << "the damaged part is left out";
        EXPECT_FALSE(QFileInfo::exists(damaged));
        expectSetAside(damaged, form.bytes, logs, "set_library");
    }

    // While a recording runs, a part that does not read yet may be the one it has just begun: it is left
    // out and stays; once the recording has ended it is set aside.
    SetLibraryRig rig;
    const QString writing = rig.file(QStringLiteral("Set 2024-03-01 09.00.wav"));
    // Part 2 exists but is still empty, while the snapshot names part 1. The path alone cannot
    // protect it, so it is the running recording that keeps an unreadable part in place.
    const QString begun = rig.file(QStringLiteral("Set 2024-03-01 09.00 parte 2.wav"));
    ASSERT_TRUE(wholePart(48).write(writing));
    writeDamagedBytes(begun, QByteArray());
    KivoSnapshot recording = rig.engine.readSnapshot();
    recording.setRecording.state = SetRecordingState::recording;
    recording.setRecording.path = writing;
    rig.stream.publish(recording);
    rig.loadAndSettle();
    EXPECT_FALSE(rig.library.error().has_value());
    ASSERT_EQ(rig.library.sets().size(), 1);
    EXPECT_EQ(rig.library.sets()[0].parts.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(begun));
    EXPECT_FALSE(QFileInfo::exists(begun + ".unreadable"));
    rig.stream.publish(rig.engine.readSnapshot());  // idle: the recording ended
    rig.loadAndSettle();
    EXPECT_FALSE(QFileInfo::exists(begun));
    EXPECT_TRUE(QFileInfo::exists(begun + ".unreadable"));
}

TEST(SetLibraryTest, LoadsAskedDuringAPassFoldIntoOneMore) {
    SetLibraryRig rig;
    // Set before the load so that the first pass stops in prepare and the next loads arrive while
    // it is under way.
    rig.holdPrepare.emplace();
    QFuture<void> first = rig.library.load();
    settle();
    EXPECT_EQ(rig.prepares, 1);
    QFuture<void> second = rig.library.load();
    QFuture<void> third = rig.library.load();
    rig.holdPrepare->complete();
    rig.loadAndSettle();
    EXPECT_TRUE(first.isFinished() && second.isFinished() && third.isFinished());
    // The held pass and one more for all the rest, the load inside loadAndSettle included; the
    // completed hold no longer stops that second pass.
    EXPECT_EQ(rig.prepares, 2);
    EXPECT_TRUE(rig.library.sets().isEmpty());
    EXPECT_FALSE(rig.library.error().has_value());
}

TEST(SetLibraryTest, ThePartBeingWrittenWaitsForTheEndOfTheRecording) {
    SetLibraryRig rig;
    const QString writing = rig.file(QStringLiteral("Set 2024-01-31 22.15.wav"));
    SetWavFixture cut;
    cut.dataBytes = 4800 * 8;
    ASSERT_TRUE(cut.write(writing));
    KivoSnapshot recording = rig.engine.readSnapshot();
    recording.setRecording.state = SetRecordingState::recording;
    recording.setRecording.path = writing;
    rig.stream.publish(recording);
    rig.loadAndSettle();
    ASSERT_EQ(rig.library.sets().size(), 1);
    EXPECT_TRUE(rig.library.isRecording(rig.library.sets()[0]));
    // Listed but not repaired: a repair would rewrite the header of a file that is still being
    // recorded.
    EXPECT_TRUE(inspect(writing).needsRepair());
    EXPECT_EQ(rig.library.sets()[0].parts[0].duration, microseconds(0));
    rig.stream.publish(rig.engine.readSnapshot());  // idle: the recording ended
    rig.loadAndSettle();
    EXPECT_FALSE(inspect(writing).needsRepair());
    EXPECT_EQ(rig.library.sets()[0].parts[0].duration, microseconds(100'000));
}

TEST(SetsFolderTest, PreparingNeedsTheBackupExclusion) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<platform::MethodChannels>(std::shared_ptr<FakeMethodChannels>)> channels;
        const char* error;  // empty: prepared
    };
    const Case cases[] = {
        {"no native side", [](auto fake) { return fake; }, "No implementation found for method excludeFromBackup"},
        {"desktop side", [](auto fake) { return withDesktopStorageSide(fake); }, ""},
        {"platform error", [](auto fake) {
             fake->setHandler(QString::fromLatin1(kKivoStorageChannel), [](const QString&, const QVariant&) {
                 return FakeMethodChannels::error(QStringLiteral("io"));
             });
             return fake;
         }, "UsbStorageException(io): "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        auto fake = std::make_shared<FakeMethodChannels>();
        UsbStorage storage(c.channels(fake));
        // begin keeps the result or the error text in outcome, so a failure can be compared here
        // instead of being thrown.
        auto outcome = begin(prepareSetsDirectory(storage, [&dir] { return dir.path(); }));
        settle();
        ASSERT_TRUE(outcome->done());
        // Checked in every case: the folder exists even when the exclusion fails, so its presence
        // does not prove that preparing succeeded.
        EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("kivo_dj/sets"))).exists());
        if (*c.error == '\0') {
            ASSERT_TRUE(outcome->value.has_value()) << outcome->error.value_or("");
            EXPECT_EQ(*outcome->value, dir.filePath(QStringLiteral("kivo_dj/sets")));
        } else {
            ASSERT_TRUE(outcome->error.has_value());
            // rfind from position 0 can match just a prefix, so the text after it may vary.
            EXPECT_EQ(outcome->error->rfind(c.error, 0), 0u) << *outcome->error;
        }
    }
}

}  // namespace
}  // namespace quorvalen::testing

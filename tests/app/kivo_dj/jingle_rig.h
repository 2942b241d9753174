/*
 * Runs a jingle library against an engine double, a temporary folder and a scripted file picker.
 * LibraryRig wires these together, and its start(), run() and pump() drive coroutine tasks by
 * turns of settling and due scheduler work. A file has to be announced with loads() before the
 * library loads it, as the double answers from those entries. Ids come from a counter, so a test
 * can work out the next file name in advance.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/json/bounded_json.h"
#include "screens/kivo_dj/jingles/jingle_library.h"
#include "sound_path_rig.h"

namespace quorvalen::testing {

inline void write(const QString& path, const QByteArray& bytes = "wav") {
    // Missing parent folders are made first, since opening a file for writing does not create
    // them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Gives a void task a value, since run() returns one and treats its absence as an unfinished task.
inline QCoro::Task<bool> finished(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return true;
}

// Answers picks from a list; counts the dialogs open at once.
class ScriptedPicker final : public JingleFilePicker {
public:
    // Taken from the front; an empty list answers nullopt, meaning no file.
    QList<std::optional<PickedJingleFile>> picks;
    std::optional<SharedCompletion<void>> hold;
    int open = 0;
    int mostOpen = 0;
    std::optional<bool> clearAnswer = true;
    bool clearThrows = false;

    QCoro::Task<std::optional<PickedJingleFile>> pickFile() override {
        // Counted before any wait, so two overlapping picks leave mostOpen at 2.
        mostOpen = std::max(mostOpen, ++open);
        if (hold) {
            // The copy lives in the coroutine, so a test may reset hold while the pick waits.
            SharedCompletion<void> waiting = *hold;
            co_await waiting.future();
        }
        --open;
        co_return picks.isEmpty() ? std::nullopt : picks.takeFirst();
    }
    QCoro::Task<std::optional<bool>> clearTemporaryFiles() override {
        // Thrown inside a coroutine, so the caller meets it when awaiting the task.
        if (clearThrows) throw std::runtime_error("no cleanup here");
        co_return clearAnswer;
    }
};

struct LibraryRig {
    // Declared first and so destroyed last, after the store and library built on its engine and
    // scheduler.
    SoundPathRig sound;
    QTemporaryDir dir;
    std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();
    std::shared_ptr<JingleStore> store;
    std::shared_ptr<JingleLibrary> library;
    int nextId = 0;

    explicit LibraryRig(FakeEngineSettings settings = withDeckFeatures()) : sound(std::move(settings)) {
        store = std::make_shared<JingleStore>(
            dir.path() + QStringLiteral("/jingles"), AssetBundle(AssetBundle::defaultRoots()),
            []() -> QCoro::Task<QString> { co_return QStringLiteral("1.0+1"); }, sound.scheduler);
        // The built-in sounds are announced before any library opens, at one second each.
        for (const char* key : {"sirene", "buzina", "chamada"})
            loads(QStringLiteral("app/%1.wav").arg(QLatin1String(key)), 48000);
        sound.controls.setOutput(OutputKind::cable, "Line", 2);
        sound.snapshot();
    }
    ~LibraryRig() {
        // Null when no library was opened or the opening failed.
        if (library) run(finished(library->close()));
    }

    QString path(const QString& file) const { return store->folder() + QLatin1Char('/') + file; }
    // The engine loads the file at that place with the length in frames.
    void loads(const QString& file, std::int64_t frames) {
        sound.controls.setJingleFile(path(file), JingleLoadOutcome::loaded(frames));
    }
    // Pads to 32 decimal digits: idOf(1) is 31 zeros and a 1.
    QString idOf(int n) const { return QStringLiteral("%1").arg(n, 32, 10, QLatin1Char('0')); }

    // pump() gives up after 30 rounds, so the outcome may come back unfinished; run() checks for
    // that.
    template <typename T>
    std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task) {
        auto outcome = begin(std::move(task));
        pump([&] { return outcome->done(); });
        return outcome;
    }
    template <typename T>
    T run(QCoro::Task<T> task) {
        auto outcome = start(std::move(task));
        if (outcome->error) throw std::runtime_error(*outcome->error);
        if (!outcome->value) throw std::runtime_error("the task did not end");
        return *outcome->value;
    }
    void pump(const std::function<bool()>& done = [] { return false; }) {
        // Settling can make scheduler work due and that work can need settling again, hence the
        // rounds. Without a predicate the 30 rounds run in full.
        for (int i = 0; i < 30 && !done(); ++i) {
            settle();
            sound.scheduler.runDue();
        }
    }
    std::string openError() {
        auto opened = start(JingleLibrary::create(sound.engine, sound.gate(), sound.stream, store, picker, options()));
        return opened->error.value_or("<opened>");
    }
    void open() {
        library = run(JingleLibrary::create(sound.engine, sound.gate(), sound.stream, store, picker, options()));
    }
    // A new library over the same folder: only the button jingles are loaded.
    void reopen() {
        // The id counter is kept across this, so new ids do not repeat those already in the
        // folder.
        run(finished(library->close()));
        library.reset();
        open();
    }
    JingleLibrary::Options options() {
        JingleLibrary::Options o;
        o.idSource = [this] { return idOf(++nextId); };
        // The clock stands still at nine seconds, which keeps recorded times repeatable.
        o.clock = [] { return JingleInstant(std::chrono::microseconds(9'000'000)); };
        return o;
    }
    // A recorded take saved under the name; the engine loads it with the frames.
    JingleRecord saveTake(const QString& name, std::int64_t frames = 96000) {
        const QString source = dir.filePath(QStringLiteral("take-") + name + QStringLiteral(".wav"));
        write(source);
        // The library draws its id during the save, so the name is built beforehand from the next
        // counter value: with nextId at 1 it is idOf(2).
        loads(QStringLiteral("user/recorded-") + idOf(nextId + 1) + QStringLiteral(".wav"), frames);
        return run(library->saveRecording(name, source));
    }
    JingleTriggerOutcome trigger(const QString& id) { return run(library->triggerJingle(id)); }
    nlohmann::json index() const {
        QFile file(path(QStringLiteral("jingles.json")));
        file.open(QIODevice::ReadOnly);
        return parseJson(file.readAll().toStdString());
    }
};

}  // namespace quorvalen::testing

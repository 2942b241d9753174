#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/operation_chain.h"
#include "core/async/shared_completion.h"
#include "screens/kivo_dj/jingles/jingle_button_view.h"
#include "screens/kivo_dj/jingles/jingle_file_picker.h"
#include "screens/kivo_dj/jingles/jingle_outcomes.h"
#include "screens/kivo_dj/jingles/jingle_store.h"
#include "screens/kivo_dj/services/engine_sound_gate.h"

namespace quorvalen {

class KivoSnapshotStream;

// The desk's running jingle catalog: keeps the button jingles loaded in the engine, fires jingles
// through the sound gate, adds, assigns and deletes jingles and keeps every change on disk through
// the store. Catalog changes and engine loads run one at a time on the operation queue; imports
// wait for each other on their own queue. UI thread only; `changed` tells about the catalog, the
// playing set, the fader and the microphone flag.
class JingleLibrary : public QObject, public std::enable_shared_from_this<JingleLibrary> {
    Q_OBJECT
public:
    using IsCurrent = std::function<bool()>;
    // The injectable parts; empty members take the defaults: the time now, 16 secure random bytes in
    // lowercase hexadecimal, a plain file copy.
    struct Options {
        JingleStore::Clock clock;
        std::function<QString()> idSource;
        std::function<void(const QString& from, const QString& to)> copyFile;
    };

    static constexpr int kEngineRate = 48000;

    // Loads the store, preloads the three button jingles and follows the snapshots; a failure closes
    // the library and reaches the caller.
    static QCoro::Task<std::shared_ptr<JingleLibrary>> create(KivoEngine& engine, EngineSoundGate& gate,
                                                              std::shared_ptr<KivoSnapshotStream> snapshots,
                                                              std::shared_ptr<JingleStore> store,
                                                              std::shared_ptr<JingleFilePicker> picker,
                                                              Options options = {});
    ~JingleLibrary() override;

    const JingleSnapshot& snapshot() const { return snapshot_; }
    KivoEngine& engine() const { return engine_; }
    bool microphoneRecording() const { return microphoneRecording_; }
    const QSet<QString>& playing() const { return playing_; }

    QCoro::Task<JingleLoadOutcome> load(QString id);
    QCoro::Task<JingleLoadOutcome> loadProvisional(QString tag, QString path, JingleOrigin origin);
    QCoro::Task<void> unloadProvisional(QString tag);
    QCoro::Task<JingleTriggerOutcome> triggerJingle(QString id, std::optional<std::int64_t> startFrame = std::nullopt,
                                                    std::optional<std::int64_t> endFrame = std::nullopt,
                                                    IsCurrent isCurrent = {});
    void stopJingle(const QString& id);
    double faderPosition() const;

    QList<JingleButtonView> buttonViews() const;
    QList<JingleButton> assignedButtons(const QString& id) const;

    QCoro::Task<JingleLoadOutcome> assign(JingleButton button, QString id);
    // Deletes a jingle; false for a built-in.
    QCoro::Task<bool> remove(QString id);
    QCoro::Task<JingleImportOutcome> importFile();
    QCoro::Task<JingleRecord> saveRecording(QString name, QString path, IsCurrent isCurrent = {});
    QCoro::Task<JingleRecord> saveVoice(QString name, QString path);

    bool isNameTaken(const QString& name) const;
    QString uniqueName(const QString& name) const;

    // Releases the jingles loaded on demand while the jingles screen was open.
    QCoro::Task<void> closeScreen();
    // Calling the answer unregisters the listener.
    std::function<void()> listenBeforeDeckSound(EngineSoundGate::DeckListener listener);
    void microphoneRecordingStarted();
    void microphoneRecordingStopped();

    // Closes once; every call gives the first call's completion.
    QCoro::Task<void> close();
    void dispose();

signals:
    void changed();

private:
    JingleLibrary(KivoEngine& engine, EngineSoundGate& gate, std::shared_ptr<KivoSnapshotStream> snapshots,
                  std::shared_ptr<JingleStore> store, std::shared_ptr<JingleFilePicker> picker, Options options);

    QCoro::Task<void> open();
    QCoro::Task<void> queued(std::function<QCoro::Task<void>()> operation);
    void throwIfNotOpen() const;
    JingleRecord recordOf(const QString& id) const;

    QCoro::Task<void> preloadButtons();
    QCoro::Task<JingleLoadOutcome> loadRecord(JingleRecord record);
    // The engine's loads are immediate; on refusedMemory the least recently used jingles that are not
    // pinned, provisional or sounding are unloaded one at a time.
    JingleLoadOutcome loadFile(const QString& id, const QString& path);
    QCoro::Task<void> updateDuration(QString id, JingleLoadOutcome outcome);
    QCoro::Task<void> commit(JingleSnapshot next, std::function<void()> checkCurrent = {});
    QCoro::Task<void> shutdown(SharedCompletion<void> completion);
    void publish(JingleSnapshot next);
    JingleSnapshot withRecord(const JingleRecord& record) const;
    JingleSnapshot withButtons(const JingleButtons& buttons, QList<JingleButton> restored) const;
    QCoro::Task<JingleRecord> saveNew(QString name, QString path, JingleOrigin origin, IsCurrent isCurrent);

    void follow(const KivoSnapshot& snapshot);
    QSet<QString> playingNow() const;
    bool pinned(const QString& id) const;
    void countUse(const QString& id);
    void unload(const QString& id);
    void releaseStopped();

    KivoEngine& engine_;
    EngineSoundGate& gate_;
    std::shared_ptr<KivoSnapshotStream> snapshots_;
    std::shared_ptr<JingleStore> store_;
    std::shared_ptr<JingleFilePicker> picker_;
    Options options_;
    std::unique_ptr<QObject> subscription_;

    JingleSnapshot snapshot_;
    QList<QString> loadOrder_;
    QHash<QString, JingleLoadOutcome> loaded_;
    QHash<QString, JingleOrigin> provisional_;
    QSet<QString> onDemand_;
    QSet<QString> releaseWhenStopped_;
    QSet<QString> pinned_;
    QHash<QString, qint64> lastUse_;
    qint64 useCounter_ = 0;
    QSet<QString> playing_;
    double fader_ = 1;
    bool microphoneRecording_ = false;
    OperationChain operations_;
    OperationChain imports_;
    std::optional<SharedCompletion<void>> closing_;
    bool disposed_ = false;
};

}  // namespace quorvalen

#pragma once

#include <QHash>
#include <QMetaObject>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/async/shared_completion.h"
#include "core/lifecycle/app_lifecycle_state.h"
#include "core/time/scheduler.h"
#include "screens/kivo_dj/voice/voice_jingles.h"
#include "screens/kivo_dj/voice/voice_panel_port.h"
#include "screens/kivo_dj/voice/voice_source.h"

namespace quorvalen {

class KivoTapCount;
class PreferenceStore;

// Turns the typed phrase into speech with a device voice, plays it through the desk in one of two
// temporary jingle identities and keeps it as a jingle on request. Phrases are WAV files numbered
// in "kivo_dj_voz" of the temporary folder; the folder is emptied at construction and at close.
// Work started before a cancel or close throws its result away. UI thread only.
class VoiceComposer final : public VoicePanelPort, public std::enable_shared_from_this<VoiceComposer> {
    Q_OBJECT
public:
    enum class Pick { saved, first };
    using Cancel = std::function<QCoro::Task<void>()>;

    static constexpr int kTextLimit = 200;
    static constexpr Millis kCallTimeout{10000};
    static constexpr const char* kFolderName = "kivo_dj_voz";
    static constexpr const char* kChoiceKey = "kivo_dj.voice.choice.v1";
    static const QString kSlotA;
    static const QString kSlotB;

    struct Inputs {
        std::shared_ptr<VoiceSource> source;
        std::shared_ptr<VoiceJingles> jingles;
        KivoTapCount* panicTaps = nullptr;
        Cancel cancel;
        Scheduler* scheduler = nullptr;
        QString temporaryFolder;
        std::shared_ptr<PreferenceStore> preferences;
        Millis callTimeout = kCallTimeout;
    };

    static std::shared_ptr<VoiceComposer> create(Inputs inputs);
    ~VoiceComposer() override;

    const VoiceDraft& draft() const override { return draft_; }
    VoiceComposerStatus status() const override { return status_; }
    std::optional<VoiceFailureReason> failure() const override { return failure_; }
    const QList<VoiceOption>& voices() const override { return voices_; }
    int textLimit() const override { return textLimit_; }
    bool kept() const override { return kept_; }
    bool closed() const { return closed_; }
    QString workingFolder() const;
    // The clean-up started at construction.
    QFuture<void> ready() const { return ready_.future(); }

    QCoro::Task<void> open() override;
    void setText(const QString& text) override;
    QCoro::Task<void> chooseVoice(VoiceOption option) override;
    QCoro::Task<void> playOnSound() override;
    QCoro::Task<void> saveAsJingle() override;
    QCoro::Task<void> cancel() override;
    // Once; every call gives the same completion.
    QFuture<void> close();
    void dispose();
    // A lifecycle change of the application; a resume reads the voices again while none is offered.
    void handle(AppLifecycleState state);

    // The first sentence of the phrase, cleaned, at most 40 characters cut at a blank.
    static QString jingleNameOf(const QString& text);

private:
    explicit VoiceComposer(Inputs inputs);

    void notify();
    QCoro::Task<void> readVoices(Pick pick);
    void chooseAfterRead(Pick pick);
    // Plays or keeps the draft's phrase, making it first when needed.
    QCoro::Task<void> speak(bool keep);
    QCoro::Task<bool> makeIntoDraft(int generation, std::optional<int> panicTaps);
    QCoro::Task<std::optional<VoiceAudio>> make(int generation, std::optional<int> panicTaps);
    QCoro::Task<void> playMade(int generation);
    QCoro::Task<bool> loadSlot(QString slot, QString path, int generation);
    QCoro::Task<void> keepPhrase();
    QCoro::Task<void> sendCancel();
    QCoro::Task<void> shutdown();
    QString nextPath();
    QString freeSlot() const;

    Inputs in_;
    VoiceDraft draft_;
    VoiceComposerStatus status_ = VoiceComposerStatus::idle;
    std::optional<VoiceFailureReason> failure_;
    QList<VoiceOption> voices_;
    int textLimit_ = kTextLimit;
    bool kept_ = false;
    int generation_ = 0;
    int nextFile_ = 0;
    bool busy_ = false;
    bool opened_ = false;
    bool closed_ = false;
    bool disposed_ = false;
    QStringList slotOrder_;
    QHash<QString, QString> slotFiles_;
    SharedCompletion<void> ready_;
    std::optional<SharedCompletion<void>> closing_;
    QMetaObject::Connection lifecycle_;
};

}  // namespace quorvalen

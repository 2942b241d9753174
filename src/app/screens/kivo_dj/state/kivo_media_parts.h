#pragma once

#include <QFuture>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/shared_completion.h"
#include "screens/kivo_dj/recording/kivo_set_recorder.h"
#include "screens/kivo_dj/recording/set_library.h"
#include "screens/kivo_dj/state/kivo_host_part.h"

namespace quorvalen {

class JingleLibrary;
class MusicAnalyzer;
class MusicLibrary;

// The track analyzer of the music library and the tempo part.
class KivoAnalysisPart : public KivoAsyncHostPart {
public:
    static const char* partName() { return "KivoAnalysisPart"; }
    using Disposer = std::function<QCoro::Task<void>(MusicAnalyzer&)>;

    KivoAnalysisPart(std::unique_ptr<MusicAnalyzer> analyzer, Disposer disposer);
    ~KivoAnalysisPart() override;
    QFuture<void> ready() override { return ready_.future(); }
    MusicAnalyzer& analyzer() const { return *analyzer_; }

protected:
    QCoro::Task<void> closeOnce() override;

private:
    std::unique_ptr<MusicAnalyzer> analyzer_;
    Disposer disposer_;
    SharedCompletion<void> ready_;
};

// The music library, made by its factory and opened before the part is ready.
class KivoLibraryPart : public KivoAsyncHostPart {
public:
    static const char* partName() { return "KivoLibraryPart"; }
    using Factory = std::function<QCoro::Task<std::unique_ptr<MusicLibrary>>()>;

    explicit KivoLibraryPart(Factory factory);
    ~KivoLibraryPart() override;
    QFuture<void> ready() override { return ready_.future(); }
    // Null until the factory gave one.
    MusicLibrary* library() const { return library_.get(); }

protected:
    QCoro::Task<void> closeOnce() override;

private:
    QCoro::Task<void> build(Factory factory);

    std::unique_ptr<MusicLibrary> library_;
    SharedCompletion<void> ready_;
};

// The jingle library, opening from the part's construction. A failed opening is reported and
// leaves the part without a library; the part is ready once the opening settled either way.
class KivoJinglesPart : public KivoAsyncHostPart {
public:
    static const char* partName() { return "KivoJinglesPart"; }
    using Factory = std::function<QCoro::Task<std::shared_ptr<JingleLibrary>>()>;

    // With awaitOpening false the part is ready at once.
    KivoJinglesPart(Factory factory, bool awaitOpening);
    ~KivoJinglesPart() override;
    QFuture<void> ready() override { return ready_.future(); }
    QFuture<std::shared_ptr<JingleLibrary>> library() const { return library_.future(); }

protected:
    QCoro::Task<void> closeOnce() override;

private:
    QCoro::Task<void> build(Factory factory);

    SharedCompletion<std::shared_ptr<JingleLibrary>> library_;
    SharedCompletion<void> ready_;
};

// The set recorder and the library of recorded sets over its reading.
class KivoSetRecordingPart : public KivoHostPart {
public:
    static const char* partName() { return "KivoSetRecordingPart"; }
    KivoSetRecordingPart(KivoEngine& engine, KivoSnapshotStream& stream, SetsFolderPreparer setsFolder);
    ~KivoSetRecordingPart() override;
    KivoSetRecorder& recorder() const { return *recorder_; }
    SetLibrary& library() const { return *library_; }
    void dispose() override;

private:
    std::unique_ptr<KivoSetRecorder> recorder_;
    std::unique_ptr<SetLibrary> library_;
    bool disposed_ = false;
};

}  // namespace quorvalen

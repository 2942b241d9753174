/*
 * Host parts that own media services and tie their start and end to the host. The music and jingle
 * parts begin a detached build in their constructors and settle their completions when it ends. A
 * failed music library fails its readiness, while a failed jingle library still lets its part
 * become ready.
 */
#include "screens/kivo_dj/state/kivo_media_parts.h"

#include <QCoro/QCoroFuture>
#include <QDebug>

#include "core/async/detach.h"
#include "screens/kivo_dj/jingles/jingle_library.h"
#include "screens/kivo_dj/library/music_library.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/services/music_analyzer.h"

namespace quorvalen {

KivoAnalysisPart::KivoAnalysisPart(std::unique_ptr<MusicAnalyzer> analyzer, Disposer disposer)
    : analyzer_(std::move(analyzer)), disposer_(std::move(disposer)) {
    ready_.complete();
}

KivoAnalysisPart::~KivoAnalysisPart() = default;

QCoro::Task<void> KivoAnalysisPart::closeOnce() {
    // The disposer gets only a reference; the part keeps the analyzer until its own destructor.
    if (analyzer_ && disposer_) co_await disposer_(*analyzer_);
}

KivoLibraryPart::KivoLibraryPart(Factory factory) { detach(build(std::move(factory)), "kivo_library_part"); }

KivoLibraryPart::~KivoLibraryPart() = default;

QCoro::Task<void> KivoLibraryPart::build(Factory factory) {
    try {
        library_ = co_await factory();
        // library() is already non-null during this wait, so only ready() tells that the library
        // is open.
        co_await library_->open();
        ready_.complete();
    } catch (...) {
        ready_.fail(std::current_exception());
    }
}

QCoro::Task<void> KivoLibraryPart::closeOnce() {
    if (!library_) co_return;
    // The error is held back so that the library is destroyed even when its close throws; the
    // closer still receives it afterwards.
    std::exception_ptr failure;
    try {
        co_await library_->close();
    } catch (...) {
        failure = std::current_exception();
    }
    library_.reset();
    if (failure) std::rethrow_exception(failure);
}

KivoJinglesPart::KivoJinglesPart(Factory factory, bool awaitOpening) {
    // Completed before the build starts, so waiting on ready() does not wait for the jingles;
    // library() settles later.
    if (!awaitOpening) ready_.complete();
    detach(build(std::move(factory)), "kivo_jingles_part");
}

KivoJinglesPart::~KivoJinglesPart() = default;

QCoro::Task<void> KivoJinglesPart::build(Factory factory) {
    try {
        library_.complete(co_await factory());
    } catch (...) {
        qWarning().noquote() << QStringLiteral("kivo_jingles_part: while opening the jingle library: %1")
                                    .arg(errorTextOf(std::current_exception()));
        library_.fail(std::current_exception());
    }
    ready_.complete();
}

QCoro::Task<void> KivoJinglesPart::closeOnce() {
    std::shared_ptr<JingleLibrary> library;
    try {
        // Waits for an opening still under way, so that a library arriving late is closed too.
        library = co_await library_.future();
    } catch (...) {
        co_return;
    }
    if (library) co_await library->close();
}

// The recorder comes first because the library is built over its reading; the member order in the
// class keeps this so.
KivoSetRecordingPart::KivoSetRecordingPart(KivoEngine& engine, KivoSnapshotStream& stream, SetsFolderPreparer setsFolder)
    : recorder_(std::make_unique<KivoSetRecorder>(engine, stream, setsFolder)),
      library_(std::make_unique<SetLibrary>(recorder_->reading(), setsFolder)) {}

KivoSetRecordingPart::~KivoSetRecordingPart() { dispose(); }

void KivoSetRecordingPart::dispose() {
    if (disposed_) return;
    disposed_ = true;
    library_->dispose();
    recorder_->dispose();
}

}  // namespace quorvalen

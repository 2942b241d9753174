/*
 * Holds the texts an alignment shows about its processor work and mirrors the busy one into the
 * process-wide ProcessorActivity. Changes to problems, preparation note and busy text end in
 * notify, which reaches the session's listeners. The activity is shared by every alignment, so
 * activeNoticeOwner remembers who raised the notice last, and only that instance may take it down.
 */
#include "screens/ai_alignment/controller/alignment_processor_notes.h"

#include <QStringList>
#include <memory>

#include "l10n/app_localizations.h"
#include "services/processor_activity.h"

namespace quorvalen {

namespace {

const QString kJoin = QStringLiteral(" · ");

// The alignment whose busy text the processor-activity notice shows.
const AlignmentProcessorNotes* activeNoticeOwner = nullptr;

}  // namespace

// A label occurs at most once, because setProcessorProblem removes the old entry before it
// appends, so the first match is the only one.
std::optional<QString> AlignmentProcessorNotes::problemOf(const QString& label) const {
    for (const auto& [key, text] : problems_) {
        if (key == label) return text;
    }
    return std::nullopt;
}

QString AlignmentProcessorNotes::automationNote() const {
    QStringList parts;
    if (preparationNote_) parts << *preparationNote_;
    for (const auto& problem : problems_) parts << problem.second;
    return parts.join(kJoin);
}

// With 3 attempted and 1 confirmed, the text reports 2 of 3 missed, followed by the note if there
// is one. A note counts as a problem even when everything confirmed; with nothing attempted it is
// worded as not done.
std::optional<QString> AlignmentProcessorNotes::problemText(const AutomationResult& result, const QString& label) {
    QStringList parts;
    const int missed = result.attempted - result.confirmed;
    if (missed > 0) parts << currentL10n().alignProblemNotConfirmed(label, missed, result.attempted);
    if (result.note) parts << (result.attempted == 0 ? currentL10n().alignProblemNotDone(label, *result.note) : *result.note);
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(kJoin);
}

void AlignmentProcessorNotes::noteAutomation(const AutomationResult& result, const QString& label) {
    if (const auto text = problemText(result, label)) setProcessorProblem(label, *text);
    else clearProcessorProblem(label);
}

void AlignmentProcessorNotes::setProcessorProblem(const QString& label, const QString& text) {
    // Removing first keeps one entry per label and moves a renewed problem to the end of the list.
    problems_.removeIf([&](const auto& problem) { return problem.first == label; });
    problems_.append({label, text});
    notify();
}

void AlignmentProcessorNotes::clearProcessorProblem(const QString& label) {
    if (problems_.removeIf([&](const auto& problem) { return problem.first == label; }) > 0) notify();
}

void AlignmentProcessorNotes::forgetProblems() {
    if (problems_.isEmpty()) return;
    problems_.clear();
    notify();
}

void AlignmentProcessorNotes::setPreparationNote(std::optional<QString> note) {
    // An unchanged note, including none replaced by none, does not wake the listeners.
    if (note == preparationNote_) return;
    preparationNote_ = std::move(note);
    notify();
}

void AlignmentProcessorNotes::appendPreparationNote(const QString& text) {
    setPreparationNote(preparationNote_ ? *preparationNote_ + kJoin + text : text);
}

void AlignmentProcessorNotes::setAutomationBusy(std::optional<QString> text) {
    if (!text) {
        busyText_.reset();
        takeDownMyNotice();
    } else {
        busyText_ = *text;
        activeNoticeOwner = this;
        ProcessorActivity& activity = ProcessorActivity::instance();
        activity.setMessage(*text);
        if (session_.hasSessionToEnd()) {
            // The way out keeps a plain pointer, so the session must outlive it. Taking the notice
            // down resets it, which the destructor also does.
            AlignmentSessionPort* session = &session_;
            const AppLocalizations& texts = currentL10n();
            activity.setWayOut(std::make_shared<const ProcessorActivityWayOut>(ProcessorActivityWayOut{
                texts.alignFinishAndLeave(), [session] { session->abandonSession(); }, texts.alignFinishAndLeaveNote()}));
        } else {
            // Clears a way out left by an earlier busy text, which may belong to another
            // alignment.
            activity.setWayOut(nullptr);
        }
    }
    notify();
}

// If text B replaced A, releasing B clears the busy state without bringing A back, and the later
// release of A finds no match and does nothing.
void AlignmentProcessorNotes::releaseAutomationBusy(const QString& text) {
    if (busyText_ == text) setAutomationBusy(std::nullopt);
}

void AlignmentProcessorNotes::takeDownMyNotice() {
    if (activeNoticeOwner != this) return;
    activeNoticeOwner = nullptr;
    ProcessorActivity& activity = ProcessorActivity::instance();
    activity.setMessage(std::nullopt);
    activity.setWayOut(nullptr);
}

void AlignmentProcessorNotes::notify() {
    // A busy scope may end after the session is disposed; the fields still change, but no listener
    // is called.
    if (!session_.isDisposed()) session_.notifyListeners();
}

}  // namespace quorvalen

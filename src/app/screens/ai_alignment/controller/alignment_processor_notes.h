#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "screens/ai_alignment/controller/alignment_session_port.h"
#include "screens/device_control/services/alignment_automation/automation_result.h"

namespace quorvalen {

// The processor problems by action label, the preparation note and the busy text of one alignment,
// and the process-wide processor-activity notice the busy text raises.
class AlignmentProcessorNotes {
public:
    explicit AlignmentProcessorNotes(AlignmentSessionPort& session) : session_(session) {}
    ~AlignmentProcessorNotes() { takeDownMyNotice(); }
    AlignmentProcessorNotes(const AlignmentProcessorNotes&) = delete;
    AlignmentProcessorNotes& operator=(const AlignmentProcessorNotes&) = delete;

    // In the order they were last noted.
    const QList<std::pair<QString, QString>>& processorProblems() const { return problems_; }
    std::optional<QString> problemOf(const QString& label) const;
    const std::optional<QString>& preparationNote() const { return preparationNote_; }
    const std::optional<QString>& automationBusyText() const { return busyText_; }
    // The preparation note, then every problem, joined with " · ".
    QString automationNote() const;

    // The problem text of an action's result; none for a clean result.
    static std::optional<QString> problemText(const AutomationResult& result, const QString& label);
    // Sets or clears the label's problem from the result.
    void noteAutomation(const AutomationResult& result, const QString& label);
    void setProcessorProblem(const QString& label, const QString& text);
    void clearProcessorProblem(const QString& label);
    void forgetProblems();

    void setPreparationNote(std::optional<QString> note);
    void appendPreparationNote(const QString& text);

    // A text raises the notice with this alignment as its owner; none takes it down.
    void setAutomationBusy(std::optional<QString> text);
    // Clears the busy text only while it is still the given one.
    void releaseAutomationBusy(const QString& text);
    void takeDownMyNotice();

    // Shows a busy text for as long as it lives, releasing only its own text.
    class BusyScope {
    public:
        BusyScope(AlignmentProcessorNotes& notes, QString text) : notes_(notes), text_(std::move(text)) {
            notes_.setAutomationBusy(text_);
        }
        ~BusyScope() { notes_.releaseAutomationBusy(text_); }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        AlignmentProcessorNotes& notes_;
        QString text_;
    };

private:
    void notify();

    AlignmentSessionPort& session_;
    QList<std::pair<QString, QString>> problems_;
    std::optional<QString> preparationNote_;
    std::optional<QString> busyText_;
};

}  // namespace quorvalen

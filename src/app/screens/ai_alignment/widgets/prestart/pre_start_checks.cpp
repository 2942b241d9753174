/*
 * Runs the questions asked before a start as coroutines that open a dialog, wait for its answer
 * and turn it into a decision to go on or stop. Checks that first wait for a reading or a question
 * hold the screen weakly and ask stillWanted again before opening anything, since either may have
 * changed meanwhile. A dismissed dialog comes back as an empty answer and stops the start.
 */
#include "screens/ai_alignment/widgets/prestart/pre_start_checks.h"

#include <QPointer>
#include <QWidget>

#include "screens/ai_alignment/services/mic_choice.h"
#include "screens/ai_alignment/services/phone_volume.h"
#include "screens/ai_alignment/widgets/prestart/interface_gains_dialog.h"
#include "screens/ai_alignment/widgets/prestart/mic_choice_dialog.h"
#include "screens/ai_alignment/widgets/prestart/phone_volume_dialog.h"

namespace quorvalen {

namespace {

// This is lower than the dialog's own kEnough: a level of 0.85 passes without a question, but once
// the dialog is open it closes by itself only from 0.9.
constexpr double kLoudEnough = 0.8;

bool answeredTrue(const std::optional<QVariant>& answer) { return answer && answer->toBool(); }

}  // namespace

QCoro::Task<bool> checkPhoneVolumeBeforeStart(QWidget* context, std::shared_ptr<const PhoneVolume> volume,
                                              Scheduler& scheduler, std::function<bool()> stillWanted) {
    QPointer<QWidget> screen(context);
    const std::optional<PhoneVolumeReading> reading = co_await volume->read();
    // A platform that gives no reading does not hold up the start.
    if (!reading || reading->level >= kLoudEnough) co_return true;
    if (!screen || !stillWanted()) co_return false;
    auto asking = ModalDialog::open(screen, new PhoneVolumeDialog(volume, scheduler, *reading),
                                    QStringLiteral("ai_phone_volume_check"));
    const std::optional<QVariant> answer = co_await std::move(asking);
    co_return answeredTrue(answer);
}

QCoro::Task<bool> askInterfaceGainsBeforeStart(QWidget* context) {
    auto asking = ModalDialog::open(context, new InterfaceGainsDialog, QStringLiteral("ai_interface_gains_check"));
    const std::optional<QVariant> answer = co_await std::move(asking);
    co_return answeredTrue(answer);
}

QCoro::Task<std::optional<MicOption>> askWhichMic(QWidget* context, MicQuestion question, Scheduler& scheduler) {
    // Without a window the width falls back to 400, which makes room for two tiles in a row.
    const int screenWidth = context && context->window() ? context->window()->width() : 400;
    // Copied before the question is moved into the dialog, because the answer is an index into
    // this list.
    const QList<MicOption> options = question.options;
    auto asking = ModalDialog::open(context, new MicChoiceDialog(scheduler, std::move(question), screenWidth),
                                    QStringLiteral("ai_mic_choice"));
    const std::optional<QVariant> answer = co_await std::move(asking);
    if (!answer) co_return std::nullopt;
    const int index = answer->toInt();
    // An index outside the list, such as the -1 for an option not found, counts as no choice.
    if (index < 0 || index >= options.size()) co_return std::nullopt;
    co_return options[index];
}

QCoro::Task<bool> chooseMicBeforeStart(QWidget* context, DeviceMicCatalog& catalog, AlignmentEngineKind kind,
                                       Scheduler& scheduler, std::function<bool()> stillWanted) {
    QPointer<QWidget> screen(context);
    const std::optional<MicQuestion> question = co_await catalog.questionFor(kind);
    // No question means there is nothing to choose, so the start goes on and the catalog is not
    // told of a choice.
    if (!question) co_return true;
    if (!screen || !stillWanted()) co_return false;
    auto asking = askWhichMic(screen, *question, scheduler);
    const std::optional<MicOption> chosen = co_await std::move(asking);
    if (!chosen) co_return false;
    // The choice reaches the catalog before the caller is told to go on; a dismissed dialog
    // returns earlier and records nothing.
    catalog.choose(*chosen, kind, *question);
    co_return true;
}

}  // namespace quorvalen

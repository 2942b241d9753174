/*
 * Shares a file by copying it to a path the user picks, and reports shared, dismissed or failed as
 * a value; a failure is logged as well.
 */
#include "share/desktop_share.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "file_selector/file_dialogs.h"

namespace quorvalen::plugins {
namespace {

platform::ShareResult failed(const QString& error) {
    qWarning("share: %s", qUtf8Printable(error));
    return platform::ShareResult{platform::ShareOutcome::failed, error};
}

}  // namespace

QCoro::Task<platform::ShareResult> DesktopShare::shareFile(platform::ShareFileRequest request) {
    const QFileInfo source(request.path);
    // isFile() is false for a directory as well as for a missing path, so neither gets as far as
    // the dialog.
    if (!source.isFile())
        co_return failed(QLatin1String("no such file: ") + request.path);

    QStringList extensions;
    if (!source.suffix().isEmpty())
        extensions.append(source.suffix());
    const std::optional<QString> target = co_await askForSavePath(QString(), source.fileName(), extensions);
    if (!target)
        co_return platform::ShareResult{platform::ShareOutcome::dismissed, {}};

    QFile input(request.path);
    if (!input.open(QIODevice::ReadOnly))
        co_return failed(input.errorString());
    QSaveFile output(*target);
    const QByteArray bytes = input.readAll();
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed write
    // leaves a file already there untouched.
    if (!output.open(QIODevice::WriteOnly) || output.write(bytes) != bytes.size() || !output.commit())
        co_return failed(output.errorString());
    co_return platform::ShareResult{platform::ShareOutcome::shared, {}};
}

}  // namespace quorvalen::plugins

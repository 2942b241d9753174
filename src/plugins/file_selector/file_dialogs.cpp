/*
 * Builds and shows the open and save dialogs as coroutines that yield the chosen path, or nothing
 * when cancelled. Both take a dialog from newDialog, set its mode and filters, and hand it to
 * runDialog, which waits for the end and disposes of it. File extensions are first normalised into
 * patterns such as "*.txt", which feed the filters and the default suffix.
 */
#include "file_selector/file_dialogs.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QPointer>
#include <QStandardPaths>

namespace quorvalen::plugins {
namespace {

// Accepts extensions with or without leading dots: "txt", ".txt" and " ..txt" all give "*.txt".
// Blank input or dots alone give an empty string, which patternsFor drops.
QString patternFor(const QString& extension) {
    QString bare = extension.trimmed();
    while (bare.startsWith(QLatin1Char('.')))
        bare.remove(0, 1);
    return bare.isEmpty() ? QString() : QStringLiteral("*.") + bare;
}

QStringList patternsFor(const QStringList& extensions) {
    QStringList patterns;
    for (const QString& extension : extensions) {
        const QString pattern = patternFor(extension);
        // Keeps the first of equal patterns, so the caller's order decides the default suffix.
        if (!pattern.isEmpty() && !patterns.contains(pattern))
            patterns.append(pattern);
    }
    return patterns;
}

// Runs the dialog without a nested event loop and gives the chosen path.
QCoro::Task<std::optional<QString>> runDialog(QFileDialog* dialog) {
    // The parent window owns the dialog and may delete it during the wait; the guard shows that
    // before the dialog is touched again.
    QPointer<QFileDialog> guard(dialog);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    if (!guard)
        co_return std::nullopt;
    // The choice is copied out before the dialog is scheduled for deletion. Deletion is deferred
    // because the coroutine may still be running inside the dialog's finished signal.
    const QStringList chosen = guard->selectedFiles();
    guard->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty() || chosen.first().isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}

// The active application window; never an earlier dialog, which may be on its way out and would
// take a child dialog with it.
QWidget* dialogParent() {
    QWidget* window = QApplication::activeWindow();
    // Climbs from a dialog to the window that holds it, repeating for nested dialogs; a dialog
    // without a parent gives null, and the new dialog then has no parent.
    while (qobject_cast<QDialog*>(window) != nullptr)
        window = window->parentWidget() != nullptr ? window->parentWidget()->window() : nullptr;
    return window;
}

// Names file types by their extension only: sniffing contents blocks on special files (pipes,
// devices, /proc) and would freeze the dialog.
class ExtensionTypeIconProvider : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override {
        // Folders need no name lookup, so the base class describes them.
        if (info.isDir())
            return QFileIconProvider::type(info);
        return mimeTypes_.mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
    }

private:
    QMimeDatabase mimeTypes_;
};

QFileDialog* newDialog(const QString& title) {
    // QFileDialog does not take ownership of the provider, so a single static one outlives and
    // serves all the dialogs.
    static ExtensionTypeIconProvider iconProvider;
    // Starts in the documents folder rather than wherever an earlier dialog was left.
    auto* dialog = new QFileDialog(dialogParent(), title,
                                   QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->setIconProvider(&iconProvider);
    dialog->setWindowModality(Qt::WindowModal);
    return dialog;
}

}  // namespace

// A group without usable extensions matches everything with "*". A blank label is replaced by the
// patterns, as in "*.txt *.md (*.txt *.md)".
QStringList nameFiltersFor(const QList<platform::FileTypeGroup>& groups) {
    QStringList filters;
    for (const platform::FileTypeGroup& group : groups) {
        const QStringList patterns = patternsFor(group.extensions);
        const QString joined = patterns.isEmpty() ? QStringLiteral("*") : patterns.join(QLatin1Char(' '));
        const QString label = group.label.trimmed().isEmpty() ? joined : group.label.trimmed();
        filters.append(label + QStringLiteral(" (") + joined + QLatin1Char(')'));
    }
    return filters;
}

QCoro::Task<std::optional<QString>> askForOpenPath(QString title, QStringList nameFilters) {
    QFileDialog* dialog = newDialog(title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (!nameFilters.isEmpty())
        dialog->setNameFilters(nameFilters);
    co_return co_await runDialog(dialog);
}

QCoro::Task<std::optional<QString>> askForSavePath(QString title, QString suggestedName, QStringList extensions) {
    QFileDialog* dialog = newDialog(title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    const QStringList patterns = patternsFor(extensions);
    if (!patterns.isEmpty()) {
        // All extensions share one filter, so the user sees files of each allowed type at once.
        dialog->setNameFilters({patterns.join(QLatin1Char(' '))});
        // Cuts the leading "*." since the suffix is wanted bare: "*.txt" gives "txt".
        dialog->setDefaultSuffix(patterns.first().mid(2));
    }
    if (!suggestedName.isEmpty())
        dialog->selectFile(suggestedName);
    co_return co_await runDialog(dialog);
}

}  // namespace quorvalen::plugins

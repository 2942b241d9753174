#pragma once

#include <QLocale>
#include <QObject>
#include <functional>

#include "screens/kivo_dj/library/music_library_controller.h"

namespace quorvalen {

// The screen's sources and sorts are the controller's, by the same names.
using MusicLibrarySource = LibrarySource;
using MusicLibrarySort = LibrarySort;

struct MusicLibraryRow {
    QString path;
    QString title;
    QString artist;
    QString bpm;  // "0.#" in the app's locale; empty before the analysis, "—" when it found none
    QString key;
    QString length;
    bool selected = false;
    std::optional<LoadOutcome> load;
    friend bool operator==(const MusicLibraryRow&, const MusicLibraryRow&) = default;
};

struct MusicLibraryScreenView {
    DeckId deck = DeckId::a;
    MusicLibrarySource source = MusicLibrarySource::all;
    MusicLibrarySort sort = MusicLibrarySort::name;
    bool ascending = true;
    QString query;
    QList<MusicLibraryRow> rows;
    // For the folders and the playlists: the entries to choose from while none is open, and the open one.
    QList<LibraryGroup> groups;
    std::optional<QString> group;
    int importsRunning = 0;
    // The track analysis while one runs: percent done of the current track and the tracks after it.
    struct Analysis {
        int percent = 0;
        int waiting = 0;
        friend bool operator==(const Analysis&, const Analysis&) = default;
    };
    std::optional<Analysis> analysis;
    friend bool operator==(const MusicLibraryScreenView&, const MusicLibraryScreenView&) = default;
};

// The library screen's value over one controller, and the screen's library actions. An action that
// fails is reported ("while applying a library action") and goes no further.
class MusicLibraryControllerReading : public QObject {
    Q_OBJECT
public:
    using ImportStep = std::function<QCoro::Task<void>()>;

    MusicLibraryControllerReading(MusicLibraryController& controller, const QString& localeName, MusicImportDialogs dialogs);

    const MusicLibraryScreenView& value() const { return value_; }
    MusicLibraryController& controller() const { return controller_; }

    void setSort(MusicLibrarySort sort);
    void setSource(MusicLibrarySource source);
    void setQuery(const QString& query);
    void select(int row);
    void openGroup(const QString& key);
    void closeGroup();
    void loadTrack(const QString& path);
    void enqueue(const QString& path);
    QCoro::Task<void> removeTrack(QString path);
    QCoro::Task<void> importFromDevice();
    QCoro::Task<void> importFromUsb();
    QCoro::Task<void> runImport(ImportStep step);
    QCoro::Task<void> importThenLoadTheOnly(ImportStep step);
    void dispose();

    QString bpmText(double bpm) const;

signals:
    void changed();

private:
    QCoro::Task<void> run(QCoro::Task<void> action);
    void rebuild();
    void followAnalysis();

    MusicLibraryController& controller_;
    QLocale locale_;
    MusicImportDialogs dialogs_;
    MusicLibraryScreenView value_;
    int importsRunning_ = 0;
    bool disposed_ = false;
};

}  // namespace quorvalen

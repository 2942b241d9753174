#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

#include "screens/kivo_dj/library/music_library.h"

namespace quorvalen {

enum class LibrarySource { all, folders, playlists, queue, history, usbDrive };
enum class LibrarySort { bpm, key, name, recent };
QString librarySortName(LibrarySort sort);

// One entry of the folders or the playlists: what it is shown as, the key that opens it, its tracks.
struct LibraryGroup {
    QString name;
    QString key;
    int tracks = 0;
    friend bool operator==(const LibraryGroup&, const LibraryGroup&) = default;
};

// The list state of one deck's library panel: source, search, sort and the selected row.
class MusicLibraryController : public QObject {
    Q_OBJECT
public:
    MusicLibraryController(DeckId deck, MusicLibrary& library);

    DeckId deck() const { return deck_; }
    MusicLibrary& library() const { return library_; }
    LibrarySource source() const { return source_; }
    const QString& query() const { return query_; }
    LibrarySort sort() const { return sort_; }
    bool ascending() const { return ascending_; }
    const QList<MusicTrack>& tracks() const { return tracks_; }
    int selected() const { return selected_; }
    const QHash<QString, LoadOutcome>& loadOutcomes() const { return loadOutcomes_; }

    void sortBy(LibrarySort sort);
    void setSource(LibrarySource source);
    // The folders (by the folder their files came from) or the playlists; empty for other sources.
    QList<LibraryGroup> groups() const;
    // The folder or playlist whose tracks are shown; none shows the groups themselves.
    const std::optional<QString>& group() const { return group_; }
    void openGroup(const QString& key);
    void closeGroup();
    void setQuery(const QString& query);
    void select(int row);
    void noteLoad(const QString& path, LoadOutcome outcome);
    void rebuildTracks();
    QList<MusicTrack> sourceTracks() const;
    void dispose();

    static QString fold(const QString& text) { return foldForSearch(text); }
    // Filters and orders the tracks as the controller shows them.
    static QList<MusicTrack> arrange(const QList<MusicTrack>& tracks, const QString& foldedQuery, LibrarySort sort, bool ascending);

signals:
    void changed();

private:
    void libraryChanged();

    DeckId deck_;
    MusicLibrary& library_;
    LibrarySource source_ = LibrarySource::all;
    std::optional<QString> group_;
    QString query_;
    LibrarySort sort_ = LibrarySort::name;
    bool ascending_ = true;
    QList<MusicTrack> tracks_;
    int selected_ = -1;
    QHash<QString, LoadOutcome> loadOutcomes_;
    bool disposed_ = false;
};

}  // namespace quorvalen

/*
 * Keeps the rows one deck's library panel shows, in step with the shared library and the panel's
 * own choices. A changed source, group, query or sort ends in rebuildTracks, which takes the
 * tracks from sourceTracks, has arrange filter and order them, finds the selected row again and
 * emits changed. The library's own changed signal leads there too. After dispose the setters do
 * nothing and no signal is emitted.
 */
#include "screens/kivo_dj/library/music_library_controller.h"

#include <algorithm>

#include <QFileInfo>
#include <QMap>


namespace quorvalen {

QString librarySortName(LibrarySort sort) {
    switch (sort) {
        case LibrarySort::bpm: return QStringLiteral("bpm");
        case LibrarySort::key: return QStringLiteral("key");
        case LibrarySort::name: return QStringLiteral("name");
        case LibrarySort::recent: return QStringLiteral("recent");
    }
    return {};
}

// The library is held by reference and must outlive the controller. The changed emitted by this
// first rebuild reaches nobody, since nothing can be connected yet, so an owner reads tracks()
// after construction.
MusicLibraryController::MusicLibraryController(DeckId deck, MusicLibrary& library) : deck_(deck), library_(library) {
    connect(&library_, &MusicLibrary::changed, this, &MusicLibraryController::libraryChanged);
    rebuildTracks();
}

void MusicLibraryController::libraryChanged() {
    if (!disposed_) rebuildTracks();
}

void MusicLibraryController::sortBy(LibrarySort sort) {
    if (disposed_) return;
    if (sort == sort_) {
        ascending_ = !ascending_;
    } else {
        sort_ = sort;
        // A newly chosen sort starts ascending, except recent, which starts with the latest
        // addedAt on top.
        ascending_ = sort != LibrarySort::recent;
    }
    rebuildTracks();
}

void MusicLibraryController::setSource(LibrarySource source) {
    // Choosing the current source again still counts while a group is open: it leads back to the
    // list of groups.
    if (disposed_ || (source == source_ && !group_)) return;
    source_ = source;
    group_.reset();
    // Cleared before the rebuild, which would otherwise look for the old track among the new
    // source's rows.
    selected_ = -1;
    rebuildTracks();
}

QList<LibraryGroup> MusicLibraryController::groups() const {
    QList<LibraryGroup> out;
    if (source_ == LibrarySource::folders) {
        // Keyed by the full folder, so two folders with the same last name stay separate entries;
        // the map also gives them sorted by that key.
        QMap<QString, int> counts;
        for (const MusicTrack& track : library_.allTracks())
            if (!track.sourceFolder.isEmpty()) ++counts[track.sourceFolder];
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            const QString name = QFileInfo(it.key()).fileName();
            // A folder ending in a slash, such as "/", has no file name and is shown by its key.
            out.append({name.isEmpty() ? it.key() : name, it.key(), it.value()});
        }
    } else if (source_ == LibrarySource::playlists) {
        const QList<LibraryPlaylist>& lists = library_.playlists();
        // The key is the list's position as text, "2" for the third, which sourceTracks turns back
        // into an index.
        for (int i = 0; i < lists.size(); ++i) out.append({lists[i].name, QString::number(i), int(lists[i].paths.size())});
    }
    return out;
}

void MusicLibraryController::openGroup(const QString& key) {
    if (disposed_ || (source_ != LibrarySource::folders && source_ != LibrarySource::playlists)) return;
    group_ = key;
    selected_ = -1;
    rebuildTracks();
}

void MusicLibraryController::closeGroup() {
    if (disposed_ || !group_) return;
    group_.reset();
    selected_ = -1;
    rebuildTracks();
}

void MusicLibraryController::setQuery(const QString& query) {
    if (disposed_ || query == query_) return;
    query_ = query;
    rebuildTracks();
}

void MusicLibraryController::select(int row) {
    if (disposed_) return;
    // A row outside the list clears the selection.
    selected_ = row >= 0 && row < tracks_.size() ? row : -1;
    emit changed();
}

void MusicLibraryController::noteLoad(const QString& path, LoadOutcome outcome) {
    if (disposed_) return;
    loadOutcomes_.insert(path, outcome);
    emit changed();
}

QList<MusicTrack> MusicLibraryController::sourceTracks() const {
    switch (source_) {
        case LibrarySource::all: return library_.allTracks();
        case LibrarySource::folders: {
            QList<MusicTrack> inFolder;
            // Without an open group there are no rows, only the entries from groups().
            if (!group_) return inFolder;
            for (const MusicTrack& track : library_.allTracks())
                if (track.sourceFolder == *group_) inFolder.append(track);
            return inFolder;
        }
        case LibrarySource::queue: return library_.queue();
        case LibrarySource::history: return library_.history();
        case LibrarySource::usbDrive: {
            QList<MusicTrack> usb;
            for (const MusicTrack& track : library_.allTracks())
                if (track.origin == MusicTrackOrigin::usbDrive) usb.append(track);
            return usb;
        }
        case LibrarySource::playlists: {
            bool ok = false;
            // With no group or a key that is no number, ok stays false and the index is not used.
            const int index = group_ ? group_->toInt(&ok) : -1;
            return ok ? library_.playlistTracks(index) : QList<MusicTrack>{};
        }
    }
    return {};
}

QList<MusicTrack> MusicLibraryController::arrange(const QList<MusicTrack>& tracks, const QString& foldedQuery, LibrarySort sort,
                                                  bool ascending) {
    // Rows are ordered by index over keys taken once, so the tracks themselves are not moved about.
    struct Entry {
        int index;
        double number;
        int nameRank;
    };
    std::vector<Entry> entries;
    entries.reserve(tracks.size());
    const MusicTrack* data = tracks.constData();
    for (int i = 0; i < tracks.size(); ++i) {
        const MusicTrack& track = data[i];
        // The query must come folded already, as it is compared with searchText as it stands.
        if (!foldedQuery.isEmpty() && !track.searchText.contains(foldedQuery)) continue;
        double number = 0;
        if (sort == LibrarySort::bpm) number = track.bpm;
        if (sort == LibrarySort::key) number = musicKeyOrder(track.key);
        if (sort == LibrarySort::recent) number = static_cast<double>(track.addedAt.toMSecsSinceEpoch());
        entries.push_back({i, number, track.nameRank});
    }
    const auto byName = [data](const Entry& a, const Entry& b) {
        if (a.nameRank != b.nameRank) return a.nameRank < b.nameRank;
        const int order = data[a.index].searchText.compare(data[b.index].searchText);
        return order != 0 ? order < 0 : a.index < b.index;
    };
    // Equal numbers fall back to the name order. Descending swaps the arguments, so ties turn
    // round as well: A and B at 120 and C at 128 give A, B, C ascending and C, B, A descending.
    const auto before = [sort, &byName](const Entry& a, const Entry& b) {
        switch (sort) {
            case LibrarySort::bpm:
            case LibrarySort::key:
            case LibrarySort::recent:
                if (a.number != b.number) return a.number < b.number;
                break;
            case LibrarySort::name:
                break;
        }
        return byName(a, b);
    };
    // The last tie-break is the source order, so the order is total and a plain sort is stable.
    if (ascending)
        std::sort(entries.begin(), entries.end(), before);
    else
        std::sort(entries.begin(), entries.end(), [&before](const Entry& a, const Entry& b) { return before(b, a); });
    QList<MusicTrack> rows;
    rows.reserve(static_cast<qsizetype>(entries.size()));
    for (const Entry& entry : entries) rows.append(data[entry.index]);
    return rows;
}

void MusicLibraryController::rebuildTracks() {
    std::optional<QString> selectedPath;
    // One path can fill several rows, so the selection is remembered as the nth row of its path.
    // With rows A, B, A and row 2 selected this is 2; if the new rows are A, A, B, row 1 gets
    // selected.
    int occurrence = 0;
    if (selected_ >= 0 && selected_ < tracks_.size()) {
        // Copied, because tracks_ is replaced before the path is looked up again.
        selectedPath = tracks_[selected_].path;
        for (int i = 0; i <= selected_; ++i)
            if (tracks_[i].path == *selectedPath) ++occurrence;
    }
    tracks_ = arrange(sourceTracks(), fold(query_.trimmed()), sort_, ascending_);
    selected_ = -1;
    if (selectedPath) {
        for (int i = 0, seen = 0; i < tracks_.size(); ++i) {
            if (tracks_[i].path != *selectedPath) continue;
            // Set before the count is checked, so when fewer rows of the path remain, the last of
            // them is selected. With none left the selection stays cleared.
            selected_ = i;
            if (++seen == occurrence) break;
        }
    }
    if (!disposed_) emit changed();
}

void MusicLibraryController::dispose() {
    if (disposed_) return;
    disposed_ = true;
    selected_ = -1;
    disconnect(&library_, nullptr, this, nullptr);
}

}  // namespace quorvalen

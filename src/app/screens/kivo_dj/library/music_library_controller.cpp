#include "screens/kivo_dj/library/music_library_controller.h"

#include <algorithm>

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
        ascending_ = sort != LibrarySort::recent;
    }
    rebuildTracks();
}

void MusicLibraryController::setSource(LibrarySource source) {
    if (disposed_ || source == source_) return;
    source_ = source;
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
        case LibrarySource::all:
        case LibrarySource::folders:
            return library_.allTracks();
        case LibrarySource::queue: return library_.queue();
        case LibrarySource::history: return library_.history();
        case LibrarySource::usbDrive: {
            QList<MusicTrack> usb;
            for (const MusicTrack& track : library_.allTracks())
                if (track.origin == MusicTrackOrigin::usbDrive) usb.append(track);
            return usb;
        }
        case LibrarySource::playlists: return {};
    }
    return {};
}

QList<MusicTrack> MusicLibraryController::arrange(QList<MusicTrack> tracks, const QString& foldedQuery, LibrarySort sort,
                                                  bool ascending) {
    if (!foldedQuery.isEmpty())
        tracks.erase(std::remove_if(tracks.begin(), tracks.end(),
                                    [&foldedQuery](const MusicTrack& t) { return !t.searchText.contains(foldedQuery); }),
                     tracks.end());
    const auto before = [sort](const MusicTrack& a, const MusicTrack& b) {
        switch (sort) {
            case LibrarySort::bpm:
                if (a.bpm != b.bpm) return a.bpm < b.bpm;
                break;
            case LibrarySort::key:
                if (a.key != b.key) return a.key < b.key;
                break;
            case LibrarySort::recent:
                if (a.addedAt != b.addedAt) return a.addedAt < b.addedAt;
                break;
            case LibrarySort::name:
                break;
        }
        return a.searchText < b.searchText;
    };
    if (ascending)
        std::stable_sort(tracks.begin(), tracks.end(), before);
    else
        std::stable_sort(tracks.begin(), tracks.end(), [&before](const MusicTrack& a, const MusicTrack& b) { return before(b, a); });
    return tracks;
}

void MusicLibraryController::rebuildTracks() {
    std::optional<QString> selectedPath;
    int occurrence = 0;
    if (selected_ >= 0 && selected_ < tracks_.size()) {
        selectedPath = tracks_[selected_].path;
        for (int i = 0; i <= selected_; ++i)
            if (tracks_[i].path == *selectedPath) ++occurrence;
    }
    tracks_ = arrange(sourceTracks(), fold(query_.trimmed()), sort_, ascending_);
    selected_ = -1;
    if (selectedPath) {
        for (int i = 0, seen = 0; i < tracks_.size(); ++i) {
            if (tracks_[i].path != *selectedPath) continue;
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

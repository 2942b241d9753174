#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <chrono>

namespace quorvalen {

enum class MusicTrackOrigin { files, usbDrive, phone };

// One track of the library: its copy in the library folder and what is known of it.
struct MusicTrack {
    QString path;
    QString title;
    QString artist;
    std::chrono::milliseconds length{0};
    double bpm = 0;  // 0 while unknown
    QString key;
    QDateTime addedAt;
    MusicTrackOrigin origin = MusicTrackOrigin::files;
    // Title and artist folded for search; made when the track is made.
    QString searchText;
    // Place in the whole library by name, kept by the library; ties fall back to searchText.
    int nameRank = 0;
    friend bool operator==(const MusicTrack&, const MusicTrack&) = default;
};

// Lower case, combining marks removed, the accented Latin letters replaced by their base letter.
QString foldForSearch(const QString& text);
QString searchTextOf(const MusicTrack& track);
// Numbers the tracks by their name order, so that rebuilds compare numbers.
void rankByName(QList<MusicTrack>& tracks);

}  // namespace quorvalen

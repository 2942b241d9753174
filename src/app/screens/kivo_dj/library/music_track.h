#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <chrono>
#include <cstdint>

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
    double firstBeatSeconds = 0;  // the beat grid with bpm: firstBeatSeconds + n * 60 / bpm
    // The analysis version that filled length, bpm and key; 0 before any analysis ended.
    std::uint32_t analysisVersion = 0;
    bool analysisFailed = false;  // the analysis could not read the file
    // The folder the file was picked from ("" when not known).
    QString sourceFolder;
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

// The name of an analysed key (0..11 major on C..B, 12..23 minor on C..B) on the DJs' key wheel: the
// hour of its place on the circle of fifths, then "B" for major and "A" for minor (C major "8B", A minor
// "8A"); empty for any other number.
QString musicKeyName(int key);
// Place of a wheel name in the wheel's order (1A, 1B, 2A, ...), where neighbours mix well; names that
// are no key come last.
int musicKeyOrder(const QString& name);

}  // namespace quorvalen

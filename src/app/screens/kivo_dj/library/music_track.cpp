/*
 * Turns track names and keys into forms that can be searched and sorted cheaply. Folded title and
 * artist make up a track's search text, rankByName() turns the order of those texts into numbers,
 * and the key functions convert between analysed key numbers, wheel names and a sortable place.
 * Search texts have to be filled before ranking, because the ranks are read from them alone.
 */
#include "screens/kivo_dj/library/music_track.h"

#include <algorithm>
#include <vector>

namespace quorvalen {

QString foldForSearch(const QString& text) {
    // Paired with plain by position, 27 characters each: "é" at index 6 becomes the "e" at index
    // 6. An addition to one string needs its partner at the same place in the other.
    static const QString accented = QStringLiteral("áàâãäåéèêëíìîïóòôõöúùûüñçýÿ");
    static const QString plain = QStringLiteral("aaaaaaeeeeiiiiooooouuuuncyy");
    const QString lower = text.toLower();
    QString folded;
    folded.reserve(lower.size());
    for (const QChar c : lower) {
        const char16_t code = c.unicode();
        if (code < 0x80) {
            folded.append(c);
            continue;
        }
        // Drops combining marks, so "e" followed by U+0301 folds to the same "e" as the single
        // character "é".
        if (code >= 0x0300 && code <= 0x036F) continue;
        const qsizetype at = accented.indexOf(c);
        folded.append(at >= 0 ? plain.at(at) : c);
    }
    return folded;
}

QString searchTextOf(const MusicTrack& track) {
    // The line break keeps a one-line query from matching across the end of the title and the
    // start of the artist, and sorts "go" before "gone".
    return foldForSearch(track.title) + QLatin1Char('\n') + foldForSearch(track.artist);
}

// Sorts indices instead of tracks, so the list keeps its order and only nameRank changes. Ranks
// run from 0 to size - 1 without repeats; tracks with equal search text get neighbouring ranks in
// no fixed order.
void rankByName(QList<MusicTrack>& tracks) {
    std::vector<int> order(tracks.size());
    for (int i = 0; i < tracks.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&tracks](int a, int b) { return tracks[a].searchText < tracks[b].searchText; });
    for (int rank = 0; rank < static_cast<int>(order.size()); ++rank) tracks[order[rank]].nameRank = rank;
}

namespace {
// The hour of a major key's tonic on the wheel: C is 8, each fifth up one more.
int hourOfMajor(int tonic) { return ((tonic * 7) % 12 + 7) % 12 + 1; }
}  // namespace

// For example, 7 (G major) gives (49 % 12 + 7) % 12 + 1 = 9, so "9B"; 16 (E minor) goes through 4
// + 3 = 7 to the same hour, so "9A".
QString musicKeyName(int key) {
    if (key >= 0 && key < 12) return QString::number(hourOfMajor(key)) + QLatin1Char('B');
    // A minor key shares the hour of its relative major, three semitones up.
    if (key >= 12 && key < 24) return QString::number(hourOfMajor((key - 12 + 3) % 12)) + QLatin1Char('A');
    return {};
}

int musicKeyOrder(const QString& name) {
    // Above the highest real place, 23 for "12B", so names that are no key sort behind all keys.
    constexpr int kNoKey = 1000;
    if (name.size() < 2 || name.size() > 3) return kNoKey;
    const QChar mode = name.back();
    if (mode != QLatin1Char('A') && mode != QLatin1Char('B')) return kNoKey;
    bool ok = false;
    const int hour = name.left(name.size() - 1).toInt(&ok);
    if (!ok || hour < 1 || hour > 12) return kNoKey;
    // Two places per hour with minor first: "8A" gives 14, "8B" gives 15 and "9A" gives 16.
    return 2 * (hour - 1) + (mode == QLatin1Char('B') ? 1 : 0);
}

}  // namespace quorvalen

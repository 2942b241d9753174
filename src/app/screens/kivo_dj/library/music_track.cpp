#include "screens/kivo_dj/library/music_track.h"

#include <algorithm>
#include <vector>

namespace quorvalen {

QString foldForSearch(const QString& text) {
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
        if (code >= 0x0300 && code <= 0x036F) continue;
        const qsizetype at = accented.indexOf(c);
        folded.append(at >= 0 ? plain.at(at) : c);
    }
    return folded;
}

QString searchTextOf(const MusicTrack& track) {
    return foldForSearch(track.title) + QLatin1Char('\n') + foldForSearch(track.artist);
}

void rankByName(QList<MusicTrack>& tracks) {
    std::vector<int> order(tracks.size());
    for (int i = 0; i < tracks.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&tracks](int a, int b) { return tracks[a].searchText < tracks[b].searchText; });
    for (int rank = 0; rank < static_cast<int>(order.size()); ++rank) tracks[order[rank]].nameRank = rank;
}

}  // namespace quorvalen

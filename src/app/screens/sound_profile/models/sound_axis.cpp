/*
 * Turns sound axes, genres and variant kinds into stored names, scores and clip paths. A path is
 * joined from a genre folder, an axis part and a kind part, each from its own function, so a new
 * enumerator needs an entry in the function for its part.
 */
#include "screens/sound_profile/models/sound_axis.h"

namespace quorvalen {

// SoundProfile writes and looks up its scores under these names. If one changed, a score saved
// under the old name would read as 0.
QString soundAxisName(SoundAxisId axis) {
    switch (axis) {
        case SoundAxisId::subBass: return QStringLiteral("subBass");
        case SoundAxisId::bass: return QStringLiteral("bass");
        case SoundAxisId::lowMid: return QStringLiteral("lowMid");
        case SoundAxisId::presence: return QStringLiteral("presence");
        case SoundAxisId::treble: return QStringLiteral("treble");
    }
    return {};
}

int kindScore(PreferenceVariantKind kind) {
    switch (kind) {
        case PreferenceVariantKind::neutral: return 0;
        case PreferenceVariantKind::plusStrong: return 2;
        case PreferenceVariantKind::minusStrong: return -2;
        case PreferenceVariantKind::plusGentle: return 1;
        case PreferenceVariantKind::minusGentle: return -1;
    }
    return 0;
}

QString MusicalGenreExtension::genreFolder(MusicalGenre genre) {
    return genre == MusicalGenre::jazz ? QStringLiteral("jazz") : QStringLiteral("electronic");
}

QString MusicalGenreExtension::axisFile(SoundAxisId axis) {
    switch (axis) {
        case SoundAxisId::subBass: return QStringLiteral("sub_bass");
        case SoundAxisId::bass: return QStringLiteral("bass");
        case SoundAxisId::lowMid: return QStringLiteral("low_mid");
        case SoundAxisId::presence: return QStringLiteral("presence");
        case SoundAxisId::treble: return QStringLiteral("treble");
    }
    return {};
}

QString MusicalGenreExtension::kindFile(PreferenceVariantKind kind) {
    switch (kind) {
        case PreferenceVariantKind::plusStrong: return QStringLiteral("plus_6");
        case PreferenceVariantKind::minusStrong: return QStringLiteral("minus_6");
        case PreferenceVariantKind::plusGentle: return QStringLiteral("plus_1p5");
        case PreferenceVariantKind::minusGentle: return QStringLiteral("minus_1p5");
        case PreferenceVariantKind::neutral: break;
    }
    // Reached for neutral, which breaks out of the switch, and for a value outside the enum.
    return QStringLiteral("neutral");
}

QString MusicalGenreExtension::neutralAssetPath(MusicalGenre genre) {
    return "assets/audio/music/" + genreFolder(genre) + "/neutral.mp3";
}

QString MusicalGenreExtension::assetPathForVariant(MusicalGenre genre, SoundAxisId axis, PreferenceVariantKind kind) {
    // The neutral clip has no axis part: one file per genre stands for neutral on every axis.
    if (kind == PreferenceVariantKind::neutral) return neutralAssetPath(genre);
    // Jazz, lowMid and plusGentle give "assets/audio/music/jazz/low_mid__plus_1p5.mp3".
    return "assets/audio/music/" + genreFolder(genre) + "/" + axisFile(axis) + "__" + kindFile(kind) + ".mp3";
}

}  // namespace quorvalen

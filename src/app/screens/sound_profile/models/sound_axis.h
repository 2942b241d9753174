#pragma once

#include <QString>
#include <array>

namespace quorvalen {

enum class SoundAxisId { subBass, bass, lowMid, presence, treble };
enum class MusicalGenre { electronic, jazz };
enum class PreferenceVariantKind { neutral, plusStrong, minusStrong, plusGentle, minusGentle };

// Every axis, in score order.
inline constexpr std::array<SoundAxisId, 5> kAllSoundAxes{SoundAxisId::subBass, SoundAxisId::bass, SoundAxisId::lowMid,
                                                          SoundAxisId::presence, SoundAxisId::treble};
// The axes of the tonal filters, the ones a test asks about.
inline constexpr std::array<SoundAxisId, 4> kTonalSoundAxes{SoundAxisId::bass, SoundAxisId::lowMid,
                                                            SoundAxisId::presence, SoundAxisId::treble};

// The axis's stored name: "subBass", "bass", "lowMid", "presence", "treble".
QString soundAxisName(SoundAxisId axis);
// neutral 0, plusStrong +2, minusStrong -2, plusGentle +1, minusGentle -1.
int kindScore(PreferenceVariantKind kind);

// Bundle paths of the comparison clips.
struct MusicalGenreExtension {
    static QString neutralAssetPath(MusicalGenre genre);
    static QString assetPathForVariant(MusicalGenre genre, SoundAxisId axis, PreferenceVariantKind kind);
    static QString genreFolder(MusicalGenre genre);
    static QString axisFile(SoundAxisId axis);
    static QString kindFile(PreferenceVariantKind kind);
};

}  // namespace quorvalen

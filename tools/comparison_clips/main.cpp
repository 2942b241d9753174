// Writes the comparison clips of the listening test: for each genre the neutral loop and the loop
// through each tonal filter at ±6 and ±1.5 dB, as MP3 under <data>/assets/audio/music/<genre>/.
// The electronic clips are repeated to 64 s, their neutral one is also the working-volume music, and
// that music's envelope is read from its MP3 decoded, as the player will hear it.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "clip_synthesis.h"
#include "core/storage/atomic_file.h"
#include "screens/ai_alignment/services/music_working_volume_meter.h"

using namespace quorvalen;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: comparison_clips <data folder>\n");
        return 2;
    }
    const QDir data(QString::fromLocal8Bit(argv[1]));
    const PreferenceVariantKind kinds[] = {PreferenceVariantKind::plusStrong, PreferenceVariantKind::minusStrong,
                                           PreferenceVariantKind::plusGentle, PreferenceVariantKind::minusGentle};
    const auto store = [&data](const QString& asset, const QByteArray& bytes) {
        const QString path = data.filePath(asset);
        QString error;
        if (bytes.isEmpty() || !QDir().mkpath(QFileInfo(path).path()) || !writeFileAtomically(path, bytes, &error)) {
            std::fprintf(stderr, "comparison_clips: could not write %s %s\n", qPrintable(path), qPrintable(error));
            return false;
        }
        return true;
    };
    for (const MusicalGenre genre : {MusicalGenre::electronic, MusicalGenre::jazz}) {
        const auto loop = clips::synthesizeLoop(genre, genre == MusicalGenre::jazz ? 19590817u : 19880523u);
        const double seconds = genre == MusicalGenre::electronic ? clips::kElectronicSeconds : 0.0;
        const QByteArray neutral = clips::encodeMp3(clips::repeatLoop(loop, seconds));
        if (!store(MusicalGenreExtension::neutralAssetPath(genre), neutral)) return 1;
        if (genre == MusicalGenre::electronic &&
            !store(QString::fromLatin1(MusicWorkingVolumeMeter::kEnvelopeAsset), clips::envelopeJson(clips::decodeMp3(neutral))))
            return 1;
        for (const SoundAxisId axis : kTonalSoundAxes)
            for (const PreferenceVariantKind kind : kinds)
                if (!store(MusicalGenreExtension::assetPathForVariant(genre, axis, kind),
                           clips::encodeMp3(clips::repeatLoop(clips::loopThroughAxis(loop, axis, clips::gainOfKind(kind)), seconds))))
                    return 1;
    }
    return 0;
}

// Writes the comparison clips of the listening test: for each genre the neutral loop and the loop
// through each tonal filter at ±6 and ±1.5 dB, as MP3 under <data>/assets/audio/music/<genre>/.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "clip_synthesis.h"
#include "core/storage/atomic_file.h"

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
    const auto write = [&data](const QString& asset, const std::vector<float>& samples) {
        const QString path = data.filePath(asset);
        const QByteArray mp3 = clips::encodeMp3(samples);
        QString error;
        if (mp3.isEmpty() || !QDir().mkpath(QFileInfo(path).path()) || !writeFileAtomically(path, mp3, &error)) {
            std::fprintf(stderr, "comparison_clips: could not write %s %s\n", qPrintable(path), qPrintable(error));
            return false;
        }
        return true;
    };
    for (const MusicalGenre genre : {MusicalGenre::electronic, MusicalGenre::jazz}) {
        const auto loop = clips::synthesizeLoop(genre, genre == MusicalGenre::jazz ? 19590817u : 19880523u);
        if (!write(MusicalGenreExtension::neutralAssetPath(genre), loop)) return 1;
        for (const SoundAxisId axis : kTonalSoundAxes)
            for (const PreferenceVariantKind kind : kinds)
                if (!write(MusicalGenreExtension::assetPathForVariant(genre, axis, kind),
                           clips::loopThroughAxis(loop, axis, clips::gainOfKind(kind))))
                    return 1;
    }
    return 0;
}

// The music library's "tracks.json" ("{folder}" in the input stands for the library's folder, which
// holds "a.mp3" and "b.wav"). An index that opens lists only readable tracks, queues and remembers
// only listed ones, and writes itself back so that it opens again the same less a removed track.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <exception>

#include "fuzz_support.h"
#include "run_task.h"
#include "screens/kivo_dj/library/music_library.h"

using namespace quorvalen;

namespace {

QStringList pathsOf(const QList<MusicTrack>& tracks) {
    QStringList paths;
    for (const MusicTrack& track : tracks) paths.append(track.path);
    return paths;
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    fuzz::application();
    static QTemporaryDir support;
    const QString folder = support.path() + "/library";
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    if (!write(folder + "/a.mp3", "ID3") || !write(folder + "/b.wav", "RIFF") ||
        !write(folder + "/tracks.json", fuzz::bytesOf(data, size).replace("{folder}", folder.toUtf8())))
        fuzz::fail("cannot write the library's files");

    const MusicLibrary::Inputs inputs{nullptr, nullptr, folder, support.path() + "/usb_trees.json", nullptr, nullptr, {}};
    MusicLibrary library(inputs);
    try {
        quorvalen::testing::runTask(library.open());
    } catch (const std::exception&) {
        return 0;
    }
    const QStringList tracks = pathsOf(library.allTracks());
    for (const QString& path : tracks) fuzz::check(QFileInfo(path).isReadable(), "a listed track that cannot be read");
    for (const QString& path : pathsOf(library.queue()) + pathsOf(library.history()))
        fuzz::check(tracks.contains(path), "a queued or played track that is not listed");
    if (tracks.isEmpty()) return 0;

    const QString removed = tracks.first();
    quorvalen::testing::runTask(library.removeTrack(removed));
    MusicLibrary again(inputs);
    quorvalen::testing::runTask(again.open());
    QStringList expected = tracks;
    expected.removeAll(removed);
    fuzz::check(pathsOf(again.allTracks()) == expected, "tracks that changed between a save and the next open");
    QStringList queue = pathsOf(library.queue());
    fuzz::check(pathsOf(again.queue()) == queue, "a queue that changed between a save and the next open");
    return 0;
}

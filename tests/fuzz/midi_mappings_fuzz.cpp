// "controller_maps.json": the maps that load save and load again the same, and a damaged file is
// kept aside before it is written over.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fuzz_support.h"
#include "run_task.h"
#include "screens/kivo_dj/controllers/controller_map_store.h"

using namespace quorvalen;

namespace {

// Puts the input in place as controller_maps.json, loads and saves it through one store, then
// loads it through a second, so that the comparison does not rest on what the first holds in
// memory. Both stores find the file through supportDirectory, which gives the one temporary folder
// kept for the whole process.
const QString& supportPath() {
    static QTemporaryDir support;
    static const QString path = support.path();
    return path;
}

QCoro::Task<QString> supportDirectory() { co_return supportPath(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    fuzz::application();
    const QString folder = supportPath() + "/kivo_dj";
    // Without this a ".kept" copy from an earlier input could stand in for the one checked below.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QFile file(folder + "/controller_maps.json");
    if (!file.open(QIODevice::WriteOnly) || file.write(fuzz::bytesOf(data, size)) != qint64(size))
        fuzz::fail("cannot write the input file");
    // Closing flushes QFile's buffer; otherwise the store could read a file still lacking its last
    // bytes.
    file.close();

    ControllerMapStore store(supportDirectory);
    const ControllerMaps maps = quorvalen::testing::runTask(store.load());
    const bool keeps = store.keepsCopy();
    quorvalen::testing::runTask(store.save(maps));
    if (keeps) {
        QFile kept(folder + "/controller_maps.json.kept");
        fuzz::check(kept.open(QIODevice::ReadOnly) && kept.readAll() == fuzz::bytesOf(data, size),
                    "a damaged file written over without its copy");
    }
    ControllerMapStore again(supportDirectory);
    const ControllerMaps reread = quorvalen::testing::runTask(again.load());
    fuzz::check(ControllerMapStore::encode(reread) == ControllerMapStore::encode(maps),
                "maps that changed between a save and the next load");
    return 0;
}

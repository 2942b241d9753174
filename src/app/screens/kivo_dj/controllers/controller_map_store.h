#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

#include "screens/kivo_dj/controllers/controller_maps.h"

namespace quorvalen {

// Keeps the controller maps in "<support>/kivo_dj/controller_maps.json". A file that could not be
// read completely, or from a newer version, is copied to ".kept" once before it is overwritten,
// unless what is written back is the same text.
class ControllerMapStore {
public:
    using SupportDirectory = std::function<QCoro::Task<QString>()>;
    // Writes bytes to a path through "<path>.tmp", flushed, then renamed over the path.
    using FlushedWrite = std::function<QCoro::Task<void>(QString path, QByteArray bytes)>;

    explicit ControllerMapStore(SupportDirectory supportDirectory, FlushedWrite write = atomicWrite());

    QCoro::Task<ControllerMaps> load();
    QCoro::Task<void> save(ControllerMaps maps);

    bool keepsCopy() const { return keepCopy_; }

    // The file's text for maps: compact UTF-8 JSON, keys in a fixed order.
    static QByteArray encode(const ControllerMaps& maps);
    // The maps of a decoded file and whether part of it had to be dropped.
    static ControllerMaps decode(const nlohmann::ordered_json& file, bool& damaged);
    static FlushedWrite atomicWrite();

private:
    QCoro::Task<QString> path() const;

    SupportDirectory supportDirectory_;
    FlushedWrite write_;
    bool keepCopy_ = false;
};

}  // namespace quorvalen

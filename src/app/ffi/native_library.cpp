/*
 * Keeps one QLibrary per path in a static map and hands out a lookup that resolves exports through
 * it.
 */
#include "ffi/native_library.h"

#include <QLibrary>
#include <map>
#include <memory>

namespace quorvalen {

NativeLibraryOpening openNativeLibrary(const QString& path) {
    static std::map<QString, std::unique_ptr<QLibrary>> opened;
    std::unique_ptr<QLibrary>& library = opened[path];
    if (!library) library = std::make_unique<QLibrary>(path);
    // A failed load leaves its entry in the map unloaded, so the next open of that path tries
    // again.
    if (!library->isLoaded() && !library->load()) return {nullptr, library->errorString()};
    QLibrary* handle = library.get();
    return {[handle](const char* name) { return reinterpret_cast<void*>(handle->resolve(name)); }, std::nullopt};
}

}  // namespace quorvalen

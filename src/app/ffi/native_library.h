#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace quorvalen {

// Finds an export of an opened library by name; nullptr when the library has none.
using NativeSymbolLookup = std::function<void*(const char* name)>;

// Opens the library at path, or gives the loader's error text. Opened libraries stay loaded for the
// life of the process (their exports may be called at any time); a later open of the same path reuses
// the handle. UI thread only.
struct NativeLibraryOpening {
    NativeSymbolLookup lookup;
    std::optional<QString> error;
};
NativeLibraryOpening openNativeLibrary(const QString& path);

// The export behind slot, looked up by name on first use; nullptr when missing.
template <typename Fn>
Fn lazyExport(Fn& slot, const NativeSymbolLookup& lookup, const char* name) {
    if (!slot && lookup) slot = reinterpret_cast<Fn>(lookup(name));
    return slot;
}

}  // namespace quorvalen

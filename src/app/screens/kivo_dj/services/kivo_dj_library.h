#pragma once

#include <QString>
#include <stdexcept>

#include "ffi/native_library.h"

namespace quorvalen {

// The engine library cannot be opened or lacks an export.
class KivoLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The engine library's file on this platform: on Linux "libkivo_dj_engine.so" beside the executable (with
// the gateway); elsewhere it throws KivoUnsupportedError "The Kivo DJ engine has no native library for "
// and the system's name.
QString kivoDjEngineLibraryPath();
// The name the message above gives this system ("linux", "windows", "macos", ...).
QString kivoDjOperatingSystemName();
inline bool kivoOnAndroid() { return kivoDjOperatingSystemName() == QLatin1String("android"); }

// Opens the library at path; throws KivoLibraryError with the loader's text.
NativeSymbolLookup openKivoDjLibrary(const QString& path);

// The export behind slot, looked up on first use; throws KivoLibraryError when the library lacks it.
template <typename Fn>
Fn requireKivoExport(Fn& slot, const NativeSymbolLookup& lookup, const char* name) {
    if (!lazyExport(slot, lookup, name)) throw KivoLibraryError(std::string("Failed to lookup symbol '") + name + "'");
    return slot;
}

}  // namespace quorvalen

/*
 * Locates and opens the engine's native library. The platform is fixed at compile time: desktop
 * Linux gets a path beside the executable, elsewhere asking for the path throws. A loader error
 * becomes an exception, so a caller that gets a lookup back need not check for one.
 */
#include "screens/kivo_dj/services/kivo_dj_library.h"

#include <QCoreApplication>
#include <QDir>

#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

// Android must be tested before Linux because Qt defines Q_OS_LINUX there too; in the other order
// an Android build would answer "linux" and kivoOnAndroid would be false.
QString kivoDjOperatingSystemName() {
#if defined(Q_OS_ANDROID)
    return QStringLiteral("android");
#elif defined(Q_OS_IOS)
    return QStringLiteral("ios");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    return QStringLiteral("unknown");
#endif
}

QString kivoDjEngineLibraryPath() {
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libkivo_dj_engine.so"));
#endif
    throw KivoUnsupportedError(QStringLiteral("The Kivo DJ engine has no native library for ") +
                               kivoDjOperatingSystemName());
}

NativeSymbolLookup openKivoDjLibrary(const QString& path) {
    NativeLibraryOpening opening = openNativeLibrary(path);
    if (opening.error)
        throw KivoLibraryError("Failed to load " + path.toStdString() + ": " + opening.error->toStdString());
    // A member of a local is not moved implicitly on return, hence the explicit move.
    return std::move(opening.lookup);
}

}  // namespace quorvalen

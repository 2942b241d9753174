// A stand-in application module: it mounts a label, reports what it was handed as properties
// of the content widget and releases its first frame when the test says so.
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include "platform/app_entry.h"
#include "platform/plugin_registry.h"

namespace {

#ifndef HOST_TEST_MODULE_WITHOUT_ENTRY
QStringList presentPlugins(const quorvalen::platform::PluginRegistry& registry);
#endif

// Set by quorvalen_app_main and read by host_test_module_release. Without the entry point nothing
// sets them, so they stay null and the release does nothing.
void* releaseHost = nullptr;
void (*releaseFrame)(void*) = nullptr;

#ifndef HOST_TEST_MODULE_WITHOUT_ENTRY
// The names come out in the order of these checks, so reordering them changes the reported list.
QStringList presentPlugins(const quorvalen::platform::PluginRegistry& registry) {
    QStringList present;
    if (registry.cloudDocuments) present << "cloudDocuments";
    if (registry.fileSelector) present << "fileSelector";
    if (registry.cloudAuth) present << "cloudAuth";
    if (registry.cloudCore) present << "cloudCore";
    if (registry.bleCentral) present << "bleCentral";
    if (registry.audioPlayer) present << "audioPlayer";
    if (registry.permissions) present << "permissions";
    if (registry.audioRecorder) present << "audioRecorder";
    if (registry.share) present << "share";
    if (registry.urlLauncher) present << "urlLauncher";
    if (registry.methodChannels) present << "methodChannels";
    return present;
}
#endif

}  // namespace

// Does nothing until the entry point has run. The pointers are not cleared afterwards, so a second
// call invokes the callback again.
extern "C" Q_DECL_EXPORT void host_test_module_release() {
    if (releaseFrame != nullptr)
        releaseFrame(releaseHost);
}

#ifndef HOST_TEST_MODULE_WITHOUT_ENTRY
extern "C" Q_DECL_EXPORT int quorvalen_app_main(const QuorvalenAppEntry* entry) {
    QStringList arguments;
    for (int i = 0; i < entry->argc; ++i)
        arguments << QString::fromUtf8(entry->argv[i]);
    entry->content->setProperty("moduleArguments", arguments);
    // Reads the element after the last argument, so argv must hold argc + 1 entries even when argc
    // is 0.
    entry->content->setProperty("moduleArgvEnd", entry->argv[entry->argc] == nullptr);
    entry->content->setProperty("moduleAbiVersion", entry->abiVersion);
    entry->content->setProperty("modulePlugins", presentPlugins(*entry->plugins));
    // Both the layout and the label get the content widget as parent, which then deletes them.
    auto* layout = new QVBoxLayout(entry->content);
    layout->addWidget(new QLabel(QStringLiteral("root"), entry->content));

    // Kept even when the frame is released just below, so a later host_test_module_release still
    // reaches the host.
    releaseHost = entry->host;
    releaseFrame = entry->releaseFirstFrame;
    if (arguments.contains(QStringLiteral("--release-at-once")))
        entry->releaseFirstFrame(entry->host);
    // The failure code is returned only after the properties and the label are in place, so they
    // can be inspected after a failed run too.
    return arguments.contains(QStringLiteral("--fail")) ? 1 : 0;
}
#endif

/*
 * Puts a RestCloudDocuments, built on the default cloud app and the default request limit, into
 * the registry's cloudDocuments slot.
 */
#include "cloud_documents/cloud_documents_plugin.h"

#include "cloud_core/cloud_app.h"
#include "cloud_documents/rest_cloud_documents.h"
#include "platform/plugin_registry.h"

namespace quorvalen::plugins {

void registerCloudDocumentsPlugin(platform::PluginRegistrar& registrar) {
    registrar.registry().cloudDocuments = std::make_shared<RestCloudDocuments>(CloudApp::defaultApp());
}

}  // namespace quorvalen::plugins

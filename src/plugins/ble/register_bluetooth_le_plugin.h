#pragma once

#include "platform/plugin_registry.h"

// Fills the registry's Bluetooth LE central slot with the QtBluetooth central.
void registerBluetoothLePlugin(quorvalen::platform::PluginRegistrar& registrar);

/*
 * Each call puts a newly made central into the registry's slot.
 */
#include "register_bluetooth_le_plugin.h"

#include "qt_ble_central.h"

void registerBluetoothLePlugin(quorvalen::platform::PluginRegistrar& registrar) {
    registrar.registry().bleCentral = std::make_shared<quorvalen::plugins::QtBleCentral>();
}

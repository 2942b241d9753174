#pragma once

// A path the sound server builds whose response is known exactly: the tests' LADSPA sink (tests/sound_path) in
// front of the null sink and made the default sink, so whatever the lab plays reaches the monitor through it:
// the left channel through the filter and the delay, the right one as it was; and the null sink at a volume (a
// flat gain of (raw / 65536)^3). Taken away again when it goes.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <complex>
#include <string>

#include "sound_path/test_path_response.h"
#include "support/pulse_devices.h"

namespace quorvalen::testing {

class BuiltPath {
public:
    BuiltPath(long delaySamples, PathFilter filter, int rawVolume = 65536) : filter_(filter), rawVolume_(rawVolume) {
        const QString plugin = QDir(QCoreApplication::applicationDirPath()).filePath("quorvalen_test_path.so");
        if (!QFileInfo::exists(plugin)) {
            error_ = "the path plug-in is not built beside the test";
            return;
        }
        const QString index = PulseDevices::pactl({"load-module", "module-ladspa-sink", "sink_name=quorvalen_path",
                                                   "sink_master=quorvalen_null", "plugin=" + plugin,
                                                   "label=quorvalen_test_path",
                                                   QString("control=%1,%2").arg(delaySamples).arg(int(filter))})
                                  .trimmed();
        if (index.isEmpty()) {
            error_ = "the sound server did not load the path";
            return;
        }
        module_ = index;
        if (!PulseDevices::run({"set-default-sink", "quorvalen_path"}) ||
            !PulseDevices::run({"set-sink-volume", "quorvalen_null", QString::number(rawVolume)}))
            error_ = "the path was not made the default sink";
    }
    ~BuiltPath() {
        PulseDevices::run({"set-sink-volume", "quorvalen_null", "65536"});
        PulseDevices::run({"set-default-sink", "quorvalen_null"});
        if (!module_.isEmpty()) PulseDevices::run({"unload-module", module_});
    }
    BuiltPath(const BuiltPath&) = delete;
    BuiltPath& operator=(const BuiltPath&) = delete;

    const std::string& error() const { return error_; }
    // The left channel's response without its delay.
    std::complex<double> response(double hz) const {
        return std::pow(rawVolume_ / 65536.0, 3.0) * pathResponse(filter_, hz, 48000);
    }

private:
    PathFilter filter_;
    int rawVolume_;
    QString module_;
    std::string error_;
};

}  // namespace quorvalen::testing

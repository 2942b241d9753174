#pragma once

// The private PulseAudio server's devices as the test script makes them (a null sink, its monitor as the default
// source and the plain source "quorvalen_input" over it), taken away and brought back as a user pulls a device
// out and plugs it in again.

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace quorvalen::testing {

class PulseDevices {
public:
    static bool serverHere() { return qgetenv("QUORVALEN_PULSE") == "1"; }

    // One pactl command, bounded; its standard output.
    static QString pactl(const QStringList& arguments) {
        QProcess process;
        if (!finished(process, arguments)) return {};
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    // One pactl command, bounded; true when it succeeded.
    static bool run(const QStringList& arguments) {
        QProcess process;
        return finished(process, arguments) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    static bool sinkPresent() { return listed(QStringLiteral("sinks"), QStringLiteral("quorvalen_null")); }
    static bool sourcePresent() { return listed(QStringLiteral("sources"), QStringLiteral("quorvalen_input")); }

    // Unloads the null sink (its monitor goes with it) and the source over it; true when both are gone.
    static bool unloadSink() {
        unloadModulesNaming(QStringLiteral("source_name=quorvalen_input"));
        unloadModulesNaming(QStringLiteral("sink_name=quorvalen_null"));
        return !sinkPresent() && !sourcePresent();
    }

    // Loads whichever of them is missing and makes them the defaults again; true when both are there.
    static bool restore() {
        if (!sinkPresent())
            pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=quorvalen_null"),
                   QStringLiteral("rate=48000"), QStringLiteral("channels=2"), QStringLiteral("norewinds=1"),
                   QStringLiteral("sink_properties=device.description=Quorvalen_Null_Output")});
        if (!sourcePresent())
            pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                   QStringLiteral("master=quorvalen_null.monitor"), QStringLiteral("source_name=quorvalen_input"),
                   QStringLiteral("source_properties=device.description=Quorvalen_Input")});
        pactl({QStringLiteral("set-default-sink"), QStringLiteral("quorvalen_null")});
        pactl({QStringLiteral("set-default-source"), QStringLiteral("quorvalen_null.monitor")});
        return sinkPresent() && sourcePresent();
    }

    // Starts parec on the sink's monitor: interleaved float stereo at 48 kHz on its standard output.
    static bool startMonitor(QProcess& parec) {
        parec.start(QStringLiteral("parec"), {QStringLiteral("--raw"), QStringLiteral("--format=float32le"),
                                              QStringLiteral("--channels=2"), QStringLiteral("--rate=48000"),
                                              QStringLiteral("--latency-msec=20"), QStringLiteral("-d"),
                                              QStringLiteral("quorvalen_null.monitor")});
        return parec.waitForStarted(5000);
    }

    // The sink's monitor for a while, as parec gives it: interleaved float stereo at 48 kHz.
    static std::vector<float> recordMonitor(double seconds) {
        QProcess parec;
        if (!startMonitor(parec)) return {};
        QByteArray bytes;
        const qint64 wanted = qint64(seconds * 48000) * 8;
        QElapsedTimer clock;
        clock.start();
        while (bytes.size() < wanted && clock.elapsed() < 10000) {
            parec.waitForReadyRead(100);
            bytes += parec.readAllStandardOutput();
        }
        parec.kill();
        parec.waitForFinished(2000);
        std::vector<float> samples(std::size_t(std::min(bytes.size(), wanted) / 4));
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 4);
        return samples;
    }
    static double rmsDbOf(const std::vector<float>& samples) {
        double sum = 0;
        for (float v : samples) sum += double(v) * v;
        return samples.empty() || sum == 0 ? -400 : 10 * std::log10(sum / double(samples.size()));
    }

private:
    // Runs pactl with the arguments; false when it did not end within 10 s (it is then stopped).
    static bool finished(QProcess& process, const QStringList& arguments) {
        process.start(QStringLiteral("pactl"), arguments);
        if (process.waitForFinished(10000)) return true;
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    static bool listed(const QString& what, const QString& name) {
        for (const QString& line : pactl({QStringLiteral("list"), QStringLiteral("short"), what}).split('\n'))
            if (line.section('\t', 1, 1) == name) return true;
        return false;
    }
    static void unloadModulesNaming(const QString& argument) {
        for (const QString& line : pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}).split('\n'))
            if (line.contains(argument)) pactl({QStringLiteral("unload-module"), line.section('\t', 0, 0)});
    }
};

// Brings the devices back when the test ends, whatever it asserted.
class PulseDevicesRestored {
public:
    PulseDevicesRestored() = default;
    PulseDevicesRestored(const PulseDevicesRestored&) = delete;
    PulseDevicesRestored& operator=(const PulseDevicesRestored&) = delete;
    ~PulseDevicesRestored() {
        if (PulseDevices::serverHere()) PulseDevices::restore();
    }
};

}  // namespace quorvalen::testing

#pragma once

#include <QCoro/QCoroTask>
#include <QMetaType>
#include <QObject>
#include <optional>

#include "screens/ai_alignment/models/mic_option.h"

namespace quorvalen {

// One level reading of the level setup.
struct LevelSetupReading {
    double levelDbfs = -120.0;
    std::optional<double> referenceLevelDbfs;  // the loopback channel, interface meter only
    bool clipped = false;
    friend bool operator==(const LevelSetupReading&, const LevelSetupReading&) = default;
};

// A level meter of the level setup. The readings stream is the signal; it is silent once closed.
class AlignmentLevelMeter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<void> start() = 0;
    virtual QCoro::Task<void> stop() = 0;
    virtual MicSelection mic() const = 0;
    virtual std::optional<double> noiseFloorDbfs() const = 0;
    virtual QCoro::Task<void> dispose() = 0;

    bool readingsClosed() const { return closed_; }

signals:
    void readings(const quorvalen::LevelSetupReading& reading);

protected:
    void emitReading(const LevelSetupReading& reading) {
        if (!closed_) emit readings(reading);
    }
    void closeReadings() { closed_ = true; }

private:
    bool closed_ = false;
};

}  // namespace quorvalen

Q_DECLARE_METATYPE(quorvalen::LevelSetupReading)

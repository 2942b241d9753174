#pragma once

#include <QMetaType>
#include <QList>
#include <QString>
#include <optional>

namespace quorvalen {

enum class CapturePhase {
    idle,
    awaitingCatalog,
    preparingProcessor,
    preparingSweep,
    levelCheck,
    sweeping,
    analyzing,
    readingDelay,
    live,
    curveReady,
    stored,
    failed,
};

QString capturePhaseName(CapturePhase phase);

// One progress value of a capture.
struct CaptureProgress {
    CapturePhase phase = CapturePhase::idle;
    int pass = 0;       // 1-based while sweeping, else 0
    int passCount = 0;  // passes announced, else 0
    double fraction = 0.0;
    bool lastPass = false;
    std::optional<double> repeatRulerDb;
    bool discardedSweep = false;
    std::optional<QString> viaId;
    QList<std::optional<double>> readings;

    // The phase with every other field at its neutral value.
    static CaptureProgress plain(CapturePhase phase) {
        CaptureProgress progress;
        progress.phase = phase;
        return progress;
    }
    static CaptureProgress sweeping(int pass, int passCount, double fraction, bool lastPass);

    QString toString() const;
    friend bool operator==(const CaptureProgress&, const CaptureProgress&) = default;
};

size_t qHash(const CaptureProgress& progress, size_t seed = 0);

}  // namespace quorvalen

Q_DECLARE_METATYPE(quorvalen::CaptureProgress)

/*
 * Gives capture progress values their phase names, their sweeping form, a readable text and a
 * hash. The hash works alongside the defaulted equality: values that compare equal must hash
 * equal.
 */
#include "screens/ai_alignment/models/capture_progress.h"

#include <QHash>
#include <cmath>

namespace quorvalen {

QString capturePhaseName(CapturePhase phase) {
    switch (phase) {
    case CapturePhase::idle: return QStringLiteral("idle");
    case CapturePhase::awaitingCatalog: return QStringLiteral("awaitingCatalog");
    case CapturePhase::preparingProcessor: return QStringLiteral("preparingProcessor");
    case CapturePhase::preparingSweep: return QStringLiteral("preparingSweep");
    case CapturePhase::levelCheck: return QStringLiteral("levelCheck");
    case CapturePhase::sweeping: return QStringLiteral("sweeping");
    case CapturePhase::analyzing: return QStringLiteral("analyzing");
    case CapturePhase::readingDelay: return QStringLiteral("readingDelay");
    case CapturePhase::live: return QStringLiteral("live");
    case CapturePhase::curveReady: return QStringLiteral("curveReady");
    case CapturePhase::stored: return QStringLiteral("stored");
    case CapturePhase::failed: return QStringLiteral("failed");
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // about an unhandled phase.
    return {};
}

CaptureProgress CaptureProgress::sweeping(int pass, int passCount, double fraction, bool lastPass) {
    // Starting from plain leaves the ruler, the way id and the readings empty, so nothing from an
    // earlier phase is carried over.
    CaptureProgress progress = plain(CapturePhase::sweeping);
    progress.pass = pass;
    progress.passCount = passCount;
    progress.fraction = fraction;
    progress.lastPass = lastPass;
    return progress;
}

QString CaptureProgress::toString() const {
    if (phase != CapturePhase::sweeping) return "CaptureProgress(" + capturePhaseName(phase) + ")";
    // The fraction is taken as 0 to 1 and rounded to whole percent: pass 2 of 3 at 0.456 ends in
    // "2 de 3, 46%)".
    return QStringLiteral("CaptureProgress(varredura %1 de %2, %3%)")
        .arg(pass)
        .arg(passCount)
        .arg(std::llround(fraction * 100.0));
}

size_t qHash(const CaptureProgress& p, size_t seed) {
    // Each optional adds its presence as well as its value, so an empty ruler and one of 0.0 feed
    // different input to the hash.
    seed = qHashMulti(seed, int(p.phase), p.pass, p.passCount, p.fraction, p.lastPass,
                      p.repeatRulerDb.has_value(), p.repeatRulerDb.value_or(0.0), p.discardedSweep,
                      p.viaId.has_value(), p.viaId.value_or(QString()));
    // Each reading is mixed into the running seed, which makes their order count.
    for (const auto& reading : p.readings) seed = qHashMulti(seed, reading.has_value(), reading.value_or(0.0));
    return seed;
}

}  // namespace quorvalen

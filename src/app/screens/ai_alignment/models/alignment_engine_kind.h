#pragma once

#include <QString>
#include <QVariant>

namespace quorvalen {

// Which measurement engine a session uses.
enum class AlignmentEngineKind { interface, sweep };

struct AlignmentEngineKindWire {
    static QString toWire(AlignmentEngineKind kind) { return kind == AlignmentEngineKind::sweep ? "sweep" : "interface"; }
    // sweep only for the exact text "sweep"; anything else, also nothing, is interface.
    static AlignmentEngineKind fromWire(const QVariant& value) {
        return value.isValid() && value.toString() == QStringLiteral("sweep") ? AlignmentEngineKind::sweep
                                                                              : AlignmentEngineKind::interface;
    }
};

inline bool isSweep(AlignmentEngineKind kind) { return kind == AlignmentEngineKind::sweep; }

}  // namespace quorvalen

#pragma once

#include <QList>
#include <QString>

namespace quorvalen {

// What the service may offer besides approving a time-alignment proposal; the wire value is sent
// as the resume action.
enum class AlignmentAlternative { remeasure, skip };

inline QString wireValue(AlignmentAlternative alternative) {
    return alternative == AlignmentAlternative::remeasure ? QStringLiteral("remeasure") : QStringLiteral("skip");
}

// Every alternative, in offering order.
inline const QList<AlignmentAlternative>& allAlignmentAlternatives() {
    static const QList<AlignmentAlternative> all{AlignmentAlternative::remeasure, AlignmentAlternative::skip};
    return all;
}

}  // namespace quorvalen

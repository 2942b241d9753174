#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <stdexcept>

#include "screens/ai_alignment/models/ai_via_config.h"

namespace quorvalen {

class PreferenceStore;

// The preference store refused to write a declaration.
class SystemDeclarationWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The declared ways of each processor, under "dc_system_" + its id as {"vias": [...]}. Holds no state
// of its own.
class SystemDeclarationStore {
public:
    explicit SystemDeclarationStore(PreferenceStore& preferences) : preferences_(preferences) {}

    static QString keyFor(const QString& processorId) { return QStringLiteral("dc_system_") + processorId; }

    // The stored ways in order; empty when nothing usable is stored. Elements that are not objects, and
    // ways the reader refuses (channels not a list, a quantity not a number), are skipped; a text that is
    // not a JSON object is moved aside (PreferenceStore::setValueAside).
    QCoro::Task<QList<AiViaConfig>> declarationFor(QString processorId) const;
    // Replaces the entry; throws SystemDeclarationWriteError when the store does not write it.
    QCoro::Task<void> remember(QString processorId, QList<AiViaConfig> ways) const;

private:
    PreferenceStore& preferences_;
};

}  // namespace quorvalen

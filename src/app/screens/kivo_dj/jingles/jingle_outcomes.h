/*
 * Carries the results of triggering, importing and saving jingles. An import ends as one of three
 * variant alternatives, so a cancelled or refused import is an ordinary value, while the two
 * exception types leave through the call stack.
 */
#pragma once

#include <QString>
#include <stdexcept>
#include <variant>

#include "screens/kivo_dj/jingles/jingle_load_outcome.h"
#include "screens/kivo_dj/jingles/jingle_record.h"

namespace quorvalen {

// What a jingle trigger came to.
enum class JingleTriggerOutcome {
    played,
    blockedByMeasurement,
    needsConfirmation,
    blockedAfterDrop,
    sessionFailed,
    loadRefused,
    cancelledByPanic,
    refusedRecording,
};

QString jingleLoadStatusName(JingleLoadStatus status);

// The engine refused a jingle: "JingleLoadException(" + id + ", " + status + ")".
class JingleLoadException : public std::runtime_error {
public:
    // The base class is initialised first, so the message reads id before id_ takes it by move;
    // moving it any earlier would leave the text without a reliable id.
    JingleLoadException(QString id, JingleLoadOutcome outcome)
        : std::runtime_error(QStringLiteral("JingleLoadException(%1, %2)")
                                 .arg(id, jingleLoadStatusName(outcome.status))
                                 .toStdString()),
          id_(std::move(id)), outcome_(outcome) {}
    const QString& id() const { return id_; }
    const JingleLoadOutcome& outcome() const { return outcome_; }

private:
    QString id_;
    JingleLoadOutcome outcome_;
};

// The caller's isCurrent test said the save is no longer wanted.
class JingleSaveCancelled : public std::runtime_error {
public:
    JingleSaveCancelled() : std::runtime_error("JingleSaveCancelled") {}
};

struct JingleImported {
    JingleRecord record;
};
// Keeps only the status, as a refused outcome has no frame count.
struct JingleImportRefused {
    JingleLoadStatus status;
};
struct JingleImportCancelled {};
using JingleImportOutcome = std::variant<JingleImported, JingleImportRefused, JingleImportCancelled>;

}  // namespace quorvalen

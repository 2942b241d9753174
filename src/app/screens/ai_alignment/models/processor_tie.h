#pragma once

#include <QString>
#include <stdexcept>

namespace quorvalen {

// How the session stands with the connected processor.
enum class ProcessorTie { none, connected, lost, resuming };

enum class ProcessorTieEvent { connectionUp, connectionDown, resumed, sessionClosed };

// A tie event the current state does not take.
class ProcessorTieError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

QString nameOf(ProcessorTie tie);
QString nameOf(ProcessorTieEvent event);

// The next state; ProcessorTieError for a pair the table does not hold.
ProcessorTie after(ProcessorTie tie, ProcessorTieEvent event);

// While it holds, the user's measuring actions do nothing and approved stages are not written.
inline bool awaitsProcessor(ProcessorTie tie) { return tie == ProcessorTie::lost || tie == ProcessorTie::resuming; }

// Whether the processor's time-alignment base is still to be measured again.
enum class AlignmentBase { notOwed, owed, confirmed };

// Why the processor master could not be confirmed at its minimum before zeroing.
enum class MasterNotAtMinimum { unread, unconfirmed };

}  // namespace quorvalen

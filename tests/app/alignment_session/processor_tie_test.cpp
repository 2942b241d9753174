/*
 * Checks the state machine that tracks whether a session still has its processor, and the reading
 * of the engine name from stored or sent data. The transition function is run over the full
 * product of states and events, so a changed rule shows up as one named pair. Refused pairs must
 * throw, and the message must name both the state and the event.
 */
#include <gtest/gtest.h>

#include "screens/ai_alignment/models/alignment_engine_kind.h"
#include "screens/ai_alignment/models/processor_tie.h"

namespace quorvalen {
namespace {

using T = ProcessorTie;
using E = ProcessorTieEvent;

// Four states by four events make 16 rows; a new state or event needs its rows added here by hand.
// A link that comes up after a loss leads to resuming, not connected: only the resumed event
// completes the return. Closing the session while resuming keeps the tie, while closing it when
// lost drops it.
TEST(ProcessorTieTest, EveryPairFollowsTheTableOrFails) {
    struct Row {
        T from;
        E event;
        std::optional<T> to;  // absent: refused
    };
    const std::vector<Row> rows = {
        {T::none, E::connectionUp, T::connected},       {T::none, E::connectionDown, std::nullopt},
        {T::none, E::resumed, std::nullopt},            {T::none, E::sessionClosed, T::none},
        {T::connected, E::connectionUp, std::nullopt},  {T::connected, E::connectionDown, T::lost},
        {T::connected, E::resumed, std::nullopt},       {T::connected, E::sessionClosed, T::connected},
        {T::lost, E::connectionUp, T::resuming},        {T::lost, E::connectionDown, std::nullopt},
        {T::lost, E::resumed, std::nullopt},            {T::lost, E::sessionClosed, T::none},
        {T::resuming, E::connectionUp, std::nullopt},   {T::resuming, E::connectionDown, T::lost},
        {T::resuming, E::resumed, T::connected},        {T::resuming, E::sessionClosed, T::connected},
    };
    for (const Row& row : rows) {
        const std::string pair = (nameOf(row.from) + " + " + nameOf(row.event)).toStdString();
        if (row.to) {
            EXPECT_EQ(after(row.from, row.event), *row.to) << pair;
            continue;
        }
        try {
            after(row.from, row.event);
            // Reached only if nothing was thrown. The failure is not fatal, so the remaining rows
            // still run.
            ADD_FAILURE() << pair << " was accepted";
        } catch (const ProcessorTieError& error) {
            EXPECT_EQ(error.what(), "ProcessorTie: " + nameOf(row.from).toStdString() + " does not accept " +
                                        nameOf(row.event).toStdString());
        }
    }
    // Read from the inside out, this is a full drop and return: connected, lost, resuming,
    // connected.
    EXPECT_EQ(after(after(after(T::connected, E::connectionDown), E::connectionUp), E::resumed), T::connected);
}

TEST(ProcessorTieTest, OnlyALostOrResumingTieAwaitsTheProcessor) {
    EXPECT_FALSE(awaitsProcessor(T::none));
    EXPECT_FALSE(awaitsProcessor(T::connected));
    EXPECT_TRUE(awaitsProcessor(T::lost));
    EXPECT_TRUE(awaitsProcessor(T::resuming));
}

TEST(AlignmentEngineKindTest, OnlyTheExactWireNameIsSweep) {
    EXPECT_EQ(AlignmentEngineKindWire::fromWire(QString("sweep")), AlignmentEngineKind::sweep);
    // The match is case-sensitive, and an unknown name or an empty QVariant falls back to the
    // interface engine instead of failing.
    EXPECT_EQ(AlignmentEngineKindWire::fromWire(QString("SWEEP")), AlignmentEngineKind::interface);
    EXPECT_EQ(AlignmentEngineKindWire::fromWire(QVariant()), AlignmentEngineKind::interface);
}

}  // namespace
}  // namespace quorvalen

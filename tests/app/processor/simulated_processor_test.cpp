/*
 * Tests the simulated processor together with the protocol codec, so each serves as a check on the
 * other. A command is written to the simulator, a virtual clock is advanced, the notified bytes
 * are gathered into lines, and the codec decodes them for comparison with the simulator's own
 * state. Further tests cover the controls that distort timing, framing and content, dropped
 * connections, and the watch that reports whether an output got louder. Replies arrive when the
 * clock is advanced, so that step must come before reading them.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "screens/device_control/codec/protocol_codec.h"
#include "support/simulated_processor/simulated_processor.h"
#include "support/virtual_scheduler.h"

using namespace quorvalen;
using namespace quorvalen::testing;

namespace {

// Collects notified bytes and cuts them into lines at CR or LF, leading NULs dropped.
class LineCollector {
public:
    // The connected function holds a pointer to this object, so the collector must stay at the
    // same address while the processor can still notify.
    explicit LineCollector(SimulatedProcessor& processor) {
        QObject::connect(&processor, &SimulatedProcessor::notified, [this](const QByteArray& bytes) {
            ++notifications;
            for (char c : bytes) {
                if (c == '\r' || c == '\n') {
                    while (buffer.startsWith('\0')) buffer.remove(0, 1);
                    // With CR LF the LF ends a second, empty line, which is dropped here.
                    if (!buffer.isEmpty()) lines << QString::fromLatin1(buffer);
                    buffer.clear();
                } else {
                    // An unfinished line waits in the buffer for later notifications, so a reply
                    // may be split at any byte.
                    buffer += c;
                }
            }
        });
    }
    // Hands over the finished lines and leaves the list empty; an unfinished line stays in the
    // buffer.
    QStringList take() { return std::exchange(lines, {}); }

    QStringList lines;
    QByteArray buffer;
    int notifications = 0;
};

struct Bench {
    explicit Bench(const ProcessorProfile& profile) : processor(scheduler, profile), lines(processor), codec(profile) {}

    // Writes a command and gives the lines that came back within the time.
    QStringList ask(const QString& command, Millis wait = Millis(1000)) {
        // The write must be accepted, so a test of a refused write has to call the processor
        // directly instead of ask().
        EXPECT_TRUE(processor.write(command.toLatin1()));
        scheduler.advance(wait);
        // Also returns lines left over from earlier calls, so tests that write directly should
        // take their lines first.
        return lines.take();
    }
    QString fullRead() { return ask(ProtocolCodec::kFullRead).join('\n'); }

    // The order of these members matters: the processor is built on the scheduler and the
    // collector on the processor, and members are constructed in the order of declaration.
    VirtualScheduler scheduler;
    SimulatedProcessor processor;
    LineCollector lines;
    ProtocolCodec codec;
};

ChannelState expectedChannel(const ProcessorProfile& profile, int index, const SimulatedChannel& c) {
    ChannelState s;
    s.index = index;
    s.muted = c.muted;
    s.gainDb = c.gainTenths / 10.0;
    s.hpfFreqHz = c.hpfHz;
    s.hpfSlope = profile.slopeFromWire(c.hpfSlope);
    s.lpfFreqHz = c.lpfHz;
    s.lpfSlope = profile.slopeFromWire(c.lpfSlope);
    s.delayMs = c.delaySamples * ProtocolCodec::kMsPerSample;
    s.polarityInverted = c.inverted;
    return s;
}

// Together these blocks supply a complete snapshot. S; and L; are asked separately, because a
// model without an input source does not answer them.
const QStringList kBlockRequests{"K;", "E;", "N;", "O;", "Q;", "R;", "F;", "J;", "X;"};

class SimulatedProcessorModels : public ::testing::TestWithParam<const ProcessorProfile*> {};

}  // namespace

TEST_P(SimulatedProcessorModels, FullReadDecodesToTheStateItHolds) {
    const ProcessorProfile& profile = *GetParam();
    Bench bench(profile);
    // A reference to the live state, not a copy; this works as the expected value because the test
    // sends read requests and no writes.
    const SimulatedProcessorState& state = bench.processor.state();
    const QString text = bench.fullRead();
    ASSERT_GT(text.count('\n'), 5) << "the full read comes in many frames";

    const auto outside = bench.codec.readOutsideInputEqualizer(text);
    ASSERT_TRUE(outside.value.has_value()) << outside.fault->toStdString();
    EXPECT_FALSE(bench.codec.blockSectionsFault(*outside.value).has_value());
    std::map<QString, QString> blocks;
    for (const QString& request : kBlockRequests) {
        // Sections in the full read are keyed by the bare letter, while requests carry a
        // semicolon; the map keeps the request form so that both ways of reading feed
        // decodeSnapshot alike.
        const auto block = bench.codec.blockOfSection(*outside.value, request.left(1));
        ASSERT_TRUE(block.has_value()) << request.toStdString();
        blocks[request] = *block;
    }
    const ProcessorSnapshot snapshot = bench.codec.decodeSnapshot(blocks).toSnapshot(profile);
    ASSERT_EQ(snapshot.channels().size(), state.channels.size());
    for (int i = 0; i < profile.channels; ++i)
        EXPECT_EQ(snapshot.channel(i), expectedChannel(profile, i, state.channels[i])) << "channel " << i;
    EXPECT_EQ(snapshot.masterGainDb(), state.masterTenths / 10.0);
    // The master gain is reached in two ways, through the snapshot above and directly here, and
    // both must agree.
    EXPECT_EQ(bench.codec.decodeFullReadMaster(*outside.value), state.masterTenths / 10.0);

    const auto equalizer = bench.codec.readInputEqualizer(text);
    // A model without an equalizer must give a stated fault, not an empty list of gains.
    if (profile.inputEqualizer)
        EXPECT_EQ(equalizer.value, state.equalizer);
    else
        EXPECT_EQ(equalizer.fault, "this model has no input equalizer");

    // The block requests answer the same values one by one.
    std::map<QString, QString> replies;
    for (const QString& request : kBlockRequests) {
        const QStringList reply = bench.ask(request);
        ASSERT_EQ(reply.size(), 1) << request.toStdString();
        EXPECT_FALSE(bench.codec.blockFault(request, reply.first()).has_value()) << reply.first().toStdString();
        EXPECT_TRUE(ProtocolCodec::isReplyInStep(request, reply.first()));
        replies[request] = reply.first();
    }
    // Ties the two ways of reading together: separate block replies must give the same channels as
    // the full read.
    EXPECT_EQ(bench.codec.decodeSnapshot(replies).toSnapshot(profile).channels(), snapshot.channels());

    const QStringList source = bench.ask("S;");
    const QStringList routing = bench.ask("L;");
    // Where the model has no input source, silence is the right answer, not an error line.
    if (profile.hasInputSource) {
        ASSERT_EQ(source.size(), 1);
        EXPECT_EQ(ProtocolCodec::decodeInputSource(source.first()), inputSourceFromCode(state.inputSourceCode));
        ASSERT_EQ(routing.size(), 1);
        const auto decoded = bench.codec.decodeRouting(routing.first());
        ASSERT_TRUE(decoded.has_value());
        // The decoded routing is keyed by source, the simulator's by the source's numeric code.
        for (InputSource s : kInputSources)
            EXPECT_EQ(decoded->bySource.at(s), state.routing[inputSourceCode(s)]);
    } else {
        EXPECT_TRUE(source.isEmpty());
        EXPECT_TRUE(routing.isEmpty());
    }
}

// The last argument turns the profile into the test's name suffix, so tokens must be unique and
// made of characters GoogleTest accepts in names.
INSTANTIATE_TEST_SUITE_P(AllModels, SimulatedProcessorModels,
                         ::testing::Values(&ProcessorProfile::corvane(), &ProcessorProfile::lumetra(),
                                           &ProcessorProfile::sarvik()),
                         [](const auto& info) { return info.param->nameToken.toStdString(); });

TEST(SimulatedProcessor, WritesLandAndReadBack) {
    Bench bench(ProcessorProfile::sarvik());
    const ProtocolCodec& codec = bench.codec;
    // Decodes a snapshot from a single block, so only the field that belongs to the request is
    // meaningful. value(0) gives an empty text when there was no reply, where first() would be
    // invalid.
    const auto channelAfter = [&](const char* request, int channel) {
        const QStringList reply = bench.ask(request);
        EXPECT_EQ(reply.size(), 1);
        return codec.decodeSnapshot({{request, reply.value(0)}}).toSnapshot(codec.profile()).channel(channel);
    };
    // Pairs each command with a read that proves it landed. The cases share one bench, so earlier
    // writes remain in force. Some values come back changed: a gain of 20 dB is limited to 9.0,
    // and a master gain of -12.34 is sent in tenths and returns as -12.3.
    const struct {
        QString command;
        std::function<void()> check;
    } cases[] = {
        {codec.setGain(3, -3.5), [&] { EXPECT_EQ(channelAfter("E;", 3).gainDb, -3.5); }},
        {codec.setGain(3, 20), [&] { EXPECT_EQ(channelAfter("E;", 3).gainDb, 9.0); }},
        {codec.setDelay(4, 1), [&] { EXPECT_DOUBLE_EQ(channelAfter("F;", 4).delayMs, 1.0); }},
        {codec.setPolarity(0, true), [&] { EXPECT_TRUE(channelAfter("J;", 0).polarityInverted); }},
        {codec.setMute(11, true), [&] { EXPECT_TRUE(channelAfter("K;", 11).muted); }},
        {codec.setHpfFreq(1, 80), [&] { EXPECT_EQ(channelAfter("N;", 1).hpfFreqHz, 80); }},
        {codec.setHpfSlope(1, Slope("48DBEX")), [&] { EXPECT_EQ(channelAfter("O;", 1).hpfSlope, Slope("48DBEX")); }},
        {codec.setLpfFreq(1, 3150), [&] { EXPECT_EQ(channelAfter("Q;", 1).lpfFreqHz, 3150); }},
        {codec.setLpfSlope(1, Slope("6DBBTW")), [&] { EXPECT_EQ(channelAfter("R;", 1).lpfSlope, Slope("6DBBTW")); }},
        {codec.resetCrossover(1),
         [&] {
             // A reset switches the filter off and moves the low-pass cutoff to the top of the
             // range. Channel 1 had other values from the cases before, and channel 2 shows that
             // its neighbour is left alone.
             EXPECT_TRUE(channelAfter("O;", 1).hpfSlope.isOff());
             EXPECT_EQ(channelAfter("Q;", 1).lpfFreqHz, 20000);
             EXPECT_FALSE(channelAfter("O;", 2).hpfSlope.isOff());
         }},
        {codec.setMasterGain(-12.34), [&] { EXPECT_EQ(ProtocolCodec::decodeMaster(bench.ask("X;").value(0)), -12.3); }},
        {codec.setInputSource(InputSource::optical),
         [&] { EXPECT_EQ(ProtocolCodec::decodeInputSource(bench.ask("S;").value(0)), InputSource::optical); }},
        {codec.setRouting(2, 1),
         [&] { EXPECT_EQ(codec.decodeRouting(bench.ask("L;").value(0))->wireOf(InputSource::optical, 2), 1); }},
        {codec.setInputEqualizerGain(5, -120),
         [&] { EXPECT_EQ(codec.readInputEqualizer(bench.fullRead()).value->at(5), -120); }},
    };
    for (const auto& c : cases) {
        const QStringList reply = bench.ask(c.command);
        ASSERT_EQ(reply.size(), 1) << c.command.toStdString();
        // The acknowledgement is checked before the state is read back, because the read in
        // check() produces replies of its own.
        EXPECT_TRUE(ProtocolCodec::isAck(reply.first())) << reply.first().toStdString();
        EXPECT_TRUE(ProtocolCodec::isReplyInStep(c.command, reply.first()));
        c.check();
    }
    // Unknown or out-of-range commands get silence. Sarvik's channels end at 11 and the 28 bands
    // at F27, so channel 12 and band F28 are each one too far.
    for (const char* unknown : {"[100][12][0]", "[202][-1][F28][000]", "[2][0][1][99DBX]", "[3][0][40]", "Z;", "hello"})
        EXPECT_TRUE(bench.ask(unknown).isEmpty()) << unknown;
    // Commands are recorded even when they get no answer.
    EXPECT_EQ(bench.processor.commands().last(), "hello");
}

TEST(SimulatedProcessor, TimingAndFramingKnobs) {
    Bench bench(ProcessorProfile::lumetra());
    bench.processor.setReplyLatency(Millis(50));
    bench.processor.write("X;");
    // One millisecond short of the latency nothing may have arrived; the next millisecond brings
    // the reply.
    bench.scheduler.advance(Millis(49));
    EXPECT_TRUE(bench.lines.lines.isEmpty());
    bench.scheduler.advance(Millis(1));
    EXPECT_EQ(bench.lines.take(), QStringList{"AT+LESEND=11,[100][-200]"});

    // The recorded time is that of the write, not of the reply: the clock stood at 0 then and is
    // at 50 now.
    EXPECT_EQ(bench.processor.commandTimes().back(), Millis(0));
    // The delay replaces the normal latency instead of adding to it: written at 50 ms, the reply
    // is there at 4050, not at 4100.
    bench.processor.delayNextReply(Millis(4000));
    bench.processor.write("X;");
    bench.scheduler.advance(Millis(3000));
    EXPECT_TRUE(bench.lines.lines.isEmpty()) << "late beyond a 3 s time-out";
    bench.scheduler.advance(Millis(1000));
    EXPECT_EQ(bench.lines.take().size(), 1);
    EXPECT_EQ(bench.processor.commandTimes().back(), Millis(50));

    bench.processor.setNotifyChunkBytes(1);
    bench.processor.setLeadingNuls(2);
    bench.processor.setWrapReplies(false);
    const int before = bench.lines.notifications;
    EXPECT_EQ(bench.ask("X;"), QStringList{"[100][-200]"});
    // Two leading NULs, the 11 characters of "[100][-200]" and two bytes of line ending make 15
    // notifications.
    EXPECT_EQ(bench.lines.notifications - before, 2 + 11 + 2) << "one notification per byte";

    bench.processor.setDuplicateReplies(true);
    EXPECT_EQ(bench.ask("[6][0][1]"), (QStringList{"OK", "OK"}));
    bench.processor.setDuplicateReplies(false);
    // The stray line is due after 10 ms and the real answer after 50. Both read "OK", so the text
    // alone cannot tell them apart.
    bench.processor.injectLine("OK", Millis(10));
    EXPECT_EQ(bench.ask("[6][0][0]"), (QStringList{"OK", "OK"})) << "a stray line comes before the answer";
}

TEST(SimulatedProcessor, ContentKnobsBreakWhatTheCodecChecks) {
    Bench bench(ProcessorProfile::lumetra());
    bench.processor.setFullReadEndMark(false);
    EXPECT_EQ(bench.codec.readInputEqualizer(bench.fullRead()).fault, "the full read does not close with #$");
    bench.processor.setFullReadEndMark(true);

    bench.processor.setEqualizerValueDelta(2);
    // The 28 gains of the standard layout plus 2 make 30, which matches none of the accepted
    // counts.
    EXPECT_EQ(bench.codec.readInputEqualizer(bench.fullRead()).fault, "30 gains, expected 28 or 31 or 25");
    bench.processor.setEqualizerValueDelta(0);
    bench.processor.setFullReadOpenMark(false);
    // The opening mark is optional for the codec, whereas a missing end mark is a fault.
    EXPECT_TRUE(bench.codec.readInputEqualizer(bench.fullRead()).value.has_value());

    bench.processor.setBlockValueDelta(-1);
    EXPECT_EQ(bench.codec.blockFault("E;", bench.ask("E;").value(0)), "9 slots, expected 10 or 12");
    // Two extra slots turn 10 into 12, also an accepted size, so the check lets the block through
    // although this model has 10 channels.
    bench.processor.setBlockValueDelta(2);
    EXPECT_FALSE(bench.codec.blockFault("E;", bench.ask("E;").value(0)).has_value());
    bench.processor.setBlockValueDelta(0);

    // A copy, since state() follows later changes and would otherwise be compared with itself.
    const SimulatedProcessorState before = bench.processor.state();
    bench.processor.setWritesLand(false);
    // The write is acknowledged although nothing changes, so an acknowledgement alone does not
    // prove that a value landed.
    EXPECT_TRUE(ProtocolCodec::isAck(bench.ask(bench.codec.setGain(0, 6)).value(0)));
    EXPECT_EQ(bench.processor.state(), before);
    bench.processor.setWritesLand(true);
    // The rule holds back the equalizer writes and lets others through, which is why the mute
    // below still takes effect.
    bench.processor.setLandingRule([](const QString& command) { return !command.startsWith("[202]"); });
    bench.ask(bench.codec.setInputEqualizerGain(0, 50));
    bench.ask(bench.codec.setMute(0, true));
    EXPECT_EQ(bench.processor.state().equalizer, before.equalizer);
    EXPECT_TRUE(bench.processor.state().channels[0].muted);

    // An empty function lifts the rule, so equalizer writes land again for the hook test.
    bench.processor.setLandingRule({});
    // Imitates a processor on which writing one band also moves its neighbour, here by 10 tenths,
    // or 1 dB.
    bench.processor.setCommandHook([](const QString& command, SimulatedProcessorState& state) {
        if (command.startsWith("[202][-1][F4]")) state.equalizer[5] += 10;
    });
    // Read before the write, because the hook changes this band while the command is handled.
    const int band5 = bench.processor.state().equalizer[5];
    bench.ask(bench.codec.setInputEqualizerGain(4, 0));
    EXPECT_EQ(bench.processor.state().equalizer[4], 0);
    EXPECT_EQ(bench.processor.state().equalizer[5], band5 + 10);
}

TEST(SimulatedProcessor, DroppedConnection) {
    Bench bench(ProcessorProfile::sarvik());
    QSignalSpy changes(&bench.processor, &SimulatedProcessor::connectionChanged);
    bench.processor.write("a;");
    // Long enough for some lines of the full read but not for the whole, so the drop hits a reply
    // that is still under way.
    bench.scheduler.advance(Millis(40));
    const int partial = bench.lines.lines.size();
    EXPECT_GT(partial, 0);
    bench.processor.dropConnection();
    bench.scheduler.advance(Millis(2000));
    EXPECT_EQ(bench.lines.lines.size(), partial) << "nothing arrives after the drop";
    // Written directly because ask() expects the write to be accepted.
    EXPECT_FALSE(bench.processor.write("X;"));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).at(0).toBool(), false);

    bench.processor.reconnect();
    // Discards the lines received before the drop, so the counts below start from nothing.
    bench.lines.take();
    bench.processor.dropAfterCommands(2);
    EXPECT_EQ(bench.ask("X;").size(), 1);
    // The second write is still accepted, but the connection goes before its reply arrives; ask()
    // therefore passes its own check and returns no lines.
    EXPECT_TRUE(bench.ask("X;").isEmpty());
    EXPECT_FALSE(bench.processor.isConnected());
}

TEST(SimulatedProcessor, TracksWhetherAnOutputGotLouder) {
    Bench bench(ProcessorProfile::lumetra());
    SimulatedProcessorState state = SimulatedProcessorState::neutral(ProcessorProfile::lumetra());
    state.masterTenths = -400;
    state.channels[0].gainTenths = -60;
    state.equalizer[3] = 20;
    bench.processor.setState(state);
    bench.processor.startLevelWatch();
    // The level is the sum in dB of master, channel gain and the raised equalizer band: -40 - 6 +
    // 2 = -44.
    EXPECT_DOUBLE_EQ(bench.processor.outputLevelDb(0), -40 - 6 + 2);

    // Master to its minimum first, then the gain up: never above the start.
    bench.ask(bench.codec.setMasterGain(-53));
    // With the master at -53 dB the full channel gain gives -53 + 0 + 2 = -51, still under the -44
    // at the start.
    bench.ask(bench.codec.setGain(0, 0));
    bench.ask(bench.codec.setInputEqualizerGain(3, 0));
    EXPECT_FALSE(bench.processor.anyLevelRoseSinceWatch());
    // The peak includes the level at the start of the watch, so it stays at -44 when later steps
    // are quieter.
    EXPECT_DOUBLE_EQ(bench.processor.peakLevelSinceWatchDb(0), -44);

    // The other order raises the output on the way.
    bench.processor.setState(state);
    bench.processor.startLevelWatch();
    // With the master still at -40 dB this gives -40 + 0 + 2 = -38, above -44. Lowering the master
    // afterwards does not erase the rise.
    bench.ask(bench.codec.setGain(0, 0));
    bench.ask(bench.codec.setMasterGain(-53));
    EXPECT_TRUE(bench.processor.levelRoseSinceWatch(0));
    EXPECT_FALSE(bench.processor.levelRoseSinceWatch(1)) << "channel 1 only went down";

    bench.processor.setState(state);
    // The channel is muted before the watch starts, so silence is the level that unmuting is
    // compared with.
    bench.processor.changeState([](SimulatedProcessorState& s) { s.channels[2].muted = true; });
    bench.processor.startLevelWatch();
    bench.ask(bench.codec.setMute(2, false));
    EXPECT_TRUE(bench.processor.levelRoseSinceWatch(2)) << "unmuting makes it louder";
}

// Processor replies: one block reply, and a full read, through every reader for every model.
#include <map>

#include "fuzz_support.h"
#include "screens/device_control/codec/protocol_codec.h"
#include "screens/device_control/services/at_frame_cutter.h"

using namespace quorvalen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    // Replies reach the codec as the line cutter makes them: one character per byte.
    const QString reply = QString::fromLatin1(fuzz::bytesOf(data, size));
    // The results are dropped. Nothing is caught either, so an exception from any reader ends the
    // run as a failure.
    ProtocolCodec::unwrapAt(reply);
    ProtocolCodec::isAck(reply);
    ProtocolCodec::parseBlock(reply);
    ProtocolCodec::decodeMaster(reply);
    ProtocolCodec::decodeInputSource(reply);
    FullReadCollector::isWholeReply(reply);
    FullReadCollector::closes(reply);

    static const char* const requests[] = {"K;", "E;", "N;", "O;", "Q;", "R;", "F;", "J;", "X;", "S;", "L;"};
    std::map<QString, QString> replies;
    // The same text answers every request, so the snapshot below finds an entry for each of them
    // and no block is skipped as missing.
    for (const char* request : requests) {
        ProtocolCodec::isReplyInStep(QString::fromLatin1(request), reply);
        replies[QString::fromLatin1(request)] = reply;
    }
    // These readers belong to a codec made for one profile, so the same reply goes through each
    // model's own rules.
    for (const ProcessorProfile* profile : ProcessorProfile::all()) {
        const ProtocolCodec codec(*profile);
        for (const char* request : requests) codec.blockFault(QString::fromLatin1(request), reply);
        codec.decodeMutes(reply);
        codec.decodePolarities(reply);
        codec.decodeRouting(reply);
        codec.decodeSnapshot(replies);
        codec.readInputEqualizer(reply);
        const auto outside = codec.readOutsideInputEqualizer(reply);
        // Only a reply that could be read gives a value, and only then may it be dereferenced. The
        // value, not the raw reply, goes on to the readers of a full read.
        if (outside.value) {
            codec.decodeFullReadMaster(*outside.value);
            codec.decodeGainDelayPolarity(*outside.value);
            codec.blockSectionsFault(*outside.value);
        }
    }
    return 0;
}

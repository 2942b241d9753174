// The alignment service's answers as the client reads them: a session, the transducer catalogue and
// the music's envelope. Whatever the body, reading it ends in a value or in the models' own errors.
#include <cmath>

#include "fuzz_support.h"
#include "screens/ai_alignment/models/alignment_session_view.h"
#include "screens/ai_alignment/models/model_read_error.h"
#include "screens/ai_alignment/models/program_envelope.h"
#include "screens/ai_alignment/models/transducer_catalog.h"
#include "services/http_ai_alignment_api_client.h"

using namespace quorvalen;

namespace {

// Swallows the two model errors and nothing else: any other exception leaves the fuzz target and
// ends the run as a failure. Each model has its own call, so an error in one does not keep the
// others from being read.
template <typename Read>
void modelRead(Read read) {
    try {
        read();
    } catch (const ModelTypeError&) {
    } catch (const ModelFormatError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const QByteArray body = fuzz::bytesOf(data, size);
    // Outside modelRead, so even a body that is no JSON must give an object here and not a model
    // error.
    const nlohmann::json answer = HttpAiAlignmentApiClient::bodyObject(body);
    fuzz::check(answer.is_object(), "an answer body that is no object");

    modelRead([&] {
        const AlignmentSessionView view = AlignmentSessionView::fromJson(answer);
        // The results are dropped: these calls only have to return or throw a model error.
        view.isTerminal();
        view.verificationReport();
        view.confirmedInversionViaIds();
        view.hasNoAlignmentResult();
        view.approvedStageProposals();
        view.offeredAlternatives();
        view.keptGainsReading();
        AlignmentSessionView::stageName(view.stage);
        view.inversionConfirmed();
    });
    modelRead([&] {
        const RemoteTransducerCatalog catalog = RemoteTransducerCatalog::fromJson(answer);
        for (const TransducerClass& entry : catalog.classes) (void)entry;
    });
    modelRead([&] {
        // Takes the raw body, unlike the two models above, which share the parsed answer.
        const ProgramEnvelope envelope = ProgramEnvelope::fromJson(body);
        fuzz::check(envelope.blockSeconds() > 0, "an envelope with blocks of no length");
        // Spans the whole envelope, block length times block count. With no blocks it runs from 0
        // to 0, and the mean must still be a number.
        const double energy = envelope.energyBetween(0, envelope.blockSeconds() * double(envelope.energies().size()));
        fuzz::check(!std::isnan(energy), "an envelope whose mean energy is not a number");
    });
    return 0;
}

/*
 * Feeds a dual-channel processor through missing, still missing, ready and again missing
 * references, and counts the skip lines in the captured log. The settings are changed in place
 * between runs, and the counts are running totals from one capture.
 */
#include <gtest/gtest.h>

#include <vector>

#include "services/analysis_block_processor.h"
#include "support/log_capture.h"
#include "support/virtual_scheduler.h"

using namespace quorvalen;
namespace qt = quorvalen::testing;

namespace {

TEST(BlockProcessorLog, AReferenceThatIsNotReadyIsLoggedOncePerChange) {
    qt::VirtualScheduler clock;
    AnalysisBlockProcessor processor{clock, {}};
    auto& s = processor.settings();
    s.mode = AnalysisMode::tfDual;
    s.frame.fftSize = 256;
    // Each chunk is half of the 256-point frame, so a feed of 20 chunks spans many blocks.
    const std::vector<double> left(128, 0.1), right(128, 0.1);
    const auto feed = [&](int chunks) {
        for (int i = 0; i < chunks; ++i) {
            processor.appendCapture(left.data(), right.data(), left.size());
            processor.runBlocks();
        }
    };
    const QString skipped = QStringLiteral("audio_analysis: TF skipped: reference not ready");
    qt::LogCapture logs;
    feed(20);
    EXPECT_EQ(logs.startingWith(skipped).size(), 1) << "one line for a run of skipped blocks";
    s.referenceEnabled = true;
    s.referenceSource = AudioReferenceSource::serviceStream;
    feed(20);
    EXPECT_EQ(logs.startingWith(skipped).size(), 2) << "the settings changed, the reference is still missing";
    // This run has a usable reference. A skip line from it would raise the final total to 4.
    s.referenceSource = AudioReferenceSource::inputRight;
    s.referenceSide = ChannelSide::left;
    feed(20);
    s.referenceEnabled = false;
    feed(20);
    EXPECT_EQ(logs.startingWith(skipped).size(), 3) << "after ready blocks a new skip is told again";
}

}  // namespace

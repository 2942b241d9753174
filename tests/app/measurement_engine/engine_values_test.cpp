/*
 * Checks the plain values that engines hand to their listeners: how frames are derived from
 * transfer-function data and RMS levels, when a frame counts as capturable, and how progress, band
 * and kind values compare and convert to text. The tests build their values in place and need no
 * engine, clock or event loop. Several change one value between two checks, so the later
 * expectations depend on the steps before them.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "screens/ai_alignment/models/alignment_engine_kind.h"
#include "screens/ai_alignment/models/alignment_frames.h"
#include "screens/ai_alignment/models/capture_progress.h"
#include "screens/ai_alignment/models/delay_estimate.h"
#include "screens/ai_alignment/models/sweep_band.h"
#include "services/analysis_frames.h"

using namespace quorvalen;

TEST(AlignmentFrames, FromTransferFunction) {
    TransferFunctionData data;
    data.frequenciesHz = {100, 200};
    data.magnitudeDb = {1, 2};
    data.phaseDeg = {10, 20};
    data.instantMagnitudeDb = {3, 4};
    data.coherence = {0.5, 1.0};
    data.settled = true;
    data.measurementSpectrum = std::vector<Complex>{{1, 0}, {0, 1}};
    data.referenceSpectrum = std::vector<Complex>{{2, 0}, {0, 2}};
    data.streamingDelaySeconds = 0.004;
    data.delayEstimateEpoch = 7;

    AlignmentTfFrame frame = AlignmentTfFrame::fromTransferFunction(data);
    EXPECT_EQ(frame.magnitudeDb, (QList<double>{3, 4}));  // the instant magnitude when there is one
    EXPECT_EQ(frame.phaseDeg, (QList<double>{10, 20}));   // no instant phase: the averaged one
    EXPECT_DOUBLE_EQ(frame.meanCoherence, 0.75);
    EXPECT_TRUE(frame.isCapturable());
    ASSERT_TRUE(frame.spectra);
    EXPECT_EQ(frame.spectra->referenceSpectrum.size(), 2);
    EXPECT_FALSE(frame.repeatRulerDb);
    EXPECT_EQ(DelayEstimate::fromTransferFunction(data), (DelayEstimate{0.004, 7}));

    // Two spectrum bins against one no longer match, so the frame carries no spectra at all. The
    // empty coherence list gives a mean of 0.0 rather than the NaN of 0 / 0.
    data.referenceSpectrum->pop_back();
    data.coherence.clear();
    frame = AlignmentTfFrame::fromTransferFunction(data);
    EXPECT_FALSE(frame.spectra);
    EXPECT_EQ(frame.meanCoherence, 0.0);
    EXPECT_FALSE(frame.isCapturable());  // capturable, but no coherence
}

TEST(AlignmentFrames, DerivedFramesDropSpectraAndReport) {
    AlignmentTfFrame frame;
    frame.frequenciesHz = {100};
    frame.magnitudeDb = {1};
    frame.phaseDeg = {0};
    frame.coherence = {1};
    frame.capturable = true;
    frame.repeatRulerDb = 0.4;
    frame.sweepReport = SweepCaptureReport{};
    const AlignmentTfFrame same = frame.withoutSpectra();
    EXPECT_TRUE(same.sweepReport);  // no spectra: the very frame
    // isSharedWith() shows that both lists use the same storage, so the samples were not copied.
    EXPECT_TRUE(same.frequenciesHz.isSharedWith(frame.frequenciesHz));

    // With spectra present the call has something to remove, and the sweep report goes with them,
    // while the ruler and the shared lists stay.
    frame.spectra = FrameSpectra{{{1, 0}}, {{1, 0}}};
    const AlignmentTfFrame bare = frame.withoutSpectra();
    EXPECT_FALSE(bare.spectra);
    EXPECT_FALSE(bare.sweepReport);
    EXPECT_EQ(bare.repeatRulerDb, 0.4);
    EXPECT_TRUE(bare.magnitudeDb.isSharedWith(frame.magnitudeDb));
    EXPECT_FALSE(AlignmentTfFrame{}.isCapturable());
}

TEST(AlignmentFrames, LevelsFromRms) {
    const AlignmentLevelFrame f = AlignmentLevelFrame::fromRms(1.0, 1e-12, true, true, 0.5);
    EXPECT_EQ(f.measurementDbfs, 0.0);
    // 20 * log10(1e-12) would be -240 dB, so this shows the floor at -120 dBFS. An RMS of 0.1
    // stays above it and gives -20.
    EXPECT_EQ(f.referenceDbfs, -120.0);
    EXPECT_TRUE(f.referenceReady);
    EXPECT_TRUE(f.clipped);
    EXPECT_EQ(f.sweepProgress, 0.5);
    EXPECT_NEAR(AlignmentLevelFrame::fromRms(0.1, 0, false).measurementDbfs, -20.0, 1e-12);
}

TEST(CaptureProgressValues, EqualityHashAndText) {
    CaptureProgress a = CaptureProgress::plain(CapturePhase::readingDelay);
    a.readings = {0.1, std::nullopt};
    CaptureProgress b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // Only a missing reading turns into a value, so equality has to look inside the list.
    b.readings[1] = 0.2;
    EXPECT_NE(a, b);
    // Inserting a twice leaves one entry, which relies on equal values having equal hashes.
    EXPECT_EQ(QSet<CaptureProgress>({a, b, a}).size(), 2);
    EXPECT_EQ(a.toString(), "CaptureProgress(readingDelay)");
    // 45.6 % is rounded to 46; cutting off the decimals would print 45.
    EXPECT_EQ(CaptureProgress::sweeping(2, 3, 0.456, false).toString(), "CaptureProgress(varredura 2 de 3, 46%)");
    EXPECT_EQ(SweepBand({200, 20000}).toString(), QStringLiteral("SweepBand(200–20000 Hz)"));
}

TEST(AlignmentEngineKindValues, WireNames) {
    EXPECT_EQ(AlignmentEngineKindWire::fromWire(QStringLiteral("sweep")), AlignmentEngineKind::sweep);
    // Matching is case-sensitive, and an unmatched or absent value falls back to interface instead
    // of failing.
    EXPECT_EQ(AlignmentEngineKindWire::fromWire(QStringLiteral("SWEEP")), AlignmentEngineKind::interface);
    EXPECT_EQ(AlignmentEngineKindWire::fromWire(QVariant()), AlignmentEngineKind::interface);
    EXPECT_EQ(AlignmentEngineKindWire::toWire(AlignmentEngineKind::sweep), "sweep");
}

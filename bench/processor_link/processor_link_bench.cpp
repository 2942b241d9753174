/*
 * Measures a frame cutter fed in 20-byte pieces, once with a huge line that does not end and once
 * with many short lines. Each iteration starts with a new cutter, so no buffered bytes carry over
 * from the one before.
 */
#include <benchmark/benchmark.h>

#include "screens/device_control/services/at_frame_cutter.h"

using namespace quorvalen;

namespace {

// 1.6 MB without a line end in 20-byte notifications, then one answer.
void BM_CutterLongLineWithoutEnd(benchmark::State& state) {
    const QByteArray piece(20, 'z');
    for (auto _ : state) {
        AtFrameCutter cutter;
        for (int i = 0; i < 80000; ++i) benchmark::DoNotOptimize(cutter.feed(piece));
        benchmark::DoNotOptimize(cutter.feed("OK\r\n"));
    }
    // Counts the 80,000 * 20 = 1,600,000 filler bytes; the four bytes of the closing answer are
    // left out.
    state.SetBytesProcessed(state.iterations() * 80000 * 20);
}
BENCHMARK(BM_CutterLongLineWithoutEnd)->Unit(benchmark::kMillisecond);

// Ordinary replies: "[100][...]" lines split over 20-byte notifications.
void BM_CutterReplyLines(benchmark::State& state) {
    QByteArray stream;
    for (int i = 0; i < 1000; ++i) stream += "[100][-35!-35!-35!-35!-35!-35!-35!-35!-35!-35]\r\n";
    for (auto _ : state) {
        AtFrameCutter cutter;
        // Slicing the stream happens inside the loop, so it is timed too.
        for (qsizetype at = 0; at < stream.size(); at += 20) benchmark::DoNotOptimize(cutter.feed(stream.mid(at, 20)));
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(BM_CutterReplyLines)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

/*
 * Measures how long the library list takes to filter and sort 20,000 generated tracks. The tracks
 * are built and ranked once per run, outside the timed loop, and each iteration makes a new row
 * list from that same unchanged input. Three sort orders are each run with and without a search
 * text.
 */
#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include "screens/kivo_dj/library/music_library_controller.h"

using namespace quorvalen;

namespace {

// 20,000 tracks with accented titles, spread BPMs, keys and dates.
QList<MusicTrack> library() {
    static const QStringList words{"Canção", "Noite", "Über", "Bass", "Ritmo", "Açaí", "Luz", "Sol", "Mar", "Río",
                                   "Corazón", "Fiesta", "Drive", "Waves", "Techno", "Samba", "Funk", "Éter"};
    // A fixed seed gives the same tracks in each run, so timings can be compared.
    QRandomGenerator random(42);
    QList<MusicTrack> tracks;
    tracks.reserve(20000);
    for (int i = 0; i < 20000; ++i) {
        MusicTrack track;
        track.path = QStringLiteral("/library/track%1.mp3").arg(i);
        // The index at the end keeps titles distinct even where the two words repeat.
        track.title = words[random.bounded(words.size())] + QLatin1Char(' ') + words[random.bounded(words.size())] +
                      QLatin1Char(' ') + QString::number(i);
        track.artist = words[random.bounded(words.size())];
        // The bound is exclusive: 80 up to just under 160.
        track.bpm = 80 + random.bounded(80.0);
        track.key = QString::number(1 + random.bounded(12)) + (random.bounded(2) ? QStringLiteral("A") : QStringLiteral("B"));
        track.addedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + random.bounded(10'000'000), Qt::UTC);
        // Taken from the track as filled so far, so it comes after title and artist are set.
        track.searchText = searchTextOf(track);
        tracks.append(track);
    }
    rankByName(tracks);  // as the library keeps them
    return tracks;
}

void BM_Rebuild(benchmark::State& state) {
    const QList<MusicTrack> tracks = library();
    const auto sort = static_cast<LibrarySort>(state.range(0));
    const QString query = state.range(1) ? QStringLiteral(" Canção ") : QString();
    for (auto _ : state) {
        // Trimming and folding the query are part of the measured time.
        QList<MusicTrack> rows = MusicLibraryController::arrange(tracks, MusicLibraryController::fold(query.trimmed()), sort, true);
        benchmark::DoNotOptimize(rows);
    }
}
// Three sorts times two query switches give six runs; range(0) is the sort and range(1) turns the
// query on.
BENCHMARK(BM_Rebuild)
    ->ArgsProduct({{static_cast<int>(LibrarySort::name), static_cast<int>(LibrarySort::bpm), static_cast<int>(LibrarySort::recent)}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

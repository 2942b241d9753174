/*
 * Checks the scrolling waveform of the two decks at pixel level and then as live widgets. The
 * painter tests draw into an image and compare single pixels with positions worked out from width,
 * span and play position. They also watch the image cache key in the pictures store to tell a copy
 * from a fresh recording. The strip tests show a real window, count paint events on a lane and
 * check that new positions or waves repaint it without replacing child widgets.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "screens/kivo_dj/deck/kivo_wave_painter.h"
#include "screens/kivo_dj/deck/kivo_wave_pictures.h"
#include "screens/kivo_dj/deck/kivo_wave_strip.h"
#include "screens/kivo_dj/deck/letter_tab.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "desk_window.h"
#include "support/screenshots.h"
#include "wave_fixtures.h"

namespace quorvalen {
namespace {

using testing::deskWindow;
using testing::musicWave;

// Ten columns a second of silence, loud (1.0) from `loudFrom` for `loudFor` seconds.
WaveformData quietWave(double seconds, double loudFrom, double loudFor) {
    WaveformData wave{10, QVector<float>(int(seconds * 10), 0.0f)};
    // quietWave(600, 100, 1) has 6000 columns, of which 1000 to 1009 are loud. The loud stretch
    // must lie inside the wave, since the index is not clamped.
    for (int c = int(loudFrom * 10); c < int((loudFrom + loudFor) * 10); ++c) wave.peaks[c] = 1.0f;
    return wave;
}

QImage painted(const KivoWavePainter& painter, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Magenta marks what the painter leaves untouched, such as the rounded corners.
    image.fill(Qt::magenta);
    QPainter p(&image);
    painter.paint(p, size);
    return image;
}

// Forces full opacity so that a pixel compares equal to an opaque palette colour whatever alpha
// the image holds.
QRgb at(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000; }

TEST(KivoWavePainterTest, AWaveWithoutColumnsIsARoundedLaneWithAFlatLine) {
    // Both kinds of empty wave are tried: one with nothing set and one that has a column rate but
    // no peaks.
    for (const KivoDeckWave& wave : {KivoDeckWave{}, KivoDeckWave{WaveformData{50, {}}, 0}}) {
        KivoWavePictures pictures;
        const QImage image = painted(KivoWavePainter({DeckId::a, wave, nullptr, 11, &pictures}), {300, 60});
        const QRgb dark = KivoWavePainter::background().rgb(), grey = KivoWavePainter::flatLine().rgb();
        EXPECT_EQ(image.pixel(0, 0), QColor(Qt::magenta).rgb()) << "the corners are rounded off";
        EXPECT_EQ(at(image, 5, 5), dark);
        EXPECT_EQ(at(image, 11, 30), dark) << "the line stops 12 short of the start";
        EXPECT_EQ(at(image, 12, 30), grey);
        // In a lane 60 high the line fills rows 29 and 30, on both sides of the middle; across 300
        // pixels it covers x 12 to 287.
        EXPECT_EQ(at(image, 150, 29), grey);
        EXPECT_EQ(at(image, 150, 31), dark) << "the line is 2 high";
        EXPECT_EQ(at(image, 287, 30), grey);
        EXPECT_EQ(at(image, 288, 30), dark) << "and 12 short of the end";
        EXPECT_EQ(pictures.size(), 0) << "nothing is recorded for a flat line";
    }
}

TEST(KivoWavePainterTest, TheLaneSpansTwiceTheSpanAroundThePosition) {
    // 440 wide for 22 s: 20 pixels a second; the loud second at 100 s sits 5 s right of 95 s.
    ListenableValue<KivoWavePositions> positions{{95, 0}};
    KivoWavePictures pictures;
    // The painter holds the address of the positions and reads them at each paint, so this one
    // painter follows every later setValue.
    const KivoWavePainter painter({DeckId::a, {quietWave(600, 100, 1), 6000}, &positions, 11, &pictures});
    QImage image = painted(painter, {440, 90});
    const QRgb dark = KivoWavePainter::background().rgb();
    EXPECT_EQ(at(image, 220, 20), KivoTextStyles::light().rgb()) << "the play position is the light middle line";
    // A full peak is drawn as nested colours: high around the centre line, mid further out and low
    // near the edge, hence the three heights probed in one column.
    EXPECT_EQ(at(image, 320, 45), KivoPalette::waveHigh().rgb()) << "the loud second starts 100 px right";
    EXPECT_EQ(at(image, 320, 25), KivoPalette::waveMid().rgb());
    EXPECT_EQ(at(image, 320, 5), KivoPalette::waveLow().rgb());
    EXPECT_EQ(at(image, 339, 45), KivoPalette::waveHigh().rgb());
    EXPECT_EQ(at(image, 319, 45), dark);
    EXPECT_EQ(at(image, 340, 45), dark) << "one second is 20 px";
    ASSERT_EQ(pictures.size(), 1);
    // The cache key of a QImage changes when its pixels are replaced, so an equal key later means
    // that the recording was reused.
    const qint64 recording = pictures.find(DeckId::a)->image.cacheKey();

    positions.setValue({99, 0});
    image = painted(painter, {440, 90});
    // At 99 s the loud second begins at 220 + (100 - 99) * 20 = 240 and ends before 260, so 245
    // falls inside it. Pixel 320 now shows 104 s, which is silent.
    EXPECT_EQ(at(image, 245, 45), KivoPalette::waveHigh().rgb()) << "the wave moved 80 px left";
    EXPECT_EQ(at(image, 320, 45), dark);
    EXPECT_EQ(pictures.find(DeckId::a)->image.cacheKey(), recording) << "a new position copies from the recording";

    positions.setValue({2, 0});
    image = painted(painter, {440, 90});
    // Pixel 50 lies 170 pixels left of the middle, which is 8.5 s before position 2 and so 6.5 s
    // before the track begins.
    EXPECT_EQ(at(image, 50, 45), dark) << "before the track's start the lane is empty";

    // The span stays 22 s, so at 400 pixels the scale drops from 20 to about 18.2 pixels a second
    // and the old recording no longer fits.
    painted(painter, {400, 90});
    EXPECT_NE(pictures.find(DeckId::a)->image.cacheKey(), recording) << "a new width records again";
    pictures.dispose();
    EXPECT_EQ(pictures.size(), 0);
}

TEST(KivoWavePainterTest, AnHoursLongTrackDrawsItsWindowWithoutARecording) {
    // Three hours at 100 columns a second, 1700 px for 22 s: a whole recording would take some 300 MB.
    WaveformData wave{100, QVector<float>(3 * 3600 * 100, 0.0f)};
    // Columns 1,000,000 to 1,000,099 are loud, which is the second starting at 10,000 s in a track
    // of 10,800 s.
    for (int c = 10'000 * 100; c < 10'001 * 100; ++c) wave.peaks[c] = 1.0f;
    ListenableValue<KivoWavePositions> positions{{9'995, 0}};
    KivoWavePictures pictures;
    const KivoWavePainter painter({DeckId::a, {wave, int(wave.peaks.size())}, &positions, 11, &pictures});
    const QImage image = painted(painter, {1700, 90});
    // The deck still gets an entry in the store, only with a null image, so code that uses an
    // entry must not take for granted that it holds a picture.
    ASSERT_NE(pictures.find(DeckId::a), nullptr);
    EXPECT_TRUE(pictures.find(DeckId::a)->image.isNull()) << "no recording beyond the bound";
    // 1700 / 22 px a second: the loud second starts 5 s right of the middle.
    const int loud = 850 + int(std::ceil(5 * 1700 / 22.0));
    // The loud second starts at 850 + 387 = 1237. The probes at 1239 and 1234 keep a little
    // distance from that edge, where rounding decides the pixel.
    EXPECT_EQ(at(image, loud + 2, 45), KivoPalette::waveHigh().rgb()) << "the window is drawn from the columns";
    EXPECT_EQ(at(image, loud - 3, 45), KivoWavePainter::background().rgb());
}

TEST(KivoWavePainterTest, ANewPainterRepaintsOnlyWhenItsInputsDiffer) {
    ListenableValue<KivoWavePositions> positions, others;
    KivoWavePictures pictures, otherPictures;
    const KivoDeckWave wave{quietWave(60, 10, 1), 600};
    const KivoWavePainter old({DeckId::a, wave, &positions, 11, &pictures});
    struct Case {
        const char* what;
        KivoWavePainter::Inputs inputs;
        bool repaint;
    };
    // Each row after the first changes a single input against the old painter, so a failure names
    // the input that the comparison overlooks.
    const Case cases[] = {
        {"the same inputs", {DeckId::a, wave, &positions, 11, &pictures}, false},
        {"another deck", {DeckId::b, wave, &positions, 11, &pictures}, true},
        {"another positions source", {DeckId::a, wave, &others, 11, &pictures}, true},
        {"another pictures store", {DeckId::a, wave, &positions, 11, &otherPictures}, true},
        {"another span", {DeckId::a, wave, &positions, 6.4, &pictures}, true},
        {"another wave", {DeckId::a, KivoDeckWave{}, &positions, 11, &pictures}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(KivoWavePainter(c.inputs).shouldRepaint(old), c.repaint) << c.what;
}

// Counts the paints of one widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // Returning false passes the event on, so the counted widget still paints as usual.
        return false;
    }
};

TEST(KivoWaveStripTest, LanesGapsAndRepaintsOnNewPositions) {
    // Declared before the window so that it outlives the strip, which is given its address.
    ListenableValue<KivoWavePositions> positions{{40, 80}};
    // Only deck A has a wave, 600 s at 50 columns a second making 30000 columns; deck B shows its
    // empty lane.
    const KivoWaveView view{{musicWave(600), 30000}, {}};
    auto window = deskWindow(1280, 180);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto* strip = new KivoWaveStrip({{}, std::nullopt, view, &positions, 11, 8});
    column->addWidget(strip);
    window->show();
    // Geometry and paint counts mean something only once the window is on screen and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QWidget* a = strip->findChild<QWidget*>("kivoWaveLanea");
    QWidget* b = strip->findChild<QWidget*>("kivoWaveLaneb");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->height(), b->height());
    EXPECT_EQ(b->y() - (a->y() + a->height()), 8) << "the lane gap";
    EXPECT_LT(a->y(), b->y()) << "deck A above deck B";
    QWidget* painterA = strip->painterOf(DeckId::a);
    EXPECT_EQ(painterA->width(), a->width() - LetterTab::kWidth - KivoWaveStrip::kTabGap);
    EXPECT_EQ(strip->findChild<LetterTab*>("kivoLetterTaba")->width(), 28);
    EXPECT_TRUE(testing::saveScreenshot(window.get(), "kivo_wave_strip_two_lanes"));

    PaintCounter counter;
    painterA->installEventFilter(&counter);
    const qint64 recording = strip->pictures().find(DeckId::a)->image.cacheKey();
    // The list holds pointers, so comparing it later proves that the very same widgets are still
    // there in the same order.
    const QList<QWidget*> children = strip->findChildren<QWidget*>();
    positions.setValue({40.1, 80});
    // Repaints arrive through the event loop, so the test has to let it run before reading the
    // counter.
    QTest::qWait(50);
    EXPECT_GE(counter.paints, 1) << "a change of positions repaints the lane";
    EXPECT_EQ(strip->findChildren<QWidget*>(), children) << "without rebuilding the strip";
    EXPECT_EQ(strip->pictures().find(DeckId::a)->image.cacheKey(), recording);

    // Reset after the position change, so that the next check counts only what setView causes.
    counter.paints = 0;
    strip->setView(view);
    QTest::qWait(50);
    EXPECT_EQ(counter.paints, 0) << "the same waves repaint nothing";
    // The counter sits on lane A, so the repaint seen here comes from deck A losing its wave,
    // while the new wave goes to deck B.
    strip->setView({{}, {musicWave(300), 15000}});
    QTest::qWait(50);
    EXPECT_GE(counter.paints, 1) << "a new wave repaints";
    EXPECT_EQ(strip->findChildren<QWidget*>(), children);
}

TEST(KivoWaveStripTest, AStripGivenADeckShowsItsLaneAlone) {
    ListenableValue<KivoWavePositions> positions{{40, 200}};
    auto window = deskWindow(900, 120);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    QStringList wrapped;
    // The wrapper is called for each lane the strip builds and may put the lane inside another
    // widget. Here it hands the lane back unchanged and notes the deck, which shows that it ran
    // once, for deck B.
    auto* strip = new KivoWaveStrip({[&](DeckId deck, QWidget* lane) {
                                         wrapped << deckName(deck);
                                         return lane;
                                     },
                                     DeckId::b, {{}, {musicWave(400), 20000}}, &positions, 6.4, 0});
    column->addWidget(strip);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(wrapped, QStringList{"b"});
    EXPECT_EQ(strip->findChild<QWidget*>("kivoWaveLanea"), nullptr);
    // Asking for the painter of a deck without a lane gives null, so callers must check it when
    // the strip shows a single deck.
    EXPECT_EQ(strip->painterOf(DeckId::a), nullptr);
    QWidget* lane = strip->findChild<QWidget*>("kivoWaveLaneb");
    ASSERT_NE(lane, nullptr);
    EXPECT_EQ(lane->geometry(), strip->rect()) << "the lane fills the strip, no gap";
    EXPECT_TRUE(testing::saveScreenshot(window.get(), "kivo_wave_strip_one_lane"));
}

}  // namespace
}  // namespace quorvalen

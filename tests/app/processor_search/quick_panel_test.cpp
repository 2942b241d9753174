/*
 * Drives the processor quick panel against a simulated Lumetra on a virtual clock, then checks the
 * system and band painters by themselves. The panel tests connect first and open the panel second;
 * several then compare the simulator's count of full reads before and after a step, so the
 * baseline has to be taken once earlier reads are over. Clicks and settle() move the clock, which
 * is why waits are worked out from the panel's 8-second tick. The painter tests use hand-made
 * snapshots and channel states, with expected points and colours worked out in advance.
 */
#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "shared_connection_fixture.h"
#include "screens/device_control/quick_panel/drag_handle.h"
#include "screens/device_control/quick_panel/status_overview.h"
#include "screens/device_control/quick_panel/system_canvas.h"
#include "providers/app_scope.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/widgets/overview_sub_screen.h"
#include "theme/quorvalen_theme.h"
#include "widgets/animated_drawing.h"
#include "widgets/modal_dialog.h"

namespace quorvalen::testing {
namespace {

using QuickPanelTest = SharedConnectionFixture;

TEST_F(QuickPanelTest, ReReadsOnlyOnTheStatusTab) {
    connectLumetra();
    ProcessorQuickPanel* shown = openPanel();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->bodyKey(), "aba_0");
    EXPECT_TRUE(shown->autoSyncRunning());
    EXPECT_EQ(shown->sessionOpen(), false);
    ASSERT_NE(find("quick_tab_0"), nullptr);

    click("quick_tab_1");
    EXPECT_EQ(shown->bodyKey(), "aba_1");
    ASSERT_NE(find("aba_1"), nullptr);
    // A dialog opened from a tab opens inside the panel, above it.
    QWidget* masterValue = find("dc_master_slider")->findChild<QWidget*>("param_slider_value");
    ASSERT_NE(masterValue, nullptr);
    // Taken before the keypad opens: an unchanged route count afterwards shows that it lives
    // inside the panel and was not pushed as a page.
    const auto routes = app.navigator().routeNames().size();
    click(masterValue);
    auto* keypad = find<ModalDialog>("value_keypad");
    ASSERT_NE(keypad, nullptr);
    EXPECT_TRUE(shown->isAncestorOf(keypad));
    EXPECT_EQ(app.navigator().routeNames().size(), routes) << "no page of its own";
    // Centred at its fixed width.
    EXPECT_EQ(keypad->width(), 340);
    // QRect::center() works in whole pixels, so a child and a parent whose widths differ by an odd
    // number cannot share an exact centre; one pixel of slack covers that.
    EXPECT_NEAR(keypad->geometry().center().x(), keypad->parentWidget()->rect().center().x(), 1);
    shoot("processor_quick_panel_keypad");
    keypad->dismiss();
    settle(Millis(100));
    EXPECT_EQ(find("value_keypad"), nullptr);
    // Counted after the keypad has gone. Ticks come 8 s apart, so 17 s spans two of them wherever
    // the wait begins: starting 7 s after a tick, they fall at 1 s and 9 s.
    const int before = reads(lumetra);
    settle(Millis(17000));
    EXPECT_EQ(reads(lumetra), before) << "two ticks on the Gain tab";

    click("quick_tab_0");
    // The click itself settles for 50 ms, so the read it starts must still be under way here.
    EXPECT_TRUE(shown->busy()) << "choosing Status re-reads at once";
    waitWhileBusy(shown);
    EXPECT_EQ(reads(lumetra), before + 1);
    EXPECT_EQ(shown->bodyKey(), "aba_0");
}

TEST_F(QuickPanelTest, ATickSoonAfterAWriteLeavesTheProcessorAlone) {
    connectLumetra();
    ProcessorQuickPanel* shown = openPanel();
    ASSERT_NE(shown, nullptr);
    // openPanel() settles for 400 ms after opening, so going back by that much gives the moment
    // from which the ticks are counted.
    const Millis opened = clock.now() - Millis(400);
    // The first tick comes 8 s after the panel opened; write 3 s before it.
    clock.advance(opened + Millis(5000) - clock.now());
    // Sent at 5.0 s and given 300 ms to land. The lastWriteAt() assertion guards the rest: without
    // a recorded write, a quiet tick would prove nothing.
    auto write = slotOf(shared->controller()->setGain(0, 2.0));
    settle(Millis(300));
    ASSERT_TRUE(shared->controller()->lastWriteAt().has_value());
    const int before = reads(lumetra);
    // Stops at 8.5 s, half a second past the first tick. A read started by that tick would still
    // be running, as the same margin shows after the second tick at 16 s.
    clock.advance(opened + Millis(8500) - clock.now());
    EXPECT_FALSE(shown->busy()) << "the tick 3 s after the write skips";
    EXPECT_EQ(reads(lumetra), before);
    clock.advance(Millis(8000));
    EXPECT_TRUE(shown->busy()) << "the next tick re-reads";
    waitWhileBusy(shown);
    EXPECT_EQ(reads(lumetra), before + 1);
}

TEST_F(QuickPanelTest, ALossFallsBackToStatusAndReadyAgainRestartsTheTimer) {
    connectLumetra();
    ProcessorQuickPanel* shown = openPanel();
    ASSERT_NE(shown, nullptr);
    // Starts from a tab other than Status, as otherwise the fallback to tab 0 could not be told
    // from no change.
    click("quick_tab_3");
    ASSERT_EQ(shown->tab(), 3);
    lumetra.dropConnection();
    // The loss takes some virtual time to show. The loop allows up to 100 x 100 ms = 10 s and
    // stops early; the assertion after it catches a timeout.
    for (int i = 0; i < 100 && shared->status() == ProcessorStatus::ready; ++i) settle(Millis(100));
    ASSERT_NE(shared->status(), ProcessorStatus::ready);
    EXPECT_EQ(shown->tab(), 0);
    EXPECT_FALSE(shown->autoSyncRunning());
    EXPECT_FALSE(shown->busy());

    lumetra.reconnect();
    // Counted before connecting, so that the connection's own read is included along with the
    // panel's.
    const int before = reads(lumetra);
    connectLumetra();
    EXPECT_TRUE(shown->autoSyncRunning());
    EXPECT_EQ(shown->tab(), 0);
    settle(Millis(2000));
    EXPECT_GE(reads(lumetra), before + 2) << "the connection's own read and the panel's foreground re-read";
}

TEST_F(QuickPanelTest, TheHandleReReadsOnceAtATimeDragsAndDisconnects) {
    connectLumetra();
    ProcessorQuickPanel* shown = openPanel();
    ASSERT_NE(shown, nullptr);
    auto* handle = find<DragHandle>("panel_drag_handle");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->title(), "Nimbra Lumetra");
    auto* sync = find<QToolButton>("panel_sync");
    ASSERT_NE(sync, nullptr);
    const int before = reads(lumetra);
    click(sync);
    EXPECT_TRUE(shown->busy());
    EXPECT_FALSE(sync->isEnabled());
    EXPECT_NE(find("panel_sync_ring"), nullptr);
    // The button is disabled during a read, so this second click must add nothing: the count below
    // rises by one, not two.
    click(sync);
    waitWhileBusy(shown);
    EXPECT_EQ(reads(lumetra), before + 1);
    EXPECT_TRUE(sync->isEnabled());

    // The panel follows the drag exactly, even past the window's edge.
    const QPoint start = shown->pos();
    // Ten pixels below the handle's top edge, in the middle. The point is kept in global
    // coordinates, since the handle moves with the panel and a local point would shift under it.
    QPointF at = handle->mapToGlobal(QPointF(handle->width() / 2.0, 10));
    // Sends events straight to the handle, without hit-testing, so the pointer can leave the
    // window. The local position is worked out afresh for each event, from where the handle is by
    // then.
    const auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
        QMouseEvent event(type, handle->mapFromGlobal(global), handle->mapFromGlobal(global), global,
                          Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    // The steps add up: (30, 0) and then (30, 900) from the press. The window is 900 high, so the
    // second one carries the pointer beyond its bottom edge, and a panel held inside the window
    // would miss the expected position.
    for (const QPointF step : {QPointF(30, 0), QPointF(0, 900)}) {
        at += step;
        send(QEvent::MouseMove, at, Qt::LeftButton);
    }
    // On release the set of held buttons no longer includes the one let go, hence NoButton.
    send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    EXPECT_EQ(shown->pos(), start + QPoint(30, 900));
    EXPECT_EQ(shown->dragOffset(), QPointF(30, 900));

    click("panel_disconnect");
    settle(Millis(3000));
    EXPECT_NE(shared->status(), ProcessorStatus::ready);
    EXPECT_EQ(shown->bodyKey(), "conectar");
    EXPECT_EQ(find("panel_disconnect"), nullptr);
    // Same handle object as before the disconnect: it swaps the device name for the general title
    // without being rebuilt.
    EXPECT_EQ(handle->title(), "Processor");
}

TEST_F(QuickPanelTest, StatusShowsEveryChannel) {
    // Changed before connecting, so the first read already carries it. The simulator holds device
    // units: -200 tenths shows as -20.0 dB, and 72 samples as 1.50 ms, which is 48 samples per
    // millisecond.
    lumetra.changeState([](SimulatedProcessorState& state) {
        state.masterTenths = -200;
        state.channels[0].gainTenths = 30;
        state.channels[0].delaySamples = 72;
        state.channels[2].gainTenths = -42;
        state.channels[3].muted = true;
        state.channels[3].inverted = true;
        state.channels[0].hpfHz = 80;
        state.channels[0].hpfSlope = QStringLiteral("24DBLKR");
        state.channels[0].lpfHz = 2500;
        state.channels[0].lpfSlope = QStringLiteral("24DBLKR");
    });
    connectLumetra();
    ProcessorQuickPanel* shown = openPanel();
    ASSERT_NE(shown, nullptr);
    settle(Millis(1200));
    auto* overview = find<StatusOverview>("aba_0");
    ASSERT_NE(overview, nullptr);
    EXPECT_EQ(find<QLabel>("status_master")->text(), "master -20.0 dB");
    const std::vector<StatusRow*>& rows = overview->rows();
    ASSERT_EQ(rows.size(), 10u);
    // A metric that is missing and one that is hidden both give an empty string, so an expected ""
    // accepts either way of leaving it out.
    const auto metric = [](StatusRow* row, const char* key) {
        auto* found = row->findChild<OverviewMetric*>(key);
        return found && found->isVisible() ? found->text() : QString();
    };
    EXPECT_EQ(metric(rows[0], "status_gain"), "+3.0 dB");
    EXPECT_EQ(metric(rows[1], "status_gain"), "+0.0 dB");
    EXPECT_EQ(metric(rows[2], "status_gain"), "-4.2 dB");
    EXPECT_EQ(metric(rows[0], "status_delay"), "1.50 ms");
    EXPECT_EQ(metric(rows[0], "status_polarity"), "");
    EXPECT_EQ(metric(rows[3], "status_polarity"), "180°");
    EXPECT_EQ(metric(rows[3], "status_muted"), "muted");
    EXPECT_DOUBLE_EQ(rows[3]->opacity(), StatusRow::kMutedOpacity);
    EXPECT_DOUBLE_EQ(rows[0]->opacity(), 1.0);
    const QuorvalenTheme& theme = QuorvalenTheme::of(rows[3]);
    EXPECT_EQ(rows[3]->frameColor(), withAlphaF(theme.alert, 0.45));
    EXPECT_EQ(rows[3]->findChild<OverviewMetric*>("status_muted")->color(), theme.alert);
    EXPECT_EQ(rows[3]->findChild<OverviewMetric*>("status_polarity")->color(), theme.caution);
    // Ten rows but nine traces: the channel at index 3 is muted, so its row stays, dimmed, while
    // its curve is left out.
    EXPECT_EQ(overview->canvas()->painter().traces().size(), 9u);
    // No audio session here: the music note, and no hint.
    EXPECT_NE(find("phone_sound_unknown"), nullptr);
    EXPECT_EQ(find("input_source_bluetooth_hint"), nullptr);
    EXPECT_EQ(find("input_source_held"), nullptr);
    shoot("processor_quick_panel_status");

    for (int tab : {1, 2, 3, 4}) {
        click(QStringLiteral("quick_tab_%1").arg(tab));
        settle(Millis(600));
        EXPECT_NE(find(QStringLiteral("aba_%1").arg(tab)), nullptr);
        shoot(QStringLiteral("processor_quick_panel_tab_%1").arg(tab));
    }
}

TEST_F(QuickPanelTest, AnOpenAlignmentSessionHoldsTheInputRow) {
    // Saved before the panel opens, so that it finds a session at once. Saving and clearing use
    // separate service objects; what joins them is the application's preferences.
    AiBackendSettingsService(app.scope().preferences(), QString()).saveActiveSession("s-1", nlohmann::json::object());
    connectLumetra();
    ProcessorQuickPanel* shown = openPanel();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->sessionOpen(), true);
    EXPECT_NE(find("input_source_held"), nullptr);
    EXPECT_NE(find("phone_sound_held"), nullptr);
    // The next tick finds it closed and frees the row.
    AiBackendSettingsService(app.scope().preferences(), QString()).clearActiveSession();
    // Opening has used 400 ms, so this reaches 8.4 s and passes the first tick.
    settle(Millis(8000));
    EXPECT_EQ(shown->sessionOpen(), false);
    EXPECT_EQ(find("input_source_held"), nullptr);
}

// Painters over made-up snapshots.
std::vector<ChannelState> channels(int count, bool muted) {
    std::vector<ChannelState> result;
    for (int i = 0; i < count; ++i) {
        ChannelState channel;
        channel.index = i;
        channel.muted = muted;
        result.push_back(channel);
    }
    return result;
}

TEST(SystemPainterTest, ColoursTheUnmutedChannelsInOrderAndNotesWhenNonePlays) {
    const auto twelve = std::make_shared<const ProcessorSnapshot>(ProcessorProfile::sarvik(), 0.0, channels(12, false));
    const std::vector<SystemPainter::Trace> traces = SystemPainter(twelve, 1.0, Qt::white, "x").traces();
    // Twice as many channels as the six colours cycled here, so Ch 7 must start again at the first
    // one (6 % 6 = 0).
    ASSERT_EQ(traces.size(), 12u);
    for (size_t i = 0; i < traces.size(); ++i) {
        EXPECT_EQ(traces[i].color, SystemPainter::kPalette[i % 6]) << i;
        EXPECT_EQ(traces[i].label, QStringLiteral("Ch %1").arg(i + 1));
    }
    std::vector<ChannelState> some = channels(3, false);
    some[0].muted = true;
    const auto partly = std::make_shared<const ProcessorSnapshot>(ProcessorProfile::sarvik(), 0.0, some);
    const auto shownPartly = SystemPainter(partly, 1.0, Qt::white, "x").traces();
    ASSERT_EQ(shownPartly.size(), 2u);
    EXPECT_EQ(shownPartly[0].label, "Ch 2");
    // Colours follow the order of the drawn traces, not the channel number: with Ch 1 muted, Ch 2
    // takes colour 0.
    EXPECT_EQ(shownPartly[0].color, SystemPainter::kPalette[0]);

    const auto silent = std::make_shared<const ProcessorSnapshot>(ProcessorProfile::sarvik(), 0.0, channels(4, true));
    const SystemPainter none(silent, 1.0, Qt::white, "No way playing");
    EXPECT_TRUE(none.traces().empty());
    QImage image(300, 132, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    none.paint(painter, image.size());
    painter.end();
    // Only the note is drawn in the middle band: some light pixels there, none on the legend's line.
    int lit = 0;
    // Counts the pixels of row 66, half of the 132 height, that are clearly lighter than the black
    // fill; the threshold of 40 leaves out faint ones.
    for (int x = 0; x < image.width(); ++x) lit += qGray(image.pixel(x, 66)) > 40;
    EXPECT_GT(lit, 0);
}

TEST(SystemPainterTest, RevealsFromTheLowEndAndAddsTheGain) {
    ChannelState channel;
    channel.gainDb = 6.0;
    const auto snapshot = std::make_shared<const ProcessorSnapshot>(ProcessorProfile::sarvik(), 0.0,
                                                                    std::vector<ChannelState>{channel});
    // Nothing revealed gives no points at all, not a single starting point.
    EXPECT_TRUE(SystemPainter(snapshot, 0.0, Qt::white, "").points(channel, {420, 132}).empty());
    const auto half = SystemPainter(snapshot, 0.5, Qt::white, "").points(channel, {420, 132});
    // The full curve has 161 points, which is 160 steps across the width. Half of it is 80 steps
    // plus the starting point, so 81 points ending at x = 420 / 2 = 210.
    ASSERT_EQ(half.size(), 81u);
    EXPECT_NEAR(half.back().x(), 210, 1e-6);
    const auto full = SystemPainter(snapshot, 1.0, Qt::white, "").points(channel, {420, 132});
    ASSERT_EQ(full.size(), 161u);
    EXPECT_NEAR(full.back().x(), 420, 1e-6);
    // Point 80 is the middle of the curve. Gain is the one thing set on this channel, so the
    // height there must be that of 6 dB.
    EXPECT_NEAR(full[80].y(), SystemPainter::yFor(6.0, 132), 1e-6);
    // y grows downwards: 12 dB sits on the top edge and -40 dB on the bottom one.
    EXPECT_DOUBLE_EQ(SystemPainter::yFor(12, 132), 0);
    EXPECT_DOUBLE_EQ(SystemPainter::yFor(-40, 132), 132);
}

// One pair of cut filters and the band expected from it. Empty edges mean that no band is left.
struct BandCase {
    const char* name;
    double hpfHz;
    const char* hpfSlope;
    double lpfHz;
    const char* lpfSlope;
    std::optional<std::pair<double, double>> edges;  // of a 300-wide strip
};

class BandEdgesTest : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandEdgesTest, SpansThePassBand) {
    const BandCase& c = GetParam();
    ChannelState channel;
    channel.hpfFreqHz = c.hpfHz;
    channel.hpfSlope = Slope(c.hpfSlope);
    channel.lpfFreqHz = c.lpfHz;
    channel.lpfSlope = Slope(c.lpfSlope);
    // The expected edges fit a logarithmic strip from 20 Hz to 20 kHz, three decades of 100
    // pixels: 200 Hz is one decade up, at 100, and 2000 Hz is two, at 200.
    const auto edges = BandPainter::bandEdges(channel, 300);
    ASSERT_EQ(edges.has_value(), c.edges.has_value());
    // Both are empty here, as the assertion above has made sure, and reading an empty optional
    // would be undefined behaviour.
    if (!edges) return;
    EXPECT_NEAR(edges->first, c.edges->first, 1e-6);
    EXPECT_NEAR(edges->second, c.edges->second, 1e-6);
}

// The frequency of a filter that is OFF must not count. In highPassOnly the low-pass frequency of
// 200 lies below the high-pass at 2000, yet the band runs from x = 200 to the right edge; the same
// frequencies with both filters on are crossed and leave nothing. The last argument makes the case
// name part of the test name, so names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cuts, BandEdgesTest,
    ::testing::Values(BandCase{"bothOff", 200, "OFF", 2000, "OFF", std::make_pair(0.0, 300.0)},
                      BandCase{"bothOn", 200, "24DBLKR", 2000, "24DBLKR", std::make_pair(100.0, 200.0)},
                      BandCase{"highPassOnly", 2000, "24DBLKR", 200, "OFF", std::make_pair(200.0, 300.0)},
                      BandCase{"crossed", 2000, "24DBLKR", 200, "24DBLKR", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvalen::testing

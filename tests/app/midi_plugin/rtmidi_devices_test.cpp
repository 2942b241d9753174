#include <RtMidi.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "midi_devices/rtmidi_devices.h"
#include "desk_window.h"
#include "screens/kivo_dj/controllers/controller_hub.h"
#include "screens/kivo_dj/controllers/kivo_controller_panel.h"
#include "screens/kivo_dj/controllers/controller_learn_session.h"
#include "screens/kivo_dj/controllers/midi_input_service.h"
#include "screens/kivo_dj/services/fake_engine_controls.h"
#include "sound_path_rig.h"
#include "support/kivo_double_host.h"
#include "support/run_task.h"
#include "support/screenshots.h"
#include "support/virtual_scheduler.h"

namespace quorvalen {
namespace {

using plugins::RtMidiDevices;
using testing::runTask;
using testing::settle;

constexpr auto kRescan = std::chrono::milliseconds(50);

// Runs the event loop in real time until done or the time (five seconds unless given) has passed.
bool waitUntil(const std::function<bool()>& done, int milliseconds = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return true;
}

// The JACK server test.sh started is named for this process only: were it everyone's default, every sound test's
// device listing would open JACK clients through ALSA's jack plug-in.
void requireJack() {
    if (qgetenv("QUORVALEN_JACK") != "1") GTEST_SKIP() << "QUORVALEN_JACK is not set: no JACK server (run ./test.sh)";
    qputenv("JACK_DEFAULT_SERVER", qgetenv("QUORVALEN_JACK_SERVER"));
}

// A controller the test plays: a virtual output port of its own on the JACK server.
struct VirtualPad {
    std::unique_ptr<RtMidiOut> out = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "quorvalen-test-pad");
    QString deviceId = QStringLiteral("jack:quorvalen-test-pad:Faders");

    VirtualPad() { out->openVirtualPort("Faders"); }
    void send(std::vector<unsigned char> bytes) { out->sendMessage(&bytes); }
};

// Sends the pad a probe (a note-off on the last channel, which nothing maps) until heard() says one arrived: JACK
// takes a new connection up at a later cycle, and on a busy machine what the pad sends before then is lost. A probe
// that was only late arrives in the wait after, before anything the test sends. wait(done, ms) runs the loop.
template <typename Wait>
bool probeUntilHeard(VirtualPad& pad, const std::function<bool()>& heard, Wait wait) {
    QElapsedTimer clock;
    clock.start();
    while (!heard() && clock.elapsed() < 5000) {
        pad.send({0x8F, 0, 0});
        wait(heard, 100);
    }
    if (!heard()) return false;
    wait([] { return false; }, 300);
    return true;
}

QStringList idsOf(const QList<platform::MidiDevice>& devices) {
    QStringList ids;
    for (const auto& device : devices) ids << device.id;
    return ids;
}

TEST(RtMidiDevicesTest, AJackPortComesAndGoesAndOnlyAConnectedOneDelivers) {
    requireJack();
    if (HasFatalFailure() || IsSkipped()) return;
    RtMidiDevices devices({RtMidiDevices::Backend::jack}, kRescan);
    int changes = 0;
    QList<platform::MidiPacket> packets;
    const auto stopChanges = devices.listenSetupChanges([&] { ++changes; });
    const auto stopPackets = devices.listenPackets([&](const platform::MidiPacket& packet) { packets << packet; });
    EXPECT_FALSE(idsOf(runTask(devices.devices())).contains(QStringLiteral("jack:quorvalen-test-pad:Faders")));

    auto pad = std::make_unique<VirtualPad>();
    ASSERT_TRUE(waitUntil([&] { return changes == 1; })) << "plugging the pad is a setup change";
    const QList<platform::MidiDevice> listed = runTask(devices.devices());
    const auto found = std::find_if(listed.begin(), listed.end(), [&](const auto& d) { return d.id == pad->deviceId; });
    ASSERT_NE(found, listed.end()) << idsOf(listed).join(", ").toStdString();
    EXPECT_EQ(found->name, QStringLiteral("quorvalen-test-pad:Faders"));
    EXPECT_EQ(found->kind, platform::MidiDeviceKind::serial);
    EXPECT_EQ(found->outputPorts, QList<platform::MidiPort>({platform::MidiPort{0}}));

    pad->send({0xB0, 7, 100});
    QThread::msleep(100);
    QCoreApplication::processEvents();
    EXPECT_TRUE(packets.isEmpty()) << "not connected yet";

    runTask(devices.connectDevice(*found));
    ASSERT_TRUE(probeUntilHeard(*pad, [&] { return !packets.isEmpty(); }, waitUntil));
    packets.clear();
    pad->send({0xB0, 7, 101});
    pad->send({0x90, 1, 127});
    pad->send({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});
    pad->send({0xC0, 5});
    ASSERT_TRUE(waitUntil([&] { return packets.size() == 3; }));
    EXPECT_EQ(packets[0].bytes, QByteArray("\xB0\x07\x65"));
    EXPECT_EQ(packets[1].bytes, QByteArray("\x90\x01\x7F"));
    EXPECT_EQ(packets[2].bytes, QByteArray("\xC0\x05")) << "system exclusive messages are not delivered";
    EXPECT_EQ(packets[0].device.id, pad->deviceId);

    devices.disconnectDevice(*found);
    pad->send({0xB0, 7, 102});
    QThread::msleep(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(packets.size(), 3);

    pad.reset();
    ASSERT_TRUE(waitUntil([&] { return changes == 2; })) << "unplugging is a setup change";
    EXPECT_FALSE(idsOf(runTask(devices.devices())).contains(QStringLiteral("jack:quorvalen-test-pad:Faders")));
    stopChanges();
    stopPackets();
}

TEST(RtMidiDevicesTest, ADeviceThatWentAwayDoesNotConnect) {
    requireJack();
    if (IsSkipped()) return;
    RtMidiDevices devices({RtMidiDevices::Backend::jack}, kRescan);
    platform::MidiDevice gone{QStringLiteral("jack:nobody:here"), QStringLiteral("nobody:here"),
                              platform::MidiDeviceKind::serial, {}, {platform::MidiPort{0}}};
    try {
        runTask(devices.connectDevice(gone));
        ADD_FAILURE() << "connected a port that does not exist";
    } catch (const platform::MidiPlatformError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("device-gone"));
    }
}

// The production hub and its learn session over the plug-in, on the engine double.
struct DeskRig : testing::KivoDoubleHost {
    testing::VirtualScheduler scheduler;
    QStringList routes;
    std::shared_ptr<KivoEngineHost> host;
    ControllerHub* hub = nullptr;

    explicit DeskRig(std::shared_ptr<platform::MidiDevices> midi) {
        firstExtras = {ControllerHub::factory(scheduler, support.path(), std::move(midi))};
        host = build(scheduler, appHooks(scheduler, AppLocale::english(), routes));
        auto opened = testing::begin(host->open());
        pump([&] { return opened->done(); });
        EXPECT_TRUE(opened->value.has_value()) << opened->error.value_or("not opened");
        hub = host->maybePart<ControllerHub>();
    }
    ~DeskRig() {
        const QFuture<void> closing = hub ? hub->close() : QFuture<void>();
        host->dispose();
        pump([&] { return closing.isFinished(); });
    }
    void pump(const std::function<bool()>& done, int milliseconds = 5000) {
        waitUntil(
            [&] {
                scheduler.runDue();
                return done();
            },
            milliseconds);
    }
    QStringList midiNotes() const {
        QStringList made;
        for (const auto& note : FakeEngineControls(*engine).notes())
            if (note.code.startsWith(QLatin1String("midi_"))) made << note.code + " " + note.detail;
        return made;
    }
    // Pumps until the hub noted the pad's input as opened and the pad's messages reach it.
    bool padOpened(VirtualPad& pad) {
        const QString opened = "midi_input_opened " + pad.deviceId + "#0";
        pump([&] { return midiNotes().contains(opened); });
        if (!midiNotes().contains(opened)) return false;
        int heard = 0;
        const auto counting =
            QObject::connect(hub->inputService(), &MidiInputService::eventReceived, [&] { ++heard; });
        const bool reached = probeUntilHeard(
            pad, [&] { return heard > 0; }, [this](const std::function<bool()>& done, int ms) { pump(done, ms); });
        QObject::disconnect(counting);
        return reached;
    }
    // Moves one of the pad's controls through two values until the learning saved it. On a busy machine a message
    // can go missing between the pad's port and ours (seen in the sanitized run: neither of two reached the learning
    // in five seconds, after a probe had), so the pair goes again each second while nothing was taken from it; what
    // arrives once it saved the learning ignores, and the test waits that out before going on.
    bool learnFrom(VirtualPad& pad, ControllerLearnSession& learn, unsigned char control, unsigned char from,
                   unsigned char to) {
        const auto saved = [&] { return learn.stage() == ControllerLearnStage::saved; };
        QElapsedTimer clock;
        clock.start();
        while (!saved() && clock.elapsed() < 10000) {
            if (learn.stage() == ControllerLearnStage::idle || learn.stage() == ControllerLearnStage::retry) {
                pad.send({0xB0, control, from});
                pad.send({0xB0, control, to});
            }
            pump(saved, 1000);
        }
        if (!saved()) return false;
        pump([] { return false; }, 300);
        return true;
    }
    QByteArray savedMaps() const {
        QFile file(support.filePath(QStringLiteral("kivo_dj/controller_maps.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST(RtMidiDevicesTest, ALearnedFaderMovesTheDeckVolume) {
    requireJack();
    if (IsSkipped()) return;
    VirtualPad pad;
    DeskRig rig(std::make_shared<RtMidiDevices>(QList<RtMidiDevices::Backend>{RtMidiDevices::Backend::jack}, kRescan));
    ASSERT_NE(rig.hub, nullptr);
    ASSERT_TRUE(rig.padOpened(pad)) << rig.midiNotes().join(" | ").toStdString();

    ControllerLearnSession& learn = *rig.hub->learnSession();
    learn.start(QStringLiteral("deckA.volume"));
    ASSERT_TRUE(rig.learnFrom(pad, learn, 7, 40, 41))
        << int(learn.stage()) << ": " << rig.midiNotes().join(" | ").toStdString();
    const QByteArray saved = rig.savedMaps();
    EXPECT_TRUE(saved.contains(R"("channel":1,"message":"cc","number":7,"actionId":"deckA.volume","type":"position")"))
        << saved.toStdString();

    learn.stop();
    // The fader takes over at the deck's volume (full), then the deck follows it. Values of one control
    // that arrive together are merged, so the catch is waited for before the move.
    int events = 0;
    QObject::connect(rig.hub->inputService(), &MidiInputService::eventReceived, [&] { ++events; });
    pad.send({0xB0, 7, 127});
    rig.pump([&] { return events == 1; });
    ASSERT_EQ(events, 1);
    settle();
    pad.send({0xB0, 7, 64});
    rig.pump([&] { return rig.engine->readSnapshot().mixer.channelA.volume < 1.0; });
    EXPECT_DOUBLE_EQ(rig.engine->readSnapshot().mixer.channelA.volume, 64 / 127.0) << rig.midiNotes().join(" | ").toStdString();
}

// The controller screen over the same hub: the pad is listed, an action is learned from the screen and
// the screen says so; learning stops when the screen goes.
TEST(RtMidiDevicesTest, TheControllerScreenListsThePadAndLearnsAControl) {
    requireJack();
    if (IsSkipped()) return;
    VirtualPad pad;
    DeskRig rig(std::make_shared<RtMidiDevices>(QList<RtMidiDevices::Backend>{RtMidiDevices::Backend::jack}, kRescan));
    ASSERT_NE(rig.hub, nullptr);
    ASSERT_TRUE(rig.padOpened(pad)) << rig.midiNotes().join(" | ").toStdString();
    auto window = testing::deskWindow(600, 440, AppLocale::english());
    auto* panel = new KivoControllerPanel(KivoStageForm::tabletWide, rig.hub, window.get());
    panel->setGeometry(20, 10, 560, 420);
    window->show();
    EXPECT_EQ(panel->statusText(), "Controllers found");
    EXPECT_TRUE(panel->inputsText().contains("quorvalen-test-pad")) << panel->inputsText().toStdString();
    EXPECT_TRUE(panel->inputsText().endsWith(" · connected")) << panel->inputsText().toStdString();
    const int volume = panel->actions()->findData(QStringLiteral("deckB.volume"));
    ASSERT_GE(volume, 0);
    EXPECT_EQ(panel->actions()->itemText(volume), "B · Volume");
    EXPECT_LT(panel->actions()->findData(QStringLiteral("deckA.sync")), 0) << "only actions a control can drive now";
    panel->actions()->setCurrentIndex(volume);
    panel->learn()->click();
    ControllerLearnSession& learn = *rig.hub->learnSession();
    EXPECT_EQ(learn.stage(), ControllerLearnStage::idle);
    const QLabel* stage = panel->findChild<QLabel*>(QStringLiteral("kivoControllerStage"));
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->text(), "Move the control for B · Volume on the controller");
    ASSERT_TRUE(rig.learnFrom(pad, learn, 9, 30, 31))
        << int(learn.stage()) << ": " << rig.midiNotes().join(" | ").toStdString();
    EXPECT_EQ(stage->text(), "Learned and saved");
    EXPECT_TRUE(rig.savedMaps().contains(R"("number":9,"actionId":"deckB.volume")")) << rig.savedMaps().toStdString();
    EXPECT_TRUE(testing::saveScreenshot(window.get(), QStringLiteral("kivo_dj_controller_learned")));
    delete panel;
    EXPECT_EQ(learn.stage(), ControllerLearnStage::idle) << "the screen's learning ends with it";
}

// Neither the ALSA sequencer nor a JACK server answers (a server name nobody runs): the desk opens,
// the controller support records that MIDI cannot be used and writes no note.
TEST(RtMidiDevicesTest, WithNoMidiSystemTheDeskOpensWithoutControllers) {
    const QByteArray server = qgetenv("JACK_DEFAULT_SERVER");
    qputenv("JACK_DEFAULT_SERVER", "quorvalen-no-such-server");
    qputenv("JACK_NO_START_SERVER", "1");
    auto midi = std::make_shared<RtMidiDevices>(QList<RtMidiDevices::Backend>{RtMidiDevices::Backend::jack}, kRescan);
    try {
        runTask(midi->devices());
        ADD_FAILURE() << "listed devices with no MIDI system";
    } catch (const platform::MidiPlatformError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("channel-error"));
    }
    {
        DeskRig rig(midi);
        ASSERT_NE(rig.hub, nullptr);
        rig.pump([&] { return rig.hub->ready().isFinished(); });
        EXPECT_TRUE(rig.hub->ready().isFinished());
        EXPECT_FALSE(rig.hub->ready().isCanceled());
        EXPECT_EQ(rig.hub->inputService()->unavailable(), MidiUnavailable::noImplementation);
        EXPECT_TRUE(rig.hub->inputService()->inputs().isEmpty());
        EXPECT_TRUE(rig.midiNotes().isEmpty()) << rig.midiNotes().join(" | ").toStdString();
        auto window = testing::deskWindow(600, 440, AppLocale::english());
        auto* panel = new KivoControllerPanel(KivoStageForm::tabletWide, rig.hub, window.get());
        EXPECT_EQ(panel->statusText(), "No MIDI system on this device: the desk works without a controller");
        EXPECT_FALSE(panel->learn()->isVisibleTo(panel));
    }
    if (server.isEmpty())
        qunsetenv("JACK_DEFAULT_SERVER");
    else
        qputenv("JACK_DEFAULT_SERVER", server);
}

}  // namespace
}  // namespace quorvalen

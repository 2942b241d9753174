// A measured session end to end on real time: the interface engine plays its generator into the null sink
// of test.sh's PulseAudio server and captures the sink's monitor on both inputs; the processor is the
// simulated one behind the Bluetooth link over the fake radio; the alignment service is scripted on the
// local server.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "alignment_http_server.h"
#include "alignment_sessions.h"
#include "app/measurement_engine/qt_recorders.h"
#include "core/assets/asset_bundle.h"
#include "core/storage/preference_store.h"
#include "core/time/qt_scheduler.h"
#include "ffi/audio_devices_bindings.h"
#include "screens/ai_alignment/controller/ai_alignment_controller.h"
#include "screens/ai_alignment/services/interface_level_meter.h"
#include "screens/ai_alignment/services/landing_audio_engine.h"
#include "screens/device_control/services/alignment_automation/alignment_automation.h"
#include "screens/device_control/services/ble_processor_link.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/services/plan_store.h"
#include "screens/device_control/services/processor_password_store.h"
#include "screens/device_control/services/silence_watched_link.h"
#include "services/audio_device_provider.h"
#include "services/audio_device_service.h"
#include "support/alignment_service_script.h"
#include "support/ble/fake_ble_central.h"
#include "support/local_http_server.h"
#include "support/scripted_alignment_engine.h"
#include "support/simulated_processor/simulated_processor.h"
#include "support/test_alignment_controller.h"

namespace quorvalen {
namespace {

using namespace testing;
using Json = nlohmann::json;
using Script = AlignmentServiceScript;

const QString kId = QStringLiteral("AA:BB:CC:00:00:02");

const Json kGains = Json::parse(R"({"kind": "proposal", "decisions": [
    {"via_id": "woofer", "chosen": {"gain_db": {"realizable": -2.0}}},
    {"via_id": "tweeter", "chosen": {"gain_db": {"realizable": -4.0}}}]})");
// One crossover point sets two filters: 2000 Hz ends up as the low-pass of the woofer and the
// high-pass of the tweeter in the stored plan.
const Json kCrossover = Json::parse(R"({"kind": "proposal", "decisions": [{"point_index": 0, "chosen": {
    "low_via_id": "woofer", "high_via_id": "tweeter", "fc_hz": {"realizable": 2000}, "filter_kind": "LR24"}}]})");

// Builds the whole chain for one session. Commands run from the controller through the watched
// link, the Bluetooth link and the fake radio to the simulated processor, while sound takes a
// separate path through PulseAudio. The level helpers work together: one raises the allowed level
// per channel, another compares the processor's recorded peaks with it and starts a new watch.
class PulseMeasuredSession : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, but GoogleTest still calls TearDown,
        // which therefore has to cope with a fixture that was never finished.
        if (qgetenv("QUORVALEN_PULSE") != "1") GTEST_SKIP() << "QUORVALEN_PULSE is not 1: no PulseAudio server (run ./test.sh)";
        const QString gateway =
            QDir(QCoreApplication::applicationDirPath()).filePath(AudioDevicesBindings::libraryFileName());
        if (!QFileInfo::exists(gateway)) GTEST_SKIP() << "the gateway library is not built beside the test";

        central->addProcessor(kId, processor);
        // The client's own settings: master -6 dB, every channel at -3 dB.
        SimulatedProcessorState client = SimulatedProcessorState::neutral(ProcessorProfile::lumetra());
        // Levels are in tenths of a dB: -60 with -30 gives -90, so each channel starts at -9.0 dB
        // when the equalizer is flat. The state is set before connecting, so that the client's
        // settings are there when the controller first talks to the processor.
        client.masterTenths = -60;
        for (SimulatedChannel& channel : client.channels) channel.gainTenths = -30;
        processor.setState(client);
        connectProcessor();
        automation = newAutomation();

        QString baseUrl = "https://alignment.test";
        // Chooses who answers the controller: the real service code listening on this machine, or
        // a script of prepared views. Only the base URL and the server differ; the rest of the
        // setup is shared.
        if (onTheService) {
            service = std::make_unique<alignment_service::AlignmentHttpServer>(
                std::make_unique<alignment_service::AlignmentSessions>(folder.filePath("service")), tokenIsTok);
            // Port 0 lets the system pick a free port, so parallel runs do not collide; the chosen
            // one goes into the base URL.
            const quint16 port = service->listen(0);
            ASSERT_NE(port, 0);
            baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
        } else {
            // The base URL stays a test host name in this branch, so requests have to be
            // redirected to reach the local server.
            server.redirectAllRequests();
            script.setCreationFlags({{"acceptsSetBPolarityProbe", true}});
        }

        LandingController::Dependencies deps;
        deps.scheduler = &clock;
        deps.preferences = &preferences;
        // The lambda holds its own shared pointer to the recorders and keeps them alive as long as
        // the engine may ask for one. The asset lambda below captures the fixture instead, so the
        // engine must be gone before the fixture's members are.
        deps.recorders = [recorders = recorders] { return recorders->createRecorder(); };
        deps.referenceAsset = [this](const QString& key) { return assets.load(key); };
        // The engine is set up and given its meter while this pointer still owns it. The meter
        // keeps working on the engine after the move below, because moving a unique_ptr does not
        // move the object it points to.
        auto interface = std::make_unique<LandingAudioEngine>(std::move(deps));
        interface->labController().analysisService().setPreferredInterfaceSampleRate(48000);
        auto meter = std::make_unique<InterfaceLevelMeter>(*interface);
        alignment = testAlignmentController({.demo = std::make_unique<ScriptedAlignmentEngine>("demo", log),
                                             .sweep = std::make_unique<ScriptedAlignmentEngine>("sweep", log),
                                             .interface = std::move(interface),
                                             .sweepMeter = std::make_unique<ScriptedLevelMeter>("sweepMeter", log),
                                             .interfaceMeter = std::move(meter)},
                                            clock, store, baseUrl);
        // The controller gets its automation before init, and the automation was built on a
        // controller that is already connected.
        alignment->setAutomation(automation);
        ASSERT_TRUE(wait(slotOf(alignment->init(provider.get())), 20000));
    }

    void TearDown() override {
        // Empty when SetUp skipped early or when the test itself has already ended the session, as
        // the scripted test does; then there is no give-back to wait for here.
        if (alignment) {
            alignment.reset();
            // The give-back the disposal may start runs on: let it end before the processor goes (three seconds
            // with no command to the processor; the instrumented build on a busy machine takes longer than that).
            QElapsedTimer quiet, overall;
            quiet.start();
            overall.start();
            qsizetype heard = processor.commands().size();
            // Each newly seen command restarts the three seconds: if the last one is noticed at 5
            // s, the loop ends at about 8 s. The 60 s limit ends it even if commands never stop.
            while (quiet.elapsed() < 3000 && overall.elapsed() < 60000) {
                QTest::qWait(100);
                if (processor.commands().size() != heard) {
                    heard = processor.commands().size();
                    quiet.restart();
                }
            }
        }
        if (automation) automation.reset();
        // Runs after a skip as well, since the provider is created with the fixture and not in
        // SetUp.
        provider->dispose();
    }

    // Used for the first connection and again after the drop, when the controller is a new object.
    // The connection being done is not enough: the step must also be ready, since an attempt may
    // finish with an error text instead.
    void connectProcessor() {
        const AsyncSlot<Nothing> done =
            slotOf(controller->connect({kId, "Nimbra Lumetra", -60, &ProcessorProfile::lumetra()}));
        ASSERT_TRUE(wait(done, 30000));
        ASSERT_EQ(controller->step(), DeviceControlStep::ready) << controller->errorText().value_or("").toStdString();
    }
    // Binds to whatever controller the fixture holds at this moment, so it must be called again
    // after the controller is replaced. The mute session is shared by all automations made here,
    // so what it knows about mutes outlives a dropped connection.
    std::shared_ptr<AlignmentAutomation> newAutomation() {
        auto made = std::make_shared<AlignmentAutomation>(controller);
        made->setMuteSession(muteSession);
        return made;
    }

    // Runs the event loop while it polls, which lets the pending coroutines, timers and sockets
    // make progress. False means the time ran out; true says only that the operation ended, so
    // callers check the resulting state separately.
    template <typename T>
    static bool wait(const AsyncSlot<T>& slot, int ms) {
        return QTest::qWaitFor([&] { return slot.isDone(); }, ms);
    }
    bool until(const std::function<bool()>& condition, int ms) { return QTest::qWaitFor(condition, ms); }
    const AiAlignmentFlowState& state() const { return alignment->state(); }
    std::string error() const { return state().errorMessage.value_or("").toStdString(); }

    // What a channel would play unmuted: master, gain and the equalizer's highest band.
    double unmutedLevelDb(int channel) const {
        // Works on a copy, so asking for the level never changes the processor.
        SimulatedProcessorState unmuted = processor.state();
        unmuted.channels[size_t(channel)].muted = false;
        // Only the highest band counts, as the worst case at any frequency. With master -60, gain
        // -30 and a highest band of 0 the result is -9.0 dB; if every band is cut, the result
        // drops below that.
        const int eqPeak = unmuted.equalizer.empty() ? 0 : *std::max_element(unmuted.equalizer.begin(), unmuted.equalizer.end());
        return (unmuted.masterTenths + unmuted.channels[size_t(channel)].gainTenths + eqPeak) / 10.0;
    }
    // The levels the session may reach from now on: those of before, or higher where the level setup or
    // an approved stage just asked for it.
    void allowTheLevelsOfNow() {
        // The very low start value makes the first call simply take the present levels. Later
        // calls can only raise a limit: a channel allowed -9.0 dB that is now set for -10.0 keeps
        // -9.0.
        if (allowed.empty()) allowed.assign(size_t(processor.profile().channels), -1e9);
        for (int ch = 0; ch < processor.profile().channels; ++ch)
            allowed[size_t(ch)] = std::max(allowed[size_t(ch)], unmutedLevelDb(ch));
    }
    // No output went above what the session may reach since the last check.
    void expectNoUnaskedRise(const char* what) {
        // Needs allowTheLevelsOfNow to have run first, because the limits are indexed per channel.
        // The small margin absorbs rounding in the division by ten.
        for (int ch = 0; ch < processor.profile().channels; ++ch)
            EXPECT_LE(processor.peakLevelSinceWatchDb(ch), allowed[size_t(ch)] + 1e-9) << what << ", channel " << ch;
        // Starting afresh ties each check to the stretch since the previous one, so the text in
        // the failure names the phase that caused the rise.
        processor.startLevelWatch();
    }

    // The level setup on the generator's real level, confirmed (or skipped when it cannot settle).
    void passLevelSetup() {
        ASSERT_TRUE(until([&] { return state().step == AiAlignmentStep::levelSetup; }, 60000)) << error();
        expectNoUnaskedRise("before the level setup");
        ASSERT_TRUE(until([&] { return state().levelReading.has_value(); }, 30000)) << "the meter reads the monitor";
        // Lets the meter go on reading past its first value before the level is confirmed.
        QTest::qWait(3000);
        ASSERT_TRUE(wait(slotOf(alignment->confirmLevelSetup()), 60000));
        if (state().step == AiAlignmentStep::levelSetup) ASSERT_TRUE(wait(slotOf(alignment->skipLevelSetup()), 60000));
        allowTheLevelsOfNow();  // the level setup may raise the master: that is what it is for
        // Comes after the new limits are taken, so the raise of the master during the setup is not
        // held against the next phase.
        processor.startLevelWatch();
    }

    // Measures the open round: each take live until it can be captured, then captured; the last take
    // of the round sends it, by hand ("Next") when the round waits for it.
    void measureRound(const char* purpose, bool probes = false) {
        // The callers wrap these helpers in ASSERT_NO_FATAL_FAILURE, because a failed ASSERT
        // leaves only the helper and the test would otherwise carry on. The trace adds the
        // purpose, as the same lines serve three rounds.
        SCOPED_TRACE(purpose);
        ASSERT_TRUE(until([&] { return state().step == AiAlignmentStep::measuring && !state().busy; }, 60000))
            << "step " << int(state().step) << " busy " << state().busy << " " << error() << " sent "
            << script.bodiesOf(state().session->sessionId, "measurements").size() << " views left "
            << script.viewsLeft(state().session->sessionId);
        ASSERT_EQ(state().measurementPurpose, purpose);
        EXPECT_EQ(state().probesPolarityAfterVias, probes);
        // The round is over as soon as either part changes: the step when it is sent, or the
        // purpose when the next round opens in the same step.
        const auto inThisRound = [&] {
            return state().step == AiAlignmentStep::measuring && state().measurementPurpose == purpose;
        };
        // The limit of 8 only stops a round that never completes; two ways plus two probe takes
        // need 4. A complete round that is still open waits for advance, while one that sends
        // itself ends the loop through the condition.
        for (int take = 0; take < 8 && inThisRound(); ++take) {
            if (state().isRoundComplete()) {
                alignment->advance();
                break;
            }
            ASSERT_TRUE(wait(alignment->startLiveMeasurement(), 60000));
            ASSERT_TRUE(state().isLive) << error();
            ASSERT_TRUE(until([&] { return state().canCapture(); }, 30000)) << "take " << take;
            ASSERT_TRUE(wait(alignment->captureCurrent(), 30000));
            // The next pass looks at the round's state, which is settled only once the capture has
            // been processed.
            ASSERT_TRUE(until([&] { return !state().busy; }, 30000));
        }
        // Submitting is waited out as well, so the caller finds the step that the service's answer
        // led to.
        ASSERT_TRUE(until([&] { return !inThisRound() && state().step != AiAlignmentStep::submitting; }, 60000))
            << error();
    }

    // Takes the token by value because a coroutine may resume after a caller's string is gone.
    // Being static, it does not depend on the fixture's lifetime either.
    static QCoro::Task<alignment_service::CheckedToken> tokenIsTok(QString token) {
        if (token != "tok") co_return alignment_service::CheckedToken{alignment_service::TokenVerdict::refused, {}};
        co_return alignment_service::CheckedToken{alignment_service::TokenVerdict::accepted, "tok-account"};
    }

    bool onTheService = false;
    // Declared before the stores, whose file paths come from it during initialisation; members are
    // destroyed in reverse, so the directory goes after them.
    QTemporaryDir folder;
    std::unique_ptr<alignment_service::AlignmentHttpServer> service;
    // The links, the processor and the server are all given this one clock, so it has to be
    // declared before them and outlive them.
    QtScheduler clock;
    PreferenceStore preferences{folder.filePath("prefs.json")};
    // Kept in a file separate from the preferences, which hold the processor passwords. The
    // session's plan is read back from this store at the end.
    std::shared_ptr<PreferenceStore> store = std::make_shared<PreferenceStore>(folder.filePath("alignment.json"));
    AssetBundle assets{AssetBundle::defaultRoots()};
    std::shared_ptr<QtRecorders> recorders = std::make_shared<QtRecorders>();
    std::unique_ptr<AudioDeviceProvider> provider =
        std::make_unique<AudioDeviceProvider>(std::make_unique<AudioDeviceService>(recorders, &preferences));

    std::shared_ptr<FakeBleCentral> central = std::make_shared<FakeBleCentral>(clock);
    std::shared_ptr<BleProcessorLink> ble = BleProcessorLink::create(central, clock);
    // Wraps the Bluetooth link, and the device controller talks to this outer layer. The links and
    // the password store survive the drop in the test; only the controller and the automation are
    // made anew.
    std::shared_ptr<SilenceWatchedLink> watched = SilenceWatchedLink::create(ble, clock);
    SimulatedProcessor processor{clock, ProcessorProfile::lumetra()};
    std::shared_ptr<PrefsPasswordStore> passwords = std::make_shared<PrefsPasswordStore>(preferences);
    std::shared_ptr<DeviceControlController> controller = DeviceControlController::create(watched, clock, passwords);
    std::shared_ptr<AlignmentMuteSession> muteSession = std::make_shared<AlignmentMuteSession>();
    std::shared_ptr<AlignmentAutomation> automation;

    LocalHttpServer server{&clock};
    AlignmentServiceScript script{server};
    ComponentLog log = std::make_shared<QStringList>();
    // Declared after what it uses, so that it is destroyed first if TearDown has not already done
    // so.
    std::unique_ptr<AiAlignmentController> alignment;
    // The highest level in dB each channel may reach, indexed by channel; empty until
    // allowTheLevelsOfNow first runs.
    std::vector<double> allowed;
};

// Follows one session through gains, a lost connection, crossover, the probe round, the
// whole-system round and the inversion check, with the service's answers fixed in advance. After
// each phase the processor's peaks are compared with the limits, so a rise that is over before the
// phase ends is caught too.
TEST_F(PulseMeasuredSession, FromTheLevelSetupToTheEndTheOutputsNeverRiseUnasked) {
    // The woofer plays on channels 0 and 1 and the tweeter on 2. The channels from 3 up are not
    // declared and must keep the client's gain to the end.
    const QList<AiViaConfig> vias{{"woofer", "woofer", {}, {0, 1}}, {"tweeter", "tweeter", {}, {2}}};
    allowTheLevelsOfNow();
    processor.startLevelWatch();
    ASSERT_TRUE(wait(slotOf(alignment->startSession({.engine = AlignmentEngineKind::interface, .vias = vias})), 60000));
    ASSERT_TRUE(state().session) << error();
    // The scripted views carry the session id, so they can be written only after the session
    // exists.
    const QString id = state().session->sessionId;
    // The approved proposals travel with every later view of the session.
    const Json gainsApproved = {{"gain", kGains}};
    const Json bothApproved = {{"gain", kGains}, {"crossover", kCrossover}};
    const auto request = [&](const char* interruptId, int stage, const char* purpose) {
        return Script::view(id, "aguardando_medicao", stage,
                            Script::interrupt(interruptId, "measurement_request", stage, {{"purpose", purpose}}),
                            bothApproved);
    };
    const auto approval = [&](const char* interruptId, int stage, const Json& proposal, const Json& approved) {
        return Script::view(id, "aguardando_aprovacao", stage,
                            Script::interrupt(interruptId, "approval", stage, {{"proposal", proposal}}), approved);
    };
    // The last view reports the inversion as confirmed, which is what must make the controller
    // keep the tweeter inverted.
    Json concluded = bothApproved;
    concluded["verification"] = {{"inversion_confirmation", {{"confirmed", true}}},
                                 {"inversion_to_apply", {{"via_ids", {"tweeter"}}}}};
    QList<Json> views{approval("i-1", 1, kGains, Json::object()), approval("i-2", 2, kCrossover, gainsApproved),
                      request("m-1", 3, "set_b"), request("m-2", 4, "set_c"),
                      Script::view(id, "aguardando_verificacao", 5,
                                   Script::interrupt("v-1", "verification", 5,
                                                     {{"report", {{"inversion_to_apply", {{"via_ids", {"tweeter"}}}}}}}),
                                   bothApproved),
                      Script::view(id, "concluida", 5, std::nullopt, concluded)};
    // Matches the flag given at creation; every later view repeats it, so the session still
    // accepts the probe when set_b opens.
    for (Json& view : views) view["acceptsSetBPolarityProbe"] = true;
    script.scriptViews(id, views);

    // The level setup of the first round, on the generator's real level.
    ASSERT_NO_FATAL_FAILURE(passLevelSetup());

    // Every way alone.
    ASSERT_NO_FATAL_FAILURE(measureRound("set_a"));
    expectNoUnaskedRise("while the ways were measured alone");
    ASSERT_EQ(state().step, AiAlignmentStep::proposal) << error();

    // The gains are approved, then the processor drops; after "Continue" they are written again.
    ASSERT_TRUE(wait(slotOf(alignment->approve()), 60000));
    // Approving the gains leads to the same step again, now with the crossover proposal, so the
    // end of busy is awaited too.
    ASSERT_TRUE(until([&] { return state().step == AiAlignmentStep::proposal && !state().busy; }, 60000)) << error();
    EXPECT_EQ(processor.state().channels[0].gainTenths, -20);
    EXPECT_EQ(processor.state().channels[2].gainTenths, -40);
    // Checked before the limits are raised: the woofer goes from -3.0 to -2.0 dB, yet no output
    // may have passed the earlier limits while this was being written.
    expectNoUnaskedRise("while the gains were written");
    allowTheLevelsOfNow();

    processor.dropConnection();
    QTest::qWait(500);
    // Taking the automation away is what the test does for the lost link; the tie then goes from
    // connected to lost, and the new automation below moves it to resuming.
    alignment->setAutomation(nullptr);
    EXPECT_EQ(alignment->tie(), ProcessorTie::lost);
    // Changes the gains while nobody is connected, so that finding -20 and -40 later proves a
    // second write and not leftover values.
    processor.changeState([](SimulatedProcessorState& s) {
        for (SimulatedChannel& channel : s.channels) channel.gainTenths = -30;
    });
    processor.startLevelWatch();  // someone at the processor put the gains back by hand
    processor.reconnect();
    // The order matters: a new controller, its connection, and only then an automation built on
    // it.
    controller = DeviceControlController::create(watched, clock, passwords);
    connectProcessor();
    automation = newAutomation();
    alignment->setAutomation(automation);
    EXPECT_EQ(alignment->tie(), ProcessorTie::resuming);
    ASSERT_TRUE(wait(alignment->resumeAfterReconnect(), 60000));
    EXPECT_EQ(alignment->tie(), ProcessorTie::connected);
    EXPECT_EQ(processor.state().channels[0].gainTenths, -20) << "the approved gains are written again first";
    EXPECT_EQ(processor.state().channels[2].gainTenths, -40);
    expectNoUnaskedRise("while the session's settings went back after the drop");

    ASSERT_TRUE(wait(slotOf(alignment->approve()), 60000));  // the crossover
    expectNoUnaskedRise("while the crossover was written");

    // Delays and polarity, with a probe after the ways; then the whole system with the proof by inversion.
    ASSERT_NO_FATAL_FAILURE(measureRound("set_b", true));
    // The probe flips a way for one take; the flip must not remain once the round is over.
    EXPECT_FALSE(processor.state().channels[2].inverted) << "the probe's polarity went back";
    expectNoUnaskedRise("while the round with the probe was measured");
    ASSERT_NO_FATAL_FAILURE(measureRound("set_c"));
    expectNoUnaskedRise("while the whole system was measured");

    // The verification inverts the tweeter; the check captures the sum and the service confirms.
    ASSERT_TRUE(until([&] { return state().step == AiAlignmentStep::completed && !state().busy; }, 120000))
        << error();
    EXPECT_EQ(alignment->finalInversionResult(), true);
    EXPECT_TRUE(processor.state().channels[2].inverted) << "the confirmed inversion stays";
    // One body for each of set_a, set_b and set_c; the capture of the final check is not counted
    // among them.
    EXPECT_EQ(script.bodiesOf(id, "measurements").size(), 3);

    // The session ends: the client's master comes back, the new alignment's gains stay.
    for (int ch = 0; ch < processor.profile().channels; ++ch)
        allowed[size_t(ch)] = std::max(allowed[size_t(ch)], (-60 + processor.state().channels[size_t(ch)].gainTenths) / 10.0);
    // The limits above use the client's master, since the processor may still hold the session's
    // own: for the woofer (-60 - 20) / 10 gives -8.0 dB. Without this, restoring the master over
    // the new gains could count as a rise.
    alignment->abandonSession();
    // Present only if leaving still has work to do. The slot is copied, so the wait does not rely
    // on the controller keeping it.
    if (alignment->leaving()) {
        const AsyncSlot<Nothing> leaving = *alignment->leaving();
        ASSERT_TRUE(wait(leaving, 60000));
    }
    alignment.reset();
    // Polled, because the give-back may go on after the controller is destroyed.
    ASSERT_TRUE(until([&] { return processor.state().masterTenths == -60; }, 30000));
    expectNoUnaskedRise("while the client's settings went back");
    EXPECT_EQ(processor.state().channels[0].gainTenths, -20);
    EXPECT_EQ(processor.state().channels[1].gainTenths, -20);
    EXPECT_EQ(processor.state().channels[2].gainTenths, -40);
    for (int ch = 3; ch < processor.profile().channels; ++ch)
        EXPECT_EQ(processor.state().channels[size_t(ch)].gainTenths, -30) << "an undeclared channel, " << ch;
    for (const SimulatedChannel& channel : processor.state().channels) EXPECT_FALSE(channel.muted);

    // Reads the plan through a new plan store over the same preferences, so it checks what was
    // stored and not what a controller remembers.
    const std::optional<AlignmentPlan> plan = PrefsPlanStore(*store).loadPlan();
    ASSERT_TRUE(plan) << "\"dc_plan\" holds the session's plan";
    ASSERT_EQ(plan->vias().size(), 2u);
    EXPECT_EQ(plan->sessionId(), id);
    for (const ViaTarget& via : plan->vias()) {
        const bool tweeter = via.viaId == "tweeter";
        EXPECT_EQ(via.gainDb, tweeter ? -4.0 : -2.0) << via.viaId.toStdString();
        EXPECT_EQ(via.polarityInverted, tweeter) << "as the processor holds it after the confirmed inversion";
        // Each way is checked on the side facing the crossover: the tweeter's high-pass and the
        // woofer's low-pass.
        EXPECT_EQ(tweeter ? via.hpfHz : via.lpfHz, 2000.0) << via.viaId.toStdString();
    }
}

// The same measured session against the local alignment service: its proposals come from what the
// interface engine measured through the monitor, and the session reaches the end.
class PulseMeasuredSessionOnTheService : public PulseMeasuredSession {
protected:
    // The fixture is constructed before SetUp runs, so the flag is set in time to choose the
    // server.
    PulseMeasuredSessionOnTheService() { onTheService = true; }
};

// The simulated processor is not in the sound path, so both ways are measured as the same signal
// whatever is written to it. That makes the expected answers known: equal gains, equal delays, no
// inversion.
TEST_F(PulseMeasuredSessionOnTheService, RunsToTheEndOnTheMeasurementsItWasSent) {
    const QList<AiViaConfig> vias{{"woofer", "woofer", {}, {0, 1}}, {"tweeter", "tweeter", {}, {2}}};
    allowTheLevelsOfNow();
    processor.startLevelWatch();
    ASSERT_TRUE(wait(slotOf(alignment->startSession({.engine = AlignmentEngineKind::interface, .vias = vias})), 60000));
    ASSERT_TRUE(state().session) << error();
    EXPECT_TRUE(state().session->acceptsSetBPolarityProbe);

    ASSERT_NO_FATAL_FAILURE(passLevelSetup());

    ASSERT_NO_FATAL_FAILURE(measureRound("set_a"));
    expectNoUnaskedRise("while the ways were measured alone");
    ASSERT_EQ(state().step, AiAlignmentStep::proposal) << error();
    // Both ways measure the same monitor: no gain to tell them apart.
    const Json gains = state().session->proposals["gain"];
    ASSERT_EQ(gains["decisions"].size(), 2u) << gains.dump();
    for (const Json& decision : gains["decisions"])
        EXPECT_NEAR(decision["chosen"]["gain_db"]["realizable"].get<double>(), 0.0, 0.5) << decision.dump();
    ASSERT_TRUE(wait(slotOf(alignment->approve()), 60000));
    ASSERT_TRUE(until([&] { return state().step == AiAlignmentStep::proposal && !state().busy; }, 60000)) << error();
    // The levels that follow from the service's own proposals are not known in advance, so they
    // become the new limits after each approval and the watch starts again from there.
    allowTheLevelsOfNow();
    processor.startLevelWatch();
    ASSERT_TRUE(wait(slotOf(alignment->approve()), 60000));  // the crossover
    allowTheLevelsOfNow();
    processor.startLevelWatch();

    ASSERT_NO_FATAL_FAILURE(measureRound("set_b", true));
    EXPECT_FALSE(processor.state().channels[2].inverted) << "the probe's polarity went back";
    ASSERT_TRUE(until([&] { return state().step == AiAlignmentStep::proposal && !state().busy; }, 60000)) << error();
    // Here set_b is answered with a delay and polarity proposal to approve, while the scripted
    // session goes straight on to set_c.
    const Json alignmentProposal = state().session->proposals["alignment"];
    for (const Json& via : alignmentProposal["chosen"]["vias"]) {
        // The margin of 0.05 ms is 2.4 samples at 48 kHz.
        EXPECT_NEAR(via["delay_ms"]["realizable"].get<double>(), 0.0, 0.05) << "one monitor, one arrival";
        EXPECT_FALSE(via["inverted"].get<bool>());
    }
    ASSERT_TRUE(wait(slotOf(alignment->approve()), 60000));
    allowTheLevelsOfNow();
    processor.startLevelWatch();

    ASSERT_NO_FATAL_FAILURE(measureRound("set_c"));
    expectNoUnaskedRise("while the whole system was measured");
    // This session ends with a verdict to approve, not with an inversion to prove: the last
    // approval answers the pending interrupt and completes it.
    ASSERT_TRUE(until([&] { return state().step == AiAlignmentStep::verdict && !state().busy; }, 60000)) << error();
    ASSERT_TRUE(state().session->pendingInterrupt);
    const std::optional<Json> report = state().session->verificationReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->value("verdict", ""), "aprovado") << report->dump();
    ASSERT_TRUE(wait(slotOf(alignment->approve()), 60000));
    ASSERT_TRUE(until([&] { return state().step == AiAlignmentStep::completed && !state().busy; }, 60000)) << error();
    EXPECT_TRUE(state().session->isCompleted());
}

}  // namespace
}  // namespace quorvalen

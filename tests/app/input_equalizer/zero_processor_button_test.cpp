/*
 * Drives the zero button in a test host and checks when it may write to the simulated Sarvik:
 * after a long enough hold, while unlocked, and with no session id stored. Each test calls host()
 * first, since that connects, builds the button and clears the haptics recorded so far; then it
 * presses target(). Results are read from the simulator's channels, the commands sent since a
 * mark, the signs on screen and the two counters that the button's callbacks raise.
 */
#include <QHBoxLayout>
#include <QPushButton>

#include "equalizer_fixture.h"
#include "screens/system_view/widgets/framed_target.h"
#include "screens/system_view/widgets/held_target.h"
#include "screens/system_view/widgets/zero_processor_button.h"
#include "services/ai_backend_settings_service.h"

namespace quorvalen::testing {
namespace {

// The zero-processor button in a test host, over the app-wide connection to the Sarvik; the session
// check reads the stored active session id afresh, as the setup screen does.
class ZeroButton : public EqualizerFixture {
protected:
    ZeroProcessorButton* button = nullptr;
    int sessionsFound = 0;
    int checks = 0;

    void SetUp() override {
        EqualizerFixture::SetUp();
        sarvik.setState(SimulatedProcessorState::sample(ProcessorProfile::sarvik()));
    }

    void host(bool locked = false) {
        connectSarvik();
        auto* page = new QWidget;
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(40, 40, 40, 40);
        // The check runs after host() has returned, so the lambda copies this pointer; capturing
        // the local by reference would leave it dangling.
        PreferenceStore* store = &preferences();
        button = new ZeroProcessorButton(
            connection->controller(), clock, locked,
            [this, store]() -> QCoro::Task<bool> {
                ++checks;
                co_return AiBackendSettingsService(*store, {}).loadActiveSessionId().has_value();
            },
            [this] { ++sessionsFound; });
        button->setObjectName("processor_setup_zero");
        row->addWidget(button);
        row->addStretch(1);
        app.navigator().pushPage(page, QStringLiteral("zero_host"));
        settle(Millis(400));
        impacts.clear();
    }
    // The lock decides which widget takes the press. The cast gives both branches one common type,
    // which the conditional needs.
    QWidget* target() { return button->isLocked() ? static_cast<QWidget*>(button->lockedTarget()) : button->heldTarget(); }
    void hold(Millis time) {
        press(target());
        settle(time);
        release(target());
        settle(Millis(50));
    }
    // Looks at gain, delay and inversion only, so other settings of a channel could differ and
    // this would still be true.
    bool zeroed() const {
        for (const auto& channel : sarvik.state().channels)
            if (channel.gainTenths != 0 || channel.delaySamples != 0 || channel.inverted) return false;
        return true;
    }
};

TEST_F(ZeroButton, OnlyAFullHoldZeroesAndItZeroesAtOnce) {
    host();
    const SimulatedProcessorState before = sarvik.state();
    const int from = mark();
    hold(Millis(700));
    EXPECT_EQ(button->heldTarget()->holdValue(), 0.0);
    settle(Millis(3000));
    EXPECT_EQ(sarvik.state(), before);
    EXPECT_EQ(commandsSince(from), QStringList());
    EXPECT_TRUE(impacts.isEmpty());

    // The button is still down when the next checks run, so the hold time starts the zeroing and
    // not the release: 700 ms was too short, 800 ms is enough.
    press(target());
    settle(Millis(800));
    EXPECT_TRUE(connection->controller()->isZeroingProcessor());
    EXPECT_TRUE(shown("processor_zeroing"));
    EXPECT_FALSE(shown("held_target_question"));
    shoot("zero_processor_zeroing");
    release(target());
    settle(Millis(60000));
    EXPECT_TRUE(zeroed());
    EXPECT_TRUE(shown("processor_zero_sign"));
    EXPECT_EQ(impacts, QList<HapticImpact>{HapticImpact::light});
    EXPECT_EQ(sessionsFound, 0);
    // One check is not enough, because a session can also open after the zeroing has begun.
    EXPECT_GE(checks, 2);
}

TEST_F(ZeroButton, ASessionOpenBeforeTheStartWritesNothingAndIsReported) {
    host();
    // Stored after the button was built, so only a fresh read when the zeroing is due to start can
    // find it.
    preferences().setString("ai_active_session_id", "session-7");
    const int from = mark();
    hold(Millis(900));
    settle(Millis(10000));
    EXPECT_EQ(commandsSince(from), QStringList());
    EXPECT_EQ(sessionsFound, 1);
    EXPECT_EQ(impacts, QList<HapticImpact>{HapticImpact::heavy});
}

TEST_F(ZeroButton, ASessionOpeningDuringTheZeroingStopsTheSendingAndLeavesTheWarning) {
    host();
    // The first output write brings an alignment session up, as another device could.
    PreferenceStore* store = &preferences();
    int outputWrites = 0;
    // The counter goes up only when both prefix tests pass, so commands starting with [100][-1] do
    // not count, and the id is stored once, on the first counted write.
    sarvik.setCommandHook([&](const QString& command, SimulatedProcessorState&) {
        if (command.startsWith("[100][") && !command.startsWith("[100][-1]") && ++outputWrites == 1)
            store->setString("ai_active_session_id", "late-session");
    });
    hold(Millis(850));
    settle(Millis(60000));
    EXPECT_FALSE(zeroed());
    EXPECT_EQ(outputWrites, 1);
    EXPECT_TRUE(connection->controller()->lastZeroingIncomplete());
    EXPECT_TRUE(shown("processor_zero_not_confirmed"));
    EXPECT_EQ(sessionsFound, 1);
    EXPECT_EQ(impacts, QList<HapticImpact>{HapticImpact::heavy});
    shoot("zero_processor_not_confirmed");
}

TEST_F(ZeroButton, LockedItShowsTheLockAndNeverZeroes) {
    host(true);
    EXPECT_TRUE(shown("processor_zero_locked"));
    EXPECT_FALSE(button->heldTarget()->isVisible());
    EXPECT_TRUE(button->lockedTarget()->isDimmed());
    EXPECT_EQ(button->lockedTarget()->toolTip(), "Zero: locked while an alignment session is open");
    const int from = mark();
    // Almost twice the 800 ms that starts a zeroing on the unlocked button.
    hold(Millis(1500));
    click(button->lockedTarget());
    settle(Millis(5000));
    EXPECT_EQ(commandsSince(from), QStringList());
    EXPECT_TRUE(impacts.isEmpty());
    shoot("zero_processor_locked");

    button->setLocked(false);
    settle(Millis(50));
    EXPECT_TRUE(shown("processor_zero_sign"));
}

TEST_F(ZeroButton, WithAccessibleNavigationATapAsksAndCancelDoesNothing) {
    host();
    AccessibleNavigation::setActive(true);
    const int from = mark();
    click(target());
    settle(Millis(400));
    auto* cancel = find<QPushButton>("held_target_cancel");
    ASSERT_NE(cancel, nullptr);
    click(cancel);
    settle(Millis(5000));
    EXPECT_EQ(commandsSince(from), QStringList());
    // The question comes before the session check, so a cancelled tap never gets as far as reading
    // the store.
    EXPECT_EQ(checks, 0);
}

}  // namespace
}  // namespace quorvalen::testing

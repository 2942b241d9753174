/*
 * Checks how PhoneVolume turns replies of the native volume channel into a level and an optional
 * step count. The rig installs a handler with one fixed reply, starts a read or a raise on the
 * virtual clock and keeps the outcome in last. The flag answered tells a finished call without a
 * reading from a call that is still waiting, as last is empty in both cases.
 */
#include <gtest/gtest.h>

#include <QVariantMap>
#include <limits>

#include "screens/ai_alignment/services/phone_volume.h"
#include "support/fake_method_channels.h"
#include "support/task_tracking.h"
#include "support/virtual_scheduler.h"

using namespace quorvalen;
using namespace quorvalen::testing;

namespace {

struct VolumeRig {
    // Declared before the volume, which is built with this clock, so the clock exists first and is
    // destroyed after it.
    VirtualScheduler clock;
    std::shared_ptr<FakeMethodChannels> channels = std::make_shared<FakeMethodChannels>();
    PhoneVolume volume{channels, clock};
    std::optional<PhoneVolumeReading> last;
    bool answered = false;

    // The same reply goes to any method; nullopt stands for a handler that never replies.
    void answerWith(std::optional<platform::MethodReply> reply) {
        channels->setHandler(PhoneVolume::kChannelName, [reply](const QString&, const QVariant&) { return reply; });
    }
    std::shared_ptr<TaskResult> run(QCoro::Task<std::optional<PhoneVolumeReading>> task) {
        // Only the flag is cleared; last keeps the reading of an earlier run until the new task
        // completes.
        answered = false;
        auto t = track(keep(std::move(task)));
        clock.runDue();
        return t;
    }
    QCoro::Task<void> keep(QCoro::Task<std::optional<PhoneVolumeReading>> task) {
        last = co_await std::move(task);
        answered = true;
    }
};

}  // namespace

TEST(PhoneVolume, AnswersAreReadAsTheirKindSays) {
    // Whole steps come first: 12 of 15 gives 12 / 15 = 0.8 and keeps the 15. A step sent as 3.0 is
    // no whole-number type, so the level is used and no step count is given. A maxStep of 0 gives
    // no reading even with a level beside it, and so do a fixed volume, an infinite level and a
    // level sent as text.
    const struct {
        QVariant answer;
        std::optional<PhoneVolumeReading> expected;
    } cases[] = {
        {QVariantMap{{"step", 12}, {"maxStep", 15}}, PhoneVolumeReading{0.8, 15}},
        {QVariantMap{{"isFixed", true}, {"level", 1.0}}, std::nullopt},
        {QVariantMap{{"isFixed", false}, {"level", 0.5}}, PhoneVolumeReading{0.5, std::nullopt}},
        {QVariantMap{{"level", 1}}, PhoneVolumeReading{1.0, std::nullopt}},
        {QVariantMap{{"step", 3}, {"maxStep", 0}, {"level", 0.5}}, std::nullopt},
        {QVariantMap{{"step", 3.0}, {"maxStep", 15}, {"level", 0.25}}, PhoneVolumeReading{0.25, std::nullopt}},
        {QVariantMap{{"level", std::numeric_limits<double>::infinity()}}, std::nullopt},
        {QVariantMap{{"level", "0.5"}}, std::nullopt},
        {QVariant(0.5), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const auto& c : cases) {
        VolumeRig rig;
        rig.answerWith(FakeMethodChannels::success(c.answer));
        auto t = rig.run(rig.volume.read());
        ASSERT_TRUE(t->done);
        ASSERT_FALSE(t->error) << *t->error;
        EXPECT_EQ(rig.last, c.expected) << c.answer.toString().toStdString();
    }
}

TEST(PhoneVolume, RaiseSendsTheStepAndMissingOrFailingHandlersReadNone) {
    VolumeRig rig;
    rig.answerWith(FakeMethodChannels::success(QVariantMap{{"step", 15}, {"maxStep", 15}}));
    rig.run(rig.volume.raiseTo(15));
    EXPECT_EQ(rig.last, (PhoneVolumeReading{1.0, 15}));
    ASSERT_EQ(rig.channels->calls().size(), 1u);
    EXPECT_EQ(rig.channels->calls()[0].channel, "quorvalen/phone_volume");
    EXPECT_EQ(rig.channels->calls()[0].method, "raiseTo");
    // Only the wanted step is sent; the reading comes from the reply, where 15 of 15 gives the
    // level 1.0.
    EXPECT_EQ(rig.channels->calls()[0].arguments, QVariant(QVariantMap{{"step", 15}}));

    VolumeRig failing;  // a platform error is logged and reads none
    failing.answerWith(FakeMethodChannels::error("busy"));
    failing.run(failing.volume.read());
    EXPECT_TRUE(failing.answered);
    EXPECT_FALSE(failing.last);
    VolumeRig none;  // the desktop: no handler
    none.run(none.volume.read());
    EXPECT_TRUE(none.answered);
    EXPECT_FALSE(none.last);
}

TEST(PhoneVolume, NoAnswerWithin300MsReadsNone) {
    VolumeRig rig;
    rig.answerWith(std::nullopt);
    // The handler is called but stays silent, so the task is still open after the due work and
    // ends only when the clock reaches 300 ms.
    auto t = rig.run(rig.volume.read());
    rig.clock.advance(Millis(299));
    EXPECT_FALSE(rig.answered);
    rig.clock.advance(Millis(1));
    EXPECT_TRUE(rig.answered);
    EXPECT_FALSE(rig.last);
    EXPECT_TRUE(t->done);
}

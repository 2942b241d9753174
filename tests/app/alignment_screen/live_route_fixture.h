/*
 * Carries the alignment route through virtual time together with a simulated processor. Time moves
 * in 20 ms steps in run, and everything that waits, such as connectSarvik and runServed, goes
 * through it. useTheRoutesOwnController stores a callback in adjustOptions and does not touch an
 * app that is already running. The processor is built on the running app's scheduler, so
 * connectSarvik needs the app to exist.
 */
#pragma once

#include <QCoreApplication>
#include <QTest>
#include <functional>
#include <memory>

#include "screens/ai_alignment/screen/alignment_screen_controller.h"
#include "screens/device_control/services/async_slot.h"
#include "screens/device_control/services/processor_connection.h"
#include "scripted_controller.h"
#include "services/auth_provider.h"
#include "support/local_http_server.h"
#include "support/scripted_auth_provider.h"
#include "support/scripted_cloud_auth.h"
#include "support/simulated_processor/simulated_processor.h"

namespace quorvalen {

// The alignment route, over the scripted controller or, after useTheRoutesOwnController, over the
// route's own; the simulated processor through the app's connection on demand.
class LiveRouteTest : public AlignmentScreenTest {
protected:
    void TearDown() override {
        // The app goes before the processor, because addProcessor was handed a reference to it and
        // the app's connection may still use it while closing.
        AlignmentScreenTest::TearDown();
        app.reset();
        processor.reset();
    }
    void run(Millis total, const std::function<bool()>& until = {}) {
        // Whole steps are taken, so a total of 50 ms moves time by 60 ms. The condition is checked
        // after a step, so one step runs even if it already holds.
        for (Millis passed{0}; passed < total; passed += Millis(20)) {
            app->scheduler().advance(Millis(20));
            settle();
            // Nothing returns to an event loop between steps, so widgets marked with deleteLater
            // are deleted here.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (until && until()) return;
        }
    }
    QWidget* inWindow(const char* key) const {
        // Several widgets may carry the same object name, so the first visible one is taken. With
        // none visible the result is null, which press reports as a failure.
        for (QWidget* widget : app->window().findChildren<QWidget*>(key))
            if (widget->isVisible()) return widget;
        return nullptr;
    }
    void press(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    void connectSarvik() {
        processor = std::make_unique<testing::SimulatedProcessor>(app->scheduler(), ProcessorProfile::sarvik());
        testing::SimulatedProcessorState state = testing::SimulatedProcessorState::neutral(ProcessorProfile::sarvik());
        for (testing::SimulatedChannel& channel : state.channels) {
            channel.gainTenths = -60;
            channel.delaySamples = 48;
        }
        processor->setState(state);
        central->addProcessor("44:44", *processor);
        // Connecting finishes asynchronously, so run moves time until the slot is done, for at
        // most 20 s of virtual time.
        auto connected = slotOf(ProcessorConnection::instance()->connect({"44:44", "Nimbra Sarvik", -60, &ProcessorProfile::sarvik()}));
        run(Millis(20000), [&] { return connected.isDone(); });
        ASSERT_NE(ProcessorConnection::instance()->controller(), nullptr);
        processor->startLevelWatch();
    }

    // The route makes its own controller; the account is signed in, the backend is the local server.
    void useTheRoutesOwnController() {
        auto cloud = std::make_shared<testing::ScriptedCloudAuth>();
        cloud->addAccount("ana@example.com", {"uid-1", "secret1", true});
        cloud->signInAs("ana@example.com");
        // The callbacks hold the shared pointer by value, which keeps the scripted accounts alive
        // after this method returns.
        adjustOptions = [cloud](testing::AppHarnessOptions& options) {
            options.backendBaseUrl = QStringLiteral("https://backend.example");
            options.configureServices = [cloud](AppServices& services) {
                services.makeAlignmentController = makeLiveAlignmentController;
                services.makeAuthProvider = testing::scriptedAuthProviderFactory(cloud);
            };
        };
    }
    // Moves virtual time on while the local server answers, until the condition holds.
    bool runServed(Millis total, const std::function<bool()>& until) {
        // Here the condition is checked before a step, so nothing runs if it already holds. The
        // last check on return also counts a condition met in the final step.
        for (Millis passed{0}; passed < total && !until(); passed += Millis(20)) {
            testing::LocalHttpServer::waitFor(until, 2);
            run(Millis(20));
        }
        return until();
    }

    std::unique_ptr<testing::SimulatedProcessor> processor;
};

}  // namespace quorvalen

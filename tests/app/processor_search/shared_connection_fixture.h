#pragma once

#include "rta_app.h"
#include "screens/device_control/puck/processor_puck.h"
#include "widgets/layer_stack.h"
#include "screens/device_control/quick_panel/processor_quick_panel.h"
#include "search_fixture.h"

namespace quorvalen::testing {

// The started application's app-wide connection to the simulated processors, and the quick panel
// the floating button opens over the page.
class SharedConnectionFixture : public SearchFixture {
protected:
    std::shared_ptr<ProcessorConnection> shared;

    void SetUp() override {
        SearchFixture::SetUp();
        shared = ProcessorConnection::instance();
        ASSERT_NE(shared, nullptr);
    }

    void TearDown() override {
        if (ProcessorPuck* shown = puck(); shown && shown->panelOpen()) shown->togglePanel();
        settle(Millis(100));
        auto leaving = slotOf(shared->disconnect());
        SearchFixture::TearDown();
    }

    ProcessorPuck* puck() {
        return qobject_cast<ProcessorPuck*>(app.root().layers().layer(AppLayer::processorButton));
    }

    void connectTo(const QString& id, const QString& name, const ProcessorProfile& profile) {
        auto done = slotOf(shared->connect({id, name, -60, &profile}));
        for (int i = 0; i < 400 && !(shared->status() == ProcessorStatus::ready && shared->controller() &&
                                     shared->controller()->snapshot());
             ++i)
            settle(Millis(50));
        ASSERT_EQ(shared->status(), ProcessorStatus::ready);
        settle(Millis(200));
    }
    void connectLumetra() { connectTo(lumetraId, "Nimbra Lumetra", ProcessorProfile::lumetra()); }
    void connectSarvik() { connectTo(sarvikId, "Nimbra Sarvik", ProcessorProfile::sarvik()); }

    ProcessorQuickPanel* openPanel() {
        ProcessorPuck::openPanel();
        settle();
        return panel();
    }
    // Lets a re-read of the panel run to its end.
    void waitWhileBusy(ProcessorQuickPanel* shown) {
        for (int i = 0; i < 200 && shown->busy(); ++i) settle(Millis(100));
        ASSERT_FALSE(shown->busy());
    }

    ProcessorQuickPanel* panel() { return find<ProcessorQuickPanel>("processor_quick_panel"); }

    // Background and foreground reads both ask for every block; the low-pass block only comes with them.
    int reads(const SimulatedProcessor& processor) const { return int(processor.commands().count("Q;")); }
};

}  // namespace quorvalen::testing

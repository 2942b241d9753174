#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/storage/preference_store.h"
#include "navigation/navigator.h"
#include "rta_app.h"
#include "screens/device_control/services/async_slot.h"
#include "screens/device_control/services/ble_processor_link.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/services/processor_password_store.h"
#include "screens/device_control/services/silence_watched_link.h"
#include "screens/device_control/widgets/param_slider.h"
#include "screens/device_control/widgets/thumb_slider.h"
#include "screens/device_control/widgets/nudge_button.h"
#include "screens/device_control/widgets/value_keypad.h"
#include "support/app_harness.h"
#include "support/ble/fake_ble_central.h"
#include "support/screenshots.h"
#include "support/simulated_processor/simulated_processor.h"

namespace quorvalen::testing {

// A started application whose page is one processor tab over a controller connected through the fake
// central to the simulated processor (a Lumetra), all on the harness's virtual clock.
class TabFixture : public ::testing::Test {
protected:
    AppHarness app;
    VirtualScheduler& clock = app.scheduler();
    const QString id = QStringLiteral("AA:BB:CC:00:00:02");
    std::shared_ptr<FakeBleCentral> central = std::make_shared<FakeBleCentral>(clock);
    std::shared_ptr<BleProcessorLink> ble = BleProcessorLink::create(central, clock);
    std::shared_ptr<SilenceWatchedLink> watched = SilenceWatchedLink::create(ble, clock);
    SimulatedProcessor processor{clock, ProcessorProfile::lumetra()};
    QTemporaryDir folder;
    PreferenceStore preferences{folder.filePath("prefs.json")};
    std::shared_ptr<DeviceControlController> controller =
        DeviceControlController::create(watched, clock, std::make_shared<PrefsPasswordStore>(preferences));

    void SetUp() override {
        ASSERT_TRUE(app.start());
        app.window().resize(720, 900);
        app.window().show();
        // Home's stage rests under a plain page while the processor connects on the virtual clock.
        app.navigator().pushPage(new QWidget, QStringLiteral("tab_base"));
        clock.runDue();
        central->addProcessor(id, processor);
        processor.setState(SimulatedProcessorState::neutral(ProcessorProfile::lumetra()));
    }

    void TearDown() override { controller->dispose(false); }

    // Changes the processor's state, then connects and reads it.
    void connect(const std::function<void(SimulatedProcessorState&)>& change = {}) {
        if (change) processor.changeState(change);
        auto done = slotOf(controller->connect({id, "Nimbra Lumetra", -60, &ProcessorProfile::lumetra()}));
        clock.advance(Millis(20000));
        ASSERT_TRUE(done.isDone());
        ASSERT_EQ(controller->step(), DeviceControlStep::ready);
    }

    template <typename Tab>
    Tab* host() {
        auto* tab = new Tab(controller, clock);
        app.navigator().pushPage(tab, QStringLiteral("tab_host"));
        QCoreApplication::sendPostedEvents();
        clock.runDue();
        return tab;
    }

    template <typename T = QWidget>
    T* find(QWidget* in, const QString& key) {
        T* found = in->findChild<T*>(key);
        EXPECT_NE(found, nullptr) << key.toStdString();
        return found;
    }

    void click(QWidget* widget, QPoint at = {}) {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.isNull() ? widget->rect().center() : at);
        clock.runDue();
    }

    // Lets every write and read back reach the processor and come back.
    void settle(Millis budget = Millis(30000)) { clock.advance(budget); }

    // The commands written from the mark on.
    QStringList commandsSince(int mark) const { return processor.commands().mid(mark); }
    int mark() const { return int(processor.commands().size()); }

    // Drags the slider's thumb by dx in steps, without releasing when held.
    void dragThumb(ThumbSlider* slider, double dx, bool release = true) {
        const QPoint start = slider->thumbCenter().toPoint();
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, start);
        for (int i = 1; i <= 8; ++i) {
            QMouseEvent move(QEvent::MouseMove, QPointF(start) + QPointF(dx * i / 8, 0),
                             slider->mapToGlobal(QPointF(start) + QPointF(dx * i / 8, 0)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(slider, &move);
        }
        if (release) QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, start + QPoint(int(dx), 0));
        clock.runDue();
    }

    QWidget* valueChip(ParamSlider* slider) { return find(slider, "param_slider_value"); }

    // Taps the slider's value and gives the keypad it opened.
    ValueDialog* openKeypad(ParamSlider* slider) {
        click(valueChip(slider));
        clock.advance(Millis(50));
        return shownKeypad();
    }

    // The open keypad, or null.
    ValueDialog* shownKeypad() {
        for (ValueDialog* dialog : app.window().findChildren<ValueDialog*>("value_keypad"))
            if (dialog->isOpen() && dialog->isVisible()) return dialog;
        return nullptr;
    }

    void type(ValueDialog* dialog, const QString& text) {
        auto* field = dialog->findChild<QLineEdit*>("value_keypad_field");
        field->selectAll();
        QTest::keyClicks(field, text);
        clock.runDue();
    }

    // The tile of a nudge button, for presses.
    QWidget* nudge(ParamSlider* slider, int direction) {
        return (direction > 0 ? slider->plusButton() : slider->minusButton())->tile();
    }

    QColor paletteText(QWidget* widget) { return widget->palette().color(QPalette::WindowText); }
};

}  // namespace quorvalen::testing

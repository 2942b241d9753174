// The lab's dialogs on the app's navigator, and the sidebar edge handle.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "screens/landing/dialogs/hsv_color_picker_dialog.h"
#include "screens/landing/widgets/sidebar_edge_handle.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "support/app_harness.h"
#include "support/screenshots.h"
#include "support/task_tracking.h"

namespace quorvalen {
namespace {

using testing::saveScreenshot;

using PickedColor = std::optional<std::optional<QColor>>;

QCoro::Task<void> pickInto(std::shared_ptr<PickedColor> out, QWidget* context, QColor initial) {
    *out = co_await showHsvColorPickerDialog(context, initial, QStringLiteral("curve_color"), QStringLiteral("Magnitude curve color"));
}

class LabDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app.start());
        app.window().resize(900, 700);
        app.window().show();
        settle();
    }
    void settle(int rounds = 6) {
        for (int i = 0; i < rounds; ++i) {
            app.scheduler().runDue();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
    }
    template <typename T>
    T* find(const QString& key) {
        for (T* widget : app.window().findChildren<T*>(key))
            if (widget->isVisible()) return widget;
        return nullptr;
    }
    std::shared_ptr<PickedColor> openPicker(QColor initial) {
        auto picked = std::make_shared<PickedColor>();
        testing::track(pickInto(picked, &app.window(), initial));
        settle();
        return picked;
    }
    HsvColorPickerDialog* picker() { return find<HsvColorPickerDialog>("curve_color_dialog"); }
    void click(QWidget* widget, QPoint at = {}) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
        settle();
    }

    testing::AppHarness app;
};

TEST_F(LabDialogsTest, SavingUnchangedGivesTheFullyBrightOpaqueColour) {
    auto picked = openPicker(QColor::fromHsvF(30 / 360.0, 1.0, 0.5, 0.0));
    ASSERT_NE(picker(), nullptr);
    EXPECT_NEAR(picker()->hue(), 30, 1e-4);
    EXPECT_DOUBLE_EQ(picker()->saturation(), 1);
    saveScreenshot(app.window(), "lab_color_picker");
    click(find<QAbstractButton>("curve_color_save_button"));
    ASSERT_TRUE(picked->has_value());
    ASSERT_TRUE(picked->value().has_value());
    const QColor colour = *picked->value();
    EXPECT_EQ(colour.rgba(), QColor::fromHsvF(30 / 360.0, 1, 1, 1).rgba());
    EXPECT_EQ(colour.alpha(), 255);
    EXPECT_EQ(colour.red(), 255);
    EXPECT_EQ(picker(), nullptr);
}

TEST_F(LabDialogsTest, SlidersSetHueAndSaturationAcrossTheirWidth) {
    auto picked = openPicker(QColor(128, 128, 128));
    HsvColorPickerDialog* dialog = picker();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->hue(), 0) << "a grey has no hue";
    EXPECT_EQ(dialog->saturation(), 0);
    auto* hue = find<HueSlider>("curve_color_hue_slider");
    auto* saturation = find<SaturationSlider>("curve_color_saturation_slider");
    ASSERT_NE(hue, nullptr);
    ASSERT_NE(saturation, nullptr);
    const int w = hue->trackWidth();
    EXPECT_EQ(w, int(HsvColorPickerDialog::contentWidthFor(app.window().width())));
    auto at = [](int trackX) { return QPoint(trackX + ColorTrackSlider::kThumbRoom, 14); };
    click(saturation, at(w / 2));
    EXPECT_NEAR(dialog->saturation(), 0.5, 0.01);
    EXPECT_EQ(saturation->painter().saturation, dialog->saturation()) << "the slider follows its report";
    click(hue, at(w - 1));
    EXPECT_NEAR(dialog->hue(), 360.0 * (w - 1) / w, 1e-9);
    click(hue, QPoint(2, 14));
    EXPECT_EQ(dialog->hue(), 0) << "left of the track";
    QTest::mousePress(hue, Qt::LeftButton, {}, at(w / 4));
    QMouseEvent beyond(QEvent::MouseMove, QPointF(at(w + 40)), hue->mapToGlobal(QPointF(at(w + 40))), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(hue, &beyond);
    QTest::mouseRelease(hue, Qt::LeftButton, {}, at(w + 10));
    EXPECT_DOUBLE_EQ(dialog->hue(), 360) << "a drag past the right end";
    EXPECT_EQ(dialog->currentColor().rgba(), QColor::fromHsvF(0, float(dialog->saturation()), 1).rgba()) << "360 is the red of 0";
    EXPECT_EQ(saturation->painter().hue, 360) << "the saturation track follows the hue";

    EXPECT_EQ(ColorTrackSlider::valueAt(-5, 200, 360), 0.0);
    EXPECT_EQ(ColorTrackSlider::valueAt(100, 200, 360), 180.0);
    EXPECT_FALSE(ColorTrackSlider::valueAt(NAN, 200, 360));
    EXPECT_FALSE(ColorTrackSlider::valueAt(10, 0, 360));

    click(find<QAbstractButton>("curve_color_cancel_button"));
    ASSERT_TRUE(picked->has_value());
    EXPECT_FALSE(picked->value().has_value()) << "cancel gives no colour";
}

TEST_F(LabDialogsTest, ATapOutsideThePickerGivesNoColour) {
    auto picked = openPicker(QColor(Qt::blue));
    HsvColorPickerDialog* dialog = picker();
    ASSERT_NE(dialog, nullptr);
    click(dialog->parentWidget(), QPoint(5, 5));
    ASSERT_TRUE(picked->has_value());
    EXPECT_FALSE(picked->value().has_value());
}

TEST_F(LabDialogsTest, TheSidebarEdgeHandleTogglesAndEasesItsLook) {
    auto* handle = new SidebarEdgeHandle(app.scheduler(), "saved_snapshots_sidebar_toggle",
                                         app.navigator().currentRoute()->content());
    int taps = 0;
    bool open = false;
    auto inputs = [&] {
        return SidebarEdgeHandle::Inputs{open, [&] { ++taps; }, open ? "Close" : "Open", SidebarEdgeSide::right,
                                         LineIconKind::chevronRight, LineIconKind::chevronLeft};
    };
    handle->setInputs(inputs());
    handle->move(20, 200);
    handle->show();
    handle->raise();
    settle();
    EXPECT_EQ(handle->size(), QSize(30, 56));
    EXPECT_EQ(handle->handleRect(), QRect(1, 0, 28, 56));
    EXPECT_EQ(handle->openness(), 0);
    EXPECT_EQ(handle->shownIcon(), LineIconKind::chevronLeft);
    click(handle);
    EXPECT_EQ(taps, 1);

    open = true;
    handle->setInputs(inputs());
    EXPECT_EQ(handle->toolTip(), "Close");
    EXPECT_EQ(handle->shownIcon(), LineIconKind::chevronRight);
    app.scheduler().advance(Millis(80));
    settle();
    EXPECT_GT(handle->openness(), 0.3);
    EXPECT_LT(handle->openness(), 1.0);
    app.scheduler().advance(Millis(120));
    settle();
    EXPECT_EQ(handle->openness(), 1.0);
    saveScreenshot(app.window(), "lab_sidebar_edge_handle");
}

TEST(ColorTrackPainters, WidthRulesAndRepaintTests) {
    EXPECT_EQ(HsvColorPickerDialog::contentWidthFor(1000), 320);
    EXPECT_EQ(HsvColorPickerDialog::contentWidthFor(300), 180);
    EXPECT_EQ(HsvColorPickerDialog::contentWidthFor(100), 140);
    EXPECT_EQ(HsvColorPickerDialog::contentWidthFor(INFINITY), 280);

    HueTrackPainter hue{30, Qt::white, {Qt::red, Qt::yellow}};
    EXPECT_FALSE((HueTrackPainter{30, Qt::white, {}}).shouldRepaint(hue));
    EXPECT_TRUE((HueTrackPainter{31, Qt::white, {}}).shouldRepaint(hue));
    EXPECT_TRUE((HueTrackPainter{30, Qt::black, {}}).shouldRepaint(hue));
    SaturationTrackPainter saturation{30, 0.5, Qt::white};
    EXPECT_FALSE((SaturationTrackPainter{30, 0.5, Qt::white}).shouldRepaint(saturation));
    EXPECT_TRUE((SaturationTrackPainter{30, 0.6, Qt::white}).shouldRepaint(saturation));

    // The thumb sits at the saturation: a grey's thumb at the left end, filled white.
    QImage image(200, 28, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        SaturationTrackPainter{0, 0, Qt::white}.paint(painter, image.size());
    }
    EXPECT_EQ(QColor(image.pixel(4, 14)), QColor(Qt::white));
    EXPECT_LT(QColor(image.pixel(190, 14)).green(), 20) << "the track runs to the full hue";
    // Nothing is drawn without a width.
    QImage empty(1, 28, QImage::Format_ARGB32);
    empty.fill(Qt::transparent);
    {
        QPainter painter(&empty);
        HueTrackPainter{0, Qt::white, {Qt::red}}.paint(painter, QSizeF(0, 28));
    }
    EXPECT_EQ(empty.pixel(0, 14), 0u);
}

}  // namespace
}  // namespace quorvalen

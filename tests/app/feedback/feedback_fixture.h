#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QPoint>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "navigation/navigator.h"
#include "navigation/route.h"
#include "rta_app.h"
#include "support/app_harness.h"
#include "support/screenshots.h"

namespace quorvalen {

// A started application in a shown window of a given size.
class FeedbackFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app.start());
        app.window().resize(1280, 800);
        app.window().show();
        app.scheduler().runDue();
    }

    QWidget* page() { return app.navigator().currentRoute()->content(); }

    // A click delivered through the window, so the widget under the point receives it.
    void clickWindowAt(const QPoint& windowPos) {
        QWindow* handle = app.window().windowHandle();
        ASSERT_NE(handle, nullptr);
        QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, windowPos);
        app.scheduler().runDue();
    }

    // A button covering the current page that counts its clicks.
    QWidget* buttonOverThePage(int& clicks) {
        auto* button = new QPushButton("beneath", page());
        button->setGeometry(0, 0, page()->width(), page()->height());
        button->show();
        QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
        return button;
    }

    void resizeWindow(int width, int height) {
        app.window().resize(width, height);
        QCoreApplication::sendPostedEvents();
        app.scheduler().runDue();
    }

    testing::AppHarness app;
};

using testing::screenshotFile;

}  // namespace quorvalen

#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>

#include "navigation/navigator.h"
#include "navigation/route.h"
#include "rta_app.h"
#include "support/app_harness.h"
#include "support/screenshots.h"

namespace quorvalen {

// A started application in a shown window whose current page hosts the widgets under test.
struct ShownApp {
    explicit ShownApp(AppLocale locale = AppLocale::english(), QSize size = {400, 800})
        : app([&] {
              testing::AppHarnessOptions options;
              options.systemLocale = locale;
              return options;
          }()) {
        EXPECT_TRUE(app.start());
        app.window().resize(size);
        app.window().show();
        // The views live on a plain page; home, under it, stands still.
        app.navigator().pushPage(new QWidget, QStringLiteral("views_base"));
        settle();
        host = new QWidget(app.navigator().currentRoute()->content());
        column = new QVBoxLayout(host);
        host->setGeometry(0, 0, size.width(), size.height());
        host->show();
    }
    void settle() {
        QCoreApplication::sendPostedEvents();
        app.scheduler().runDue();
        QCoreApplication::processEvents();
    }
    void advance(Millis time) {
        app.scheduler().advance(time);
        QCoreApplication::processEvents();
    }

    testing::AppHarness app;
    QWidget* host = nullptr;
    QVBoxLayout* column = nullptr;
};

}  // namespace quorvalen

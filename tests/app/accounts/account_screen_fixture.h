#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include "navigation/navigator.h"
#include "navigation/route.h"
#include "providers/app_scope.h"
#include "providers/app_services.h"
#include "services/account_erasure_client.h"
#include "services/auth_provider.h"
#include "support/app_harness.h"
#include "support/local_http_server.h"
#include "support/scripted_cloud_auth.h"
#include "widgets/app_notification_overlay.h"

namespace quorvalen {

// The app offscreen with an account object over the scripted authentication service, driven
// through its widgets by key.
class AccountScreenFixture : public ::testing::Test {
protected:
    void TearDown() override {
        if (app) app->scheduler().advance(Millis(10'000));
    }

    // Opens the route over home, or alone on the stack when asked.
    void open(const QString& route, bool cloudReady = true, bool alone = false) {
        testing::AppHarnessOptions options;
        options.configureServices = [this, cloudReady](AppServices& services) {
            // No floating processor button: its breathing frames would fill the virtual clock's queue.
            services.makeProcessorButton = nullptr;
            services.makeAuthProvider = [this, cloudReady](bool, AppScope& scope) {
                auto erasure = std::make_shared<AccountErasureClient>(scope.scheduler(), [this] { return backendUrl; });
                std::shared_ptr<platform::CloudAuth> service = realCloud ? realCloud : cloud;
                return std::make_unique<AuthProvider>(cloudReady, cloudReady ? service : nullptr, std::move(erasure));
            };
        };
        app = std::make_unique<testing::AppHarness>(options);
        ASSERT_TRUE(app->start());
        app->window().resize(900, 760);
        if (alone) app->navigator().pushNamedAndRemoveUntil(route, nullptr);
        else app->navigator().pushNamed(route);
        settle();
    }
    void settle() {
        for (int i = 0; i < 5; ++i) {
            app->scheduler().advance(Millis(400));
            QCoreApplication::processEvents();
        }
    }
    template <typename T>
    T* find(const char* key) {
        T* widget = app->window().findChild<T*>(key);
        EXPECT_NE(widget, nullptr) << key;
        return widget;
    }
    void type(const char* key, const QString& text) {
        QLineEdit* edit = find<QLineEdit>(key);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    void click(const char* key) {
        QTest::mouseClick(find<QAbstractButton>(key), Qt::LeftButton);
        ASSERT_TRUE(testing::LocalHttpServer::waitFor([&] { return !app->scope().account().isBusy(); }));
        settle();
    }
    // Enter in the field, as a desktop user sends a form.
    void pressEnter(const char* key) {
        QTest::keyClick(find<QLineEdit>(key), Qt::Key_Return);
        ASSERT_TRUE(testing::LocalHttpServer::waitFor([&] { return !app->scope().account().isBusy(); }));
        settle();
    }
    QString routeName() const { return app->navigator().currentRoute()->name(); }
    QString latestToast() const {
        const auto& toasts = AppNotificationOverlay::instance().toasts();
        return toasts.isEmpty() ? QString() : toasts.first().message;
    }
    bool shown(const char* key) { return find<QWidget>(key)->isVisibleTo(&app->window()); }

    std::shared_ptr<testing::ScriptedCloudAuth> cloud = std::make_shared<testing::ScriptedCloudAuth>();
    // A real authentication service in place of the scripted one, when set.
    std::shared_ptr<platform::CloudAuth> realCloud;
    // Where the erasure requests go.
    QString backendUrl;
    std::unique_ptr<testing::AppHarness> app;
};

}  // namespace quorvalen

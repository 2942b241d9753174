#pragma once

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <exception>
#include <memory>
#include <optional>

#include "core/http/http_errors.h"
#include "core/storage/preference_store.h"
#include "services/app_update_gate.h"
#include "services/package_info.h"
#include "support/local_http_server.h"
#include "support/log_capture.h"
#include "support/virtual_scheduler.h"

namespace quorvalen {

// A task run in the background: its value or what it threw, once it ended.
template <typename T>
struct Running {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T>
std::shared_ptr<Running<T>> run(QCoro::Task<T> task) {
    auto state = std::make_shared<Running<T>>();
    [](QCoro::Task<T> running, std::shared_ptr<Running<T>> into) -> QCoro::Task<void> {
        try {
            into->value = co_await std::move(running);
        } catch (...) {
            into->error = std::current_exception();
        }
        into->done = true;
    }(std::move(task), state);
    return state;
}

inline std::shared_ptr<Running<bool>> run(QCoro::Task<void> task) {
    return run([](QCoro::Task<void> running) -> QCoro::Task<bool> {
        co_await std::move(running);
        co_return true;
    }(std::move(task)));
}

// The message of what a finished task threw, or "" when it threw nothing.
template <typename T>
std::string errorOf(const Running<T>& running) {
    if (!running.error) return {};
    try {
        std::rethrow_exception(running.error);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown";
    }
}

// A local backend every request goes to, virtual time, a preference file in a temporary folder
// and an installed build the test sets.
class BackendFixture : public ::testing::Test {
protected:
    void SetUp() override {
        server.redirectAllRequests();
        setInstalled("1.4.0", "41");
    }
    void TearDown() override {
        appUpdateGate().reset();
        setPackageInfoSource({});
    }

    static void setInstalled(const QString& version, const QString& build) {
        setPackageInfoSource([version, build] { return PackageInfo{version, build}; });
    }

    std::shared_ptr<PreferenceStore> makeStore(const nlohmann::json& values = nlohmann::json::object()) {
        auto store = std::make_shared<PreferenceStore>(QDir(dir.path()).filePath("prefs.json"));
        for (auto it = values.begin(); it != values.end(); ++it) store->setJson(it.key(), it.value());
        return store;
    }

    // Pumps the event loop until the task ended.
    template <typename T>
    bool finish(const std::shared_ptr<Running<T>>& running) {
        return testing::LocalHttpServer::waitFor([&] { return running->done; });
    }

    QTemporaryDir dir;
    testing::VirtualScheduler scheduler;
    testing::LocalHttpServer server{&scheduler};
    testing::LogCapture logs;
};

}  // namespace quorvalen

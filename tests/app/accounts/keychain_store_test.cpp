#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QTest>

#include "cloud_auth/keychain_refresh_token_store.h"

namespace quorvalen::plugins {
namespace {

// The keychain answers every call, whether or not this machine has one: a kept token is read
// back, and without a keychain nothing is kept. Start-up waits on the read, so it must end. The
// test's own key leaves a kept sign-in of this machine alone.
TEST(KeychainRefreshTokenStoreTest, EveryCallEndsAndAClearedTokenIsGone) {
    KeychainRefreshTokenStore store("cloud_auth_refresh_token_of_the_tests");
    const auto ends = [](QCoro::Task<> task) {
        bool done = false;
        [](QCoro::Task<> running, bool& flag) -> QCoro::Task<> {
            co_await std::move(running);
            flag = true;
        }(std::move(task), done);
        return QTest::qWaitFor([&] { return done; }, 30000);
    };
    std::optional<QString> read = QString("unset");
    ASSERT_TRUE(ends(store.save("token-for-the-test")));
    ASSERT_TRUE(ends([](KeychainRefreshTokenStore& s, std::optional<QString>& into) -> QCoro::Task<> {
        into = co_await s.load();
    }(store, read)));
    EXPECT_TRUE(!read || *read == "token-for-the-test");
    ASSERT_TRUE(ends(store.clear()));
    ASSERT_TRUE(ends([](KeychainRefreshTokenStore& s, std::optional<QString>& into) -> QCoro::Task<> {
        into = co_await s.load();
    }(store, read)));
    EXPECT_FALSE(read);
}

}  // namespace
}  // namespace quorvalen::plugins

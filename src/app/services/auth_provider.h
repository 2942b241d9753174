#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace quorvalen {

struct AuthUser {
    QString uid;
    QString email;
};

struct AuthFailure {
    QString code;
    QString message;
};

// The app-wide account object: the signed-in user and the last failure of an account operation.
class AuthProvider : public QObject {
    Q_OBJECT
public:
    virtual bool cloudReady() const = 0;
    virtual std::optional<AuthUser> currentUser() const = 0;
    virtual std::optional<AuthFailure> lastFailure() const = 0;
    virtual void clearError() = 0;
    virtual void signOut() = 0;

signals:
    void changed();
};

// The account object while accounts are not available: nobody signed in, nothing to sign out of.
class SignedOutAuthProvider : public AuthProvider {
    Q_OBJECT
public:
    explicit SignedOutAuthProvider(bool cloudReady) : cloudReady_(cloudReady) {}
    bool cloudReady() const override { return cloudReady_; }
    std::optional<AuthUser> currentUser() const override { return std::nullopt; }
    std::optional<AuthFailure> lastFailure() const override { return std::nullopt; }
    void clearError() override {}
    void signOut() override {}

private:
    bool cloudReady_;
};

}  // namespace quorvalen

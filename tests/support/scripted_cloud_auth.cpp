/*
 * Answers authentication requests from an in-memory account table. Each request first gives a
 * scripted refusal the chance to throw, then checks its own conditions, and only then changes
 * anything, so a refused call leaves no trace in the records. Signing in and out goes through
 * setUser, which tells the listeners.
 */
#include "support/scripted_cloud_auth.h"

namespace quorvalen::testing {

using platform::CloudAuthError;

// A refusal is used up by the call it hits, so the same operation works again next time. It is
// copied first because erasing the entry destroys the original.
void ScriptedCloudAuth::refuseIfScripted(const QString& operation) {
    const auto found = refusals_.find(operation);
    if (found == refusals_.end()) return;
    const CloudAuthError error = *found;
    refusals_.erase(found);
    throw error;
}

// An unknown e-mail gives a default account with an empty uid, and the const lookup does not add
// it to the table.
platform::CloudAuthUser ScriptedCloudAuth::userOf(const QString& email) const {
    const Account& account = accounts_[email];
    return {account.uid, email, account.emailVerified, account.providerIds};
}

void ScriptedCloudAuth::setUser(std::optional<platform::CloudAuthUser> user) {
    // Listeners hear of a sign-in, a sign-out or a switch to another uid. The same uid with fresh
    // details is stored silently.
    const bool changed = user_.has_value() != user.has_value() || (user_ && user && user_->uid != user->uid);
    user_ = std::move(user);
    if (!changed) return;
    // A copy, so that a listener may add or remove listeners while it is being called.
    const auto listeners = listeners_;
    for (const StateListener& listener : listeners) listener(user_);
}

void ScriptedCloudAuth::signInAs(const QString& email) { setUser(userOf(email)); }

QCoro::Task<platform::CloudAuthCredential> ScriptedCloudAuth::signInWithEmailAndPassword(QString email,
                                                                                        QString password) {
    refuseIfScripted("signIn");
    if (!accounts_.contains(email)) throw CloudAuthError("user-not-found", {});
    if (accounts_[email].password != password) throw CloudAuthError("wrong-password", {});
    setUser(userOf(email));
    co_return platform::CloudAuthCredential{user_};
}

QCoro::Task<platform::CloudAuthCredential> ScriptedCloudAuth::createUserWithEmailAndPassword(QString email,
                                                                                            QString password) {
    refuseIfScripted("signUp");
    if (accounts_.contains(email)) throw CloudAuthError("email-already-in-use", {});
    if (password.size() < 6) throw CloudAuthError("weak-password", {});
    // With two accounts in the table the new one becomes "uid-3".
    accounts_.insert(email, Account{"uid-" + QString::number(accounts_.size() + 1), password});
    setUser(userOf(email));
    co_return platform::CloudAuthCredential{user_};
}

QCoro::Task<void> ScriptedCloudAuth::reloadCurrentUser() {
    refuseIfScripted("reload");
    // Picks up changes made to the account table, such as a verified e-mail, without calling the
    // listeners.
    if (user_) user_ = userOf(user_->email);
    co_return;
}

QCoro::Task<void> ScriptedCloudAuth::sendEmailVerification() {
    refuseIfScripted("sendEmailVerification");
    // An empty string is recorded when nobody is signed in. The language list is shared with the
    // password reset e-mails.
    verificationEmailsTo.append(user_ ? user_->email : QString());
    languageAtSend.append(language_);
    co_return;
}

QCoro::Task<void> ScriptedCloudAuth::sendPasswordResetEmail(QString email) {
    refuseIfScripted("sendPasswordResetEmail");
    if (!accounts_.contains(email)) throw CloudAuthError("user-not-found", {});
    resetEmailsTo.append(email);
    languageAtSend.append(language_);
    co_return;
}

QCoro::Task<std::optional<QString>> ScriptedCloudAuth::getIdToken(bool) {
    refuseIfScripted("getIdToken");
    if (!user_) co_return std::nullopt;
    co_return "token-of-" + user_->uid;
}

QCoro::Task<void> ScriptedCloudAuth::deleteCurrentUser() {
    refuseIfScripted("delete");
    if (!user_) throw CloudAuthError("no-current-user", {});
    // The e-mail is needed for both steps, so the user is cleared last.
    deleted.append(user_->email);
    accounts_.remove(user_->email);
    setUser(std::nullopt);
    co_return;
}

QCoro::Task<void> ScriptedCloudAuth::signOut() {
    refuseIfScripted("signOut");
    ++signOutCount;
    setUser(std::nullopt);
    co_return;
}

int ScriptedCloudAuth::addStateListener(StateListener listener) {
    const int id = nextListener_++;
    listeners_.insert(id, std::move(listener));
    return id;
}

}  // namespace quorvalen::testing

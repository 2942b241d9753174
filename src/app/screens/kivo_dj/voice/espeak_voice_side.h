#pragma once

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

#include "platform/method_channels.h"

namespace quorvalen {

// The native side of "kivo_dj/voice" on Linux: the espeak-ng program, run as a process of its own
// with an argument list (the phrase goes through its standard input). listVoices gives its Brazilian
// and European Portuguese, Spanish and English voices (none without the program); synthesize
// writes the phrase as WAV to the given path and answers its format; cancel stops a running one.
// One phrase at a time: a second is refused with "busy". Other channels and methods go to inner.
// UI thread only.
class EspeakVoiceSide final : public QObject, public platform::MethodChannels {
    Q_OBJECT
public:
    explicit EspeakVoiceSide(std::shared_ptr<platform::MethodChannels> inner,
                             QString program = QStringLiteral("espeak-ng"));
    ~EspeakVoiceSide() override;

    void invokeMethod(const QString& channel, const QString& method, const QVariant& arguments,
                      std::function<void(platform::MethodReply)> reply) override;

    // The voice entries of `espeak-ng --voices` output for the desk's languages.
    static QVariantList voicesOf(const QByteArray& listing);

private:
    using Reply = std::function<void(platform::MethodReply)>;
    void listVoices(Reply reply);
    void synthesize(const QVariantMap& arguments, Reply reply);
    void cancel(Reply reply);
    void finishSynthesis(const QString& path);

    std::shared_ptr<platform::MethodChannels> inner_;
    QString program_;
    std::optional<QVariantList> voices_;
    QPointer<QProcess> running_;
    Reply pending_;
};

// Adds the espeak-ng side for "kivo_dj/voice" on Linux; elsewhere gives inner back.
std::shared_ptr<platform::MethodChannels> withDesktopVoiceSide(std::shared_ptr<platform::MethodChannels> inner);

}  // namespace quorvalen

/*
 * Answers the voice channel by running the espeak-ng program and translating its output and exit
 * into method replies. invokeMethod routes a call; listVoices parses the program's table once and
 * keeps it, while synthesize starts a process whose end leads to finishSynthesis or an error. The
 * running phrase is the pair running_ and pending_: whichever of exit, start failure, time limit
 * or cancel comes first clears both and answers. Later signals of that process find running_
 * changed and answer nothing.
 */
#include "screens/kivo_dj/voice/espeak_voice_side.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QVariantMap>

#include "screens/kivo_dj/voice/device_voice_channel.h"
#include "utils/wav_codec.h"

namespace quorvalen {

namespace {

constexpr const char* kEspeakEngine = "espeak-ng";

struct EspeakLanguage {
    const char* code;    // espeak-ng's voice name
    const char* locale;  // as the desk reads it
};

// Doubles as the filter for listings and the check on ids in synthesize: a language missing here
// is neither offered nor spoken.
constexpr EspeakLanguage kEspeakLanguages[] = {
    {"pt-br", "pt-BR"}, {"pt", "pt-PT"},   {"es", "es-ES"},
    {"es-419", "es-419"}, {"en-us", "en-US"}, {"en-gb", "en-GB"},
};

std::optional<EspeakLanguage> espeakLanguageOf(const QString& code) {
    for (const EspeakLanguage& language : kEspeakLanguages)
        if (code == QLatin1String(language.code)) return language;
    return std::nullopt;
}

platform::MethodReply espeakSuccess(QVariant value) {
    platform::MethodReply reply;
    reply.kind = platform::MethodReply::Kind::success;
    reply.value = std::move(value);
    return reply;
}

platform::MethodReply espeakError(const char* code, const QString& message) {
    platform::MethodReply reply;
    reply.kind = platform::MethodReply::Kind::error;
    reply.errorCode = QString::fromLatin1(code);
    reply.errorMessage = message;
    return reply;
}

}  // namespace

EspeakVoiceSide::EspeakVoiceSide(std::shared_ptr<platform::MethodChannels> inner, QString program)
    : inner_(std::move(inner)), program_(std::move(program)) {}

EspeakVoiceSide::~EspeakVoiceSide() {
    // Disconnected before the kill, so that the finished signal cannot reach handlers of an object
    // that is being destroyed. The wait of at most one second lets the process end before its
    // QProcess is deleted.
    if (running_) {
        running_->disconnect(this);
        running_->kill();
        running_->waitForFinished(1000);
    }
}

void EspeakVoiceSide::invokeMethod(const QString& channel, const QString& method, const QVariant& arguments,
                                   std::function<void(platform::MethodReply)> reply) {
    if (channel == QLatin1String(kKivoVoiceChannel)) {
        if (method == QLatin1String("listVoices")) return listVoices(std::move(reply));
        if (method == QLatin1String("synthesize")) return synthesize(arguments.toMap(), std::move(reply));
        if (method == QLatin1String("cancel")) return cancel(std::move(reply));
    }
    // Methods of the voice channel not handled above, such as openVoiceSettings, also end up here.
    if (inner_) return inner_->invokeMethod(channel, method, arguments, std::move(reply));
    // Without an inner side the caller still gets an answer, a default-constructed reply, and is
    // not left waiting.
    reply(platform::MethodReply{});
}

QVariantList EspeakVoiceSide::voicesOf(const QByteArray& listing) {
    QVariantList voices;
    const QList<QByteArray> lines = listing.split('\n');
    // Starts at 1 because the first line holds the column titles.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Pty Language Age/Gender VoiceName File Other-languages
        const QStringList columns = QString::fromUtf8(lines[i]).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Also skips the empty piece that split leaves after the last line break.
        if (columns.size() < 5) continue;
        const auto language = espeakLanguageOf(columns[1]);
        if (!language) continue;
        // Takes what follows the slash: --/M gives M and so male. Anything but F or M becomes an
        // empty gender.
        const QString gender = columns[2].section(QLatin1Char('/'), 1);
        // As an example, a row with pt-br, --/M and Portuguese_(Brazil) becomes id pt-br, name
        // Portuguese (Brazil), locale pt-BR, male. Quality is the same for every entry, so sorting
        // by quality leaves the order to the name.
        voices.append(QVariantMap{
            {QStringLiteral("id"), columns[1]},
            {QStringLiteral("engine"), QString::fromLatin1(kEspeakEngine)},
            {QStringLiteral("name"), QString(columns[3]).replace(QLatin1Char('_'), QLatin1Char(' '))},
            {QStringLiteral("locale"), QString::fromLatin1(language->locale)},
            {QStringLiteral("gender"), gender == QLatin1String("F")   ? QStringLiteral("female")
                                       : gender == QLatin1String("M") ? QStringLiteral("male")
                                                                      : QString()},
            {QStringLiteral("quality"), 100},
            {QStringLiteral("needsNetwork"), false},
            {QStringLiteral("installed"), true},
            {QStringLiteral("personal"), false},
        });
    }
    return voices;
}

void EspeakVoiceSide::listVoices(Reply reply) {
    // Only a successful run fills voices_, so after a failure the next call starts the program
    // again.
    if (voices_) return reply(espeakSuccess(*voices_));
    auto* process = new QProcess(this);
    connect(process, &QProcess::errorOccurred, this, [this, process, reply](QProcess::ProcessError error) {
        // Only a failed start is answered here, because QProcess then sends no finished signal.
        // After a crash finished does follow, and answering in both places would call reply twice.
        if (error != QProcess::FailedToStart) return;
        qWarning("kivo_voice: %s cannot be started: the desk has no voices", qUtf8Printable(program_));
        process->deleteLater();
        reply(espeakSuccess(QVariantList()));
    });
    connect(process, &QProcess::finished, this, [this, process, reply](int code, QProcess::ExitStatus status) {
        // deleteLater and not delete, since the process is still emitting this signal.
        process->deleteLater();
        if (status != QProcess::NormalExit || code != 0) {
            reply(espeakError("engineRefused", QStringLiteral("espeak-ng --voices ended with %1").arg(code)));
            return;
        }
        voices_ = voicesOf(process->readAllStandardOutput());
        reply(espeakSuccess(*voices_));
    });
    process->start(program_, {QStringLiteral("--voices")});
}

void EspeakVoiceSide::synthesize(const QVariantMap& arguments, Reply reply) {
    // Refused before anything is touched, so the running phrase keeps its reply and its file.
    if (running_) return reply(espeakError("busy", QStringLiteral("a phrase is being synthesized")));
    const QString id = arguments.value(QStringLiteral("id")).toString();
    const QString text = arguments.value(QStringLiteral("text")).toString();
    const QString path = arguments.value(QStringLiteral("path")).toString();
    if (!espeakLanguageOf(id)) return reply(espeakError("voiceMissing", "No espeak-ng voice " + id));
    if (path.isEmpty() || !QFileInfo(path).absoluteDir().exists())
        return reply(espeakError("writeFailed", "No folder for " + path));
    // An old file at this path could otherwise be read as the new phrase if the program ended well
    // without writing one.
    QFile::remove(path);
    auto* process = new QProcess(this);
    // Both are set before start, because the handlers below compare against running_ and take
    // their reply from pending_.
    running_ = process;
    pending_ = std::move(reply);
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || running_ != process) return;
        running_ = nullptr;
        process->deleteLater();
        // running_ and pending_ are emptied before the answer is called, so a callback that asks
        // for the next phrase at once is not refused as busy and its reply is not overwritten.
        if (auto answer = std::exchange(pending_, {}))
            answer(espeakError("engineRefused", program_ + QStringLiteral(" cannot be started")));
    });
    connect(process, &QProcess::finished, this, [this, process, path](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        // True after a cancel or time-out, when the phrase has been answered already and perhaps
        // another one is running; only the process object is left to clean up.
        if (running_ != process) return;
        running_ = nullptr;
        if (status != QProcess::NormalExit || code != 0) {
            if (auto answer = std::exchange(pending_, {}))
                answer(espeakError("engineRefused", QStringLiteral("espeak-ng ended with %1").arg(code)));
            return;
        }
        finishSynthesis(path);
    });
    const qint64 limit = arguments.value(QStringLiteral("timeoutMs")).toLongLong();
    // A missing or zero timeoutMs means no limit. The process is the timer's context, so the timer
    // dies with it and cannot fire for a deleted process.
    if (limit > 0)
        QTimer::singleShot(std::chrono::milliseconds(limit), process, [this, process] {
            if (running_ != process) return;
            // Cleared before the kill, so that the finished signal it causes is not taken for a
            // refused phrase.
            running_ = nullptr;
            process->kill();
            if (auto answer = std::exchange(pending_, {}))
                answer(espeakError("timedOut", QStringLiteral("espeak-ng took too long")));
        });
    // The phrase goes in through standard input, so a text that begins with a dash cannot be read
    // as an option.
    process->start(program_, {QStringLiteral("-v"), id, QStringLiteral("-w"), path, QStringLiteral("--stdin")});
    process->write(text.toUtf8());
    // With --stdin the program reads up to the end of input; without closing the channel it would
    // go on waiting for text.
    process->closeWriteChannel();
}

void EspeakVoiceSide::finishSynthesis(const QString& path) {
    Reply answer = std::exchange(pending_, {});
    if (!answer) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return answer(espeakError("writeFailed", "espeak-ng wrote no " + path));
    const QByteArray bytes = file.readAll();
    const WavFormatRead read = readWavFormat(bytes);
    const std::optional<QByteArray> data = wavDataChunk(bytes);
    // A clean exit is not enough: without a readable format and a data chunk the phrase counts as
    // not written.
    if (!read.format || !data || read.format->channels <= 0 || read.format->bitsPerSample <= 0)
        return answer(espeakError("writeFailed", "espeak-ng wrote no WAV to " + path));
    // Bytes for one sample of every channel. Mono at 16 bits gives 1 * (16 / 8) = 2, so 44100 data
    // bytes are 22050 frames. Fewer than 8 bits divide to 0, which the check below turns into 0
    // frames and not a division by zero.
    const qint64 frameBytes = qint64(read.format->channels) * (read.format->bitsPerSample / 8);
    answer(espeakSuccess(QVariantMap{{QStringLiteral("path"), path},
                                     {QStringLiteral("sampleRate"), read.format->sampleRate},
                                     {QStringLiteral("channels"), read.format->channels},
                                     {QStringLiteral("frames"), frameBytes > 0 ? data->size() / frameBytes : 0}}));
}

void EspeakVoiceSide::cancel(Reply reply) {
    if (QProcess* process = running_) {
        // The phrase is let go before its process has ended, so a new one may start right after
        // the cancel. It is answered with cancelled first, then the cancel itself succeeds, also
        // when nothing was running.
        running_ = nullptr;
        process->kill();
        if (auto answer = std::exchange(pending_, {}))
            answer(espeakError("cancelled", QStringLiteral("the phrase was cancelled")));
    }
    reply(espeakSuccess(QVariant()));
}

std::shared_ptr<platform::MethodChannels> withDesktopVoiceSide(std::shared_ptr<platform::MethodChannels> inner) {
#if defined(__linux__)
    return std::make_shared<EspeakVoiceSide>(std::move(inner));
#else
    return inner;
#endif
}

}  // namespace quorvalen

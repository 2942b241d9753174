/*
 * Runs the real program against a private X server, a PulseAudio server and an Auth emulator, and
 * checks that closing its window ends it with 0 after sound has played. OwnDisplay gives the
 * screen, the input and the close request, and verifiedAccount gives a user who can sign in.
 * ProgramRun then goes through one start in a fixed order: start, signIn, playInTheLab,
 * playOnTheDesk, quit. Each step waits for known pixels or audible sound before it acts, because
 * the program tells the test nothing directly. A fatal failure in a step ends the test through the
 * ASSERT_NO_FATAL_FAILURE around it.
 */
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "support/pulse_devices.h"
#include "support/screenshots.h"
#include "utils/wav_codec.h"

namespace quorvalen {
namespace {

using testing::PulseDevices;

// The account is verified under this project and the program's options name the same one, so the
// two must stay equal for the sign-in to find the account.
constexpr const char* kProject = "demo-quorvalen";
// Used to create the account and typed into the sign-in form later.
constexpr const char* kPassword = "secret1";

// Real time, with the test's own events handled meanwhile; false when the limit passed first.
bool until(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that comes true during the last wait still
    // counts. Handling events here is what lets process output and network replies arrive while
    // the test waits.
    while (!done()) {
        if (clock.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(100);
    }
    return true;
}

// An X server of the test's own (Xvfb on a free display) and a connection to it, for what a user sees and the
// window manager's close request.
class OwnDisplay {
public:
    OwnDisplay() {
        // With -displayfd 1 the server picks a free display number itself and writes it to its
        // standard output, so parallel runs do not fight over a fixed number.
        server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1600x900x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp")});
        if (!server_.waitForStarted(5000)) return;
        QByteArray said;
        // The number may arrive in pieces, so it counts as complete with the newline: "7\n"
        // becomes ":7" below. A server that has ended stops the wait early.
        until([&] {
            said += server_.readAllStandardOutput();
            return said.contains('\n') || server_.state() == QProcess::NotRunning;
        }, 20000);
        if (!said.contains('\n')) return;
        name_ = QStringLiteral(":") + QString::fromLatin1(said.trimmed());
        // xcb_connect returns an object even when it fails, so the error has to be asked for. An
        // empty name then marks the display as not ready, while the destructor still releases the
        // connection.
        connection_ = xcb_connect(name_.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(connection_)) name_.clear();
    }
    ~OwnDisplay() {
        // The connection is closed while its server is still alive; the server is then asked to
        // end, and killed if it has not done so within 5 s.
        if (connection_) xcb_disconnect(connection_);
        server_.terminate();
        if (!server_.waitForFinished(5000)) server_.kill();
        server_.waitForFinished(2000);
    }
    // The raw connection belongs to this object, and a copy would disconnect it twice.
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    bool ready() const { return !name_.isEmpty(); }
    const QString& name() const { return name_; }

    // One xdotool command on this display; its standard output, empty when it failed.
    QString xdotool(const QStringList& arguments) const {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), name_);
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        // This is also false when the tool could not be started, so that case gives an empty
        // answer too.
        if (!tool.waitForFinished(10000)) {
            tool.kill();
            tool.waitForFinished(1000);
            return {};
        }
        return tool.exitCode() == 0 ? QString::fromUtf8(tool.readAllStandardOutput()).trimmed() : QString();
    }
    // The last visible top-level window of that name, 0 when there is none.
    xcb_window_t window(const QString& title) const {
        // The title is anchored at both ends, so "^Quorvalen$" does not match a longer title that
        // merely contains the word. It is read as a regular expression.
        const QStringList found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                           QStringLiteral("^%1$").arg(title)})
                                      .split('\n', Qt::SkipEmptyParts);
        // xdotool prints one decimal window id per line. Without a match the list is empty and the
        // result is 0, which is never a valid window.
        return found.isEmpty() ? 0 : xcb_window_t(found.last().toULong());
    }
    // What the window shows, in its own pixels; null when it cannot be read.
    QImage picture(xcb_window_t window) const {
        // Replies from xcb are allocated for the caller, who frees them. A null reply means the
        // request failed, for example because the window has closed.
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        if (!geometry) return {};
        const int width = geometry->width, height = geometry->height;
        free(geometry);
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, width, height, ~0u), nullptr);
        if (!image) return {};
        QImage copy;
        // The data is used only if it holds four bytes for each pixel, for example 3,686,400 bytes
        // for 1280x720. copy() is needed because the first QImage merely points into the reply,
        // which is freed next.
        if (xcb_get_image_data_length(image) >= width * height * 4)
            copy = QImage(xcb_get_image_data(image), width, height, width * 4, QImage::Format_RGB32).copy();
        free(image);
        return copy;
    }
    // The close a window manager asks for when the user closes the window.
    void askToClose(xcb_window_t window) const {
        // Zeroed first, so the fields not set below hold no stray values.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        // By X convention a close request is a WM_PROTOCOLS message whose first value is
        // WM_DELETE_WINDOW. It lets the program shut down by its own path, where killing the
        // process or the window would skip that.
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        // An empty event mask sends the event to the client that created the window, whatever
        // events it has selected.
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        // No reply is awaited, so without the flush the request could stay in the buffer.
        xcb_flush(connection_);
    }

private:
    xcb_atom_t atom(const char* name) const {
        // The 0 asks the server to create the atom if it does not exist yet. A failed request
        // gives no atom, and free() accepts the null reply.
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    }

    QProcess server_;
    QString name_;
    // Stays null when the server did not start, so the destructor knows there is nothing to
    // disconnect.
    xcb_connection_t* connection_ = nullptr;
};

// A verified account on the Auth emulator that test.sh starts, made through its REST and its own endpoints.
QString verifiedAccount(const QString& host) {
    QNetworkAccessManager network;
    // An error, a timeout or an answer that is not JSON leads to an object without the wanted
    // fields, so the callers check the fields and not the reply.
    auto call = [&](const QString& path, const QJsonObject& body, bool asAdministrator) {
        QNetworkRequest request(QUrl(QStringLiteral("http://%1%2").arg(host, path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // The emulator grants administrator rights to this header; setting emailVerified needs
        // them, signing up does not.
        if (asAdministrator) request.setRawHeader("Authorization", "Bearer owner");
        QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson());
        until([&] { return reply->isFinished(); }, 10000);
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return answer;
    };
    // Twelve hex digits of a new UUID keep the address from meeting an account left by an earlier
    // run on the same emulator.
    const QString email = QStringLiteral("quits-%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    const QJsonObject created = call(QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=demo-key"),
                                     {{"email", email}, {"password", kPassword}}, false);
    const QString id = created.value("localId").toString();
    if (id.isEmpty()) return {};
    // Signing up leaves the address unverified, so a second call sets the flag for the id just
    // received.
    const QJsonObject updated = call(QStringLiteral("/identitytoolkit.googleapis.com/v1/projects/%1/accounts:update").arg(kProject),
                                     {{"localId", id}, {"emailVerified", true}}, true);
    // The address is returned only when the answer confirms the flag; an empty string stands for
    // any failure on the way.
    return updated.value("emailVerified").toBool() ? email : QString();
}

// Each channel may differ by the tolerance, inclusive. With 24, (230, 200, 120) is near (242, 192,
// 129), as the differences are 12, 8 and 9; one channel off by 25 is enough to refuse.
bool near(QRgb pixel, QRgb wanted, int tolerance) {
    return std::abs(qRed(pixel) - qRed(wanted)) <= tolerance && std::abs(qGreen(pixel) - qGreen(wanted)) <= tolerance &&
           std::abs(qBlue(pixel) - qBlue(wanted)) <= tolerance;
}

// One start of the real program in a home of its own, driven by real input on the test's display.
class ProgramRun {
public:
    // Prepares folders, options and environment without starting anything. The display is kept by
    // reference and must outlive the run.
    ProgramRun(const OwnDisplay& display, const QString& authHost, const QString& track, bool keepPictures)
        : display_(display), track_(track), keepPictures_(keepPictures) {
        const QString home = folder_.filePath(QStringLiteral("home"));
        for (const char* sub : {".config", ".local/share", ".cache", "Documents"}) QDir().mkpath(QDir(home).filePath(sub));
        QDir().mkpath(folder_.filePath(QStringLiteral("run")));
        // A runtime folder has to be accessible to its owner alone, and mkpath creates it with the
        // usual wider rights.
        QFile::setPermissions(folder_.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile options(folder_.filePath(QStringLiteral("cloud_options.json")));
        if (options.open(QIODevice::WriteOnly))
            options.write(QJsonDocument(QJsonObject{{"apiKey", "demo-key"},
                                                    {"appId", "local-cloud"},
                                                    {"messagingSenderId", "local-cloud"},
                                                    {"projectId", kProject},
                                                    {"authEmulatorHost", authHost}})
                              .toJson());
        options.close();
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("HOME"), home);
        environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral(".config")));
        environment_.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home).filePath(QStringLiteral(".local/share")));
        environment_.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(home).filePath(QStringLiteral(".cache")));
        // The second start in playOnTheDesk gets the same runtime folder; that is how it finds the
        // first one and hands over its shortcut.
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_.filePath(QStringLiteral("run")));
        environment_.insert(QStringLiteral("DISPLAY"), display.name());
        environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The places clicked are those of the texts in the language a "C" system gets.
        environment_.remove(QStringLiteral("LANGUAGE"));
        environment_.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        environment_.insert(QStringLiteral("QUORVALEN_LOCAL_CLOUD_OPTIONS"), options.fileName());
        program_.setProcessEnvironment(environment_);
        // Standard output and error end up in one stream, so log() shows them together.
        program_.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~ProgramRun() {
        // A test that failed midway leaves the program running; it is ended here, before the
        // members and the temporary home go away.
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(5000);
        }
    }

    void start() {
        program_.start(QStringLiteral(QUORVALEN_EXECUTABLE), {});
        ASSERT_TRUE(program_.waitForStarted(10000));
        // The condition also ends when the program does, so a crash at startup does not cost the
        // full minute. The window id found here is what all later input and pictures refer to.
        ASSERT_TRUE(until([&] { return (window_ = display_.window(QStringLiteral("Quorvalen"))) != 0 || !running(); }, 60000))
            << "no window: " << log().toStdString();
        // A program that ended without a window satisfies the wait above, so it is caught here.
        ASSERT_TRUE(running()) << log().toStdString();
    }
    void signIn(const QString& email) {
        // The home's Login button, then the sign-in form.
        ASSERT_NO_FATAL_FAILURE(clickWhen(640, 480, {{560, 480, qRgb(242, 192, 129)}}, "home_signed_out"));
        ASSERT_NO_FATAL_FAILURE(clickWhen(640, 314, {{640, 314, qRgb(26, 26, 30)}, {450, 480, qRgb(240, 184, 120)}}, "login"));
        // xdotool types into whatever has the focus, so the click before it must have reached the
        // right field; the next click moves on to the password.
        type(email);
        click(620, 390);
        type(QString::fromLatin1(kPassword));
        key(QStringLiteral("Return"));
    }
    // The lab from the home's Measurement entry: the analyser on, then the generator.
    void playInTheLab() {
        ASSERT_NO_FATAL_FAILURE(clickWhen(605, 666, {{535, 666, qRgb(57, 40, 29)}}, "home_signed_in"));
        ASSERT_NO_FATAL_FAILURE(clickWhen(975, 530, {{955, 530, qRgb(0, 212, 255)}}, "home_measurement"));
        ASSERT_NO_FATAL_FAILURE(clickWhen(60, 27, {{164, 117, qRgb(255, 140, 0)}}, "lab"));
        ASSERT_NO_FATAL_FAILURE(clickWhen(640, 426, {{500, 426, qRgb(240, 184, 120)}}, "lab_start_dialog"));
        // The probe at (60, 27) is the spot clicked two steps earlier: its new colour shows that
        // the analyser is on before the generator is clicked.
        ASSERT_NO_FATAL_FAILURE(clickWhen(114, 27, {{60, 27, qRgb(77, 166, 255)}}, "lab_measuring"));
        // Pixels alone would not prove that audio is running, and the quit is meant to follow real
        // playback.
        ASSERT_NO_FATAL_FAILURE(awaitSound("the lab's generator"));
        save("lab_generator");
    }
    // The desk through the desktop entry's shortcut, a file imported into the music library, deck A playing.
    void playOnTheDesk() {
        QProcess second;
        // The same environment means the same runtime folder and home, so this start meets the
        // running program and not an empty system.
        second.setProcessEnvironment(environment_);
        second.start(QStringLiteral(QUORVALEN_EXECUTABLE), {QStringLiteral("--home-shortcut=kivo")});
        ASSERT_TRUE(second.waitForFinished(30000));
        // The exit code 0 shows that the shortcut was accepted; the desk then has to appear in the
        // first program's window.
        ASSERT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
        ASSERT_NO_FATAL_FAILURE(clickWhen(227, 526, {{1150, 24, qRgb(255, 69, 69)}}, "desk"));
        ASSERT_NO_FATAL_FAILURE(clickWhen(1018, 90, {{986, 90, qRgb(255, 255, 255)}}, "desk_library"));
        ASSERT_NO_FATAL_FAILURE(clickWhen(1030, 199, {{996, 199, qRgb(216, 216, 217)}}, "desk_import_menu"));
        // The file dialog is a window of its own, so it is awaited by its title; the probes read
        // the main window only.
        ASSERT_TRUE(until([&] { return display_.window(QStringLiteral("Open")) != 0; }, 20000)) << "no file dialog";
        type(track_);
        key(QStringLiteral("Return"));
        // A double click on the listed track loads it on deck A.
        ASSERT_NO_FATAL_FAILURE(
            clickWhen(100, 225, {{640, 197, qRgb(23, 23, 27), 4}, {22, 226, qRgb(18, 18, 22), 4}}, "desk_library_track", 2));
        // The row's pixel at (22, 226) goes from (18, 18, 22) to (44, 44, 55) once the track is
        // loaded. A tolerance of 4 keeps the two apart: red spans 14 to 22 and then 40 to 48,
        // while the default of 24 would let the ranges overlap.
        ASSERT_NO_FATAL_FAILURE(clickWhen(1242, 90, {{22, 226, qRgb(44, 44, 55), 4}}, "desk_track_loaded"));
        ASSERT_NO_FATAL_FAILURE(clickWhen(237, 605, {{567, 518, qRgb(242, 28, 192)}}, "desk_ready"));
        ASSERT_NO_FATAL_FAILURE(awaitSound("deck A"));
        save("desk_playing");
    }
    // The window's close, as a window manager asks for it; the program's exit code.
    int quit() {
        display_.askToClose(window_);
        // -1 stands for a program that did not end within the minute and -2 for a crash, whose
        // exit code means nothing. Neither can be mistaken for the 0 the test wants.
        if (!until([&] { return !running(); }, 60000)) return -1;
        return program_.exitStatus() == QProcess::NormalExit ? program_.exitCode() : -2;
    }
    QString log() {
        // Reading empties the process buffer, so the text is added to what came before. The last
        // 4000 characters are returned, enough for a failure message.
        said_ += QString::fromUtf8(program_.readAll());
        return said_.right(4000);
    }

private:
    // A pixel of the state awaited; glows and fades move a colour a little, flat fills not at all.
    struct Probe {
        // Counted in the window's own pixels, as picture() returns them, not in those of the
        // screen.
        int x, y;
        QRgb colour;
        int tolerance = 24;
    };

    bool running() const { return program_.state() != QProcess::NotRunning; }
    void click(int x, int y, int times = 1) {
        // With --window the position is relative to the program's window, wherever it lies on the
        // screen. Two clicks 80 ms apart count as a double click.
        display_.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window_), QString::number(x),
                          QString::number(y), QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(times),
                          QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    }
    void type(const QString& text) {
        display_.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    }
    void key(const QString& name) { display_.xdotool({QStringLiteral("key"), name}); }
    void save(const char* state) {
        // Pictures are kept for a run that asks for them; otherwise the call does nothing.
        if (keepPictures_) testing::saveScreenshot(QPixmap::fromImage(display_.picture(window_)), QStringLiteral("quits_") + state);
    }
    // Waits until the window shows the state the probes describe, keeps its picture and clicks.
    void clickWhen(int x, int y, const std::vector<Probe>& probes, const char* state, int times = 1) {
        // Declared outside the condition, so that after a timeout the screenshot shows the very
        // picture that was compared last.
        QImage last;
        const bool shown = until(
            [&] {
                // Called for its side effect: it moves the program's new output into said_ while
                // the wait goes on.
                log();
                last = display_.picture(window_);
                // An unreadable picture counts as not there yet and is tried again.
                if (last.isNull()) return false;
                for (const Probe& probe : probes)
                    if (!near(last.pixel(probe.x, probe.y), probe.colour, probe.tolerance)) return false;
                return true;
            },
            30000);
        if (!shown) {
            testing::saveScreenshot(QPixmap::fromImage(last), QStringLiteral("quits_stuck_") + state);
            // FAIL leaves just this function, before the click is sent. The callers need
            // ASSERT_NO_FATAL_FAILURE to stop as well.
            FAIL() << "the window does not show " << state << " (see the screenshot); the log: " << log().toStdString();
        }
        save(state);
        click(x, y, times);
    }
    void awaitSound(const char* what) {
        double heard = -400;
        // Each try records 0.3 s from the sink's monitor. The start value of -400 is replaced by
        // the first measurement, and the last one goes into the failure message.
        const bool loud = until([&] { return (heard = PulseDevices::rmsDbOf(PulseDevices::recordMonitor(0.3))) > -40; }, 20000);
        ASSERT_TRUE(loud) << what << " is not heard on the sink (" << heard << " dB); the log: " << log().toStdString();
    }

    const OwnDisplay& display_;
    QString track_;
    bool keepPictures_;
    // Declared before program_, so it is destroyed after it and the program's home outlasts the
    // process object.
    QTemporaryDir folder_;
    QProcessEnvironment environment_;
    QProcess program_;
    // 0 until start() has found the window, so start() must come before any input or picture.
    xcb_window_t window_ = 0;
    QString said_;
};

// The real program on its own display and the test's sound server: signed in, the lab's generator playing, then
// a track playing on the desk, and the window closed; it ends with 0 every time. The count of starts is
// QUORVALEN_QUIT_RUNS (2 unless set; 20 by hand).
TEST(PulseQuorvalenQuits, AfterTheLabAndTheDeskPlayedTheWindowsCloseEndsWithZero) {
    // A machine without the servers or tools skips the test; once they are there, a display or
    // account that does not work is a failure.
    if (!PulseDevices::serverHere()) GTEST_SKIP() << "QUORVALEN_PULSE is not 1: no PulseAudio server (run ./test.sh)";
    const QString authHost = qEnvironmentVariable("QUORVALEN_AUTH_EMULATOR_HOST");
    if (authHost.isEmpty()) GTEST_SKIP() << "no Auth emulator: QUORVALEN_AUTH_EMULATOR_HOST is not set";
    for (const char* tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    // The display and the account serve all rounds, while each round starts with an empty home and
    // therefore has to sign in again.
    OwnDisplay display;
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    const QString email = verifiedAccount(authHost);
    ASSERT_FALSE(email.isEmpty()) << "no account on the Auth emulator";

    // A tone a user imports from a file: 12 s of 440 Hz.
    QTemporaryDir picked;
    const QString track = picked.filePath(QStringLiteral("tone.wav"));
    {
        // 48000 samples a second for 12 s make 576,000 samples. The block closes the file at its
        // end, so it is complete before the program opens it.
        std::vector<float> tone(48000 * 12);
        // A peak of 0.4 gives an RMS of about 0.28, or -11 dB relative to 1, well above the -40 dB
        // at which awaitSound is satisfied.
        for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = float(0.4 * std::sin(2 * M_PI * 440 * double(i) / 48000));
        QFile out(track);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(*buildWavBytes(48000, tone, true));
    }

    // A value that is set but is not a number reads as 0, and then no round is run.
    const int runs = qEnvironmentVariableIsSet("QUORVALEN_QUIT_RUNS") ? qEnvironmentVariableIntValue("QUORVALEN_QUIT_RUNS") : 2;
    for (int round = 0; round < runs; ++round) {
        SCOPED_TRACE(round);
        // The first round alone keeps its pictures, as the later ones go through the same states.
        ProgramRun run(display, authHost, track, round == 0);
        ASSERT_NO_FATAL_FAILURE(run.start());
        ASSERT_NO_FATAL_FAILURE(run.signIn(email));
        ASSERT_NO_FATAL_FAILURE(run.playInTheLab());
        ASSERT_NO_FATAL_FAILURE(run.playOnTheDesk());
        const int code = run.quit();
        ASSERT_EQ(code, 0) << "the log: " << run.log().toStdString();
        // The next start's sound check hears only its own.
        ASSERT_TRUE(until([] { return PulseDevices::rmsDbOf(PulseDevices::recordMonitor(0.2)) < -80; }, 10000));
    }
}

}  // namespace
}  // namespace quorvalen

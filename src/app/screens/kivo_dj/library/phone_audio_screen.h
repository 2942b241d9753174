/*
 * Declares a screen whose three coroutines, load(), settings() and import(), change a shared set
 * of flags and lists that the getters expose for reading. One refresh() turns that state into
 * widgets. The way back and the import itself come in as functions, so the screen knows neither
 * its surroundings nor where tracks are stored.
 */
#pragma once

#include <QSet>
#include <QWidget>
#include <functional>

#include "core/time/scheduler.h"
#include "screens/kivo_dj/library/phone_audio.h"
#include "screens/kivo_dj/library/usb_storage.h"

class QLabel;
class QListWidget;
class QStackedWidget;

namespace quorvalen {

class KivoPressable;

// Lists the phone's audio and imports the chosen tracks; leaves through the back action.
class PhoneAudioScreen : public QWidget {
    Q_OBJECT
public:
    using ImportAction = std::function<QCoro::Task<void>(QList<PhoneAudioTrack>)>;

    PhoneAudioScreen(PhoneAudio& phone, Scheduler& scheduler, std::function<void()> back, ImportAction importTracks,
                     QWidget* parent = nullptr);

    bool loading() const { return loading_; }
    bool permissionDenied() const { return permissionDenied_; }
    bool failed() const { return failed_; }
    bool settingsFailed() const { return settingsFailed_; }
    const QList<PhoneAudioTrack>& tracks() const { return tracks_; }
    const QSet<QString>& chosen() const { return chosen_; }
    void setChosen(const QString& location, bool chosen);

    QCoro::Task<void> load();
    QCoro::Task<void> settings();
    QCoro::Task<void> import();

    // "3:07"
    static QString durationText(std::chrono::milliseconds duration);

private:
    void showError(const PlatformCallError& error);
    void refresh();
    QString text(const char* en, const char* es, const char* pt) const;

    // Held by reference and not owned: it has to outlive the screen and any call still running.
    PhoneAudio& phone_;
    std::function<void()> back_;
    ImportAction importTracks_;
    QList<PhoneAudioTrack> tracks_;
    // Holds locations instead of row numbers, so a choice does not depend on a track's place in
    // the list.
    QSet<QString> chosen_;
    // True from the start, so the refresh() in the constructor shows the spinner and not the empty
    // notice.
    bool loading_ = true;
    bool permissionDenied_ = false;
    bool failed_ = false;
    bool settingsFailed_ = false;

    KivoPressable* backButton_;
    KivoPressable* importButton_;
    QStackedWidget* body_;
    QWidget* spinner_;
    QWidget* messagePage_;
    QLabel* message_;
    KivoPressable* openSettings_;
    KivoPressable* tryAgain_;
    QLabel* empty_;
    QListWidget* list_;
};

}  // namespace quorvalen

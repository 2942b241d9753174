#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/kivo_dj/layout/kivo_stage_form.h"
#include "screens/kivo_dj/library/music_library_controller_reading.h"
#include "screens/kivo_dj/library/phone_audio_screen.h"

class QStackedWidget;

namespace quorvalen {

class MusicLibraryScreen;
class PhoneAudio;

// The large panel of one deck's library: the library screen, and over it the phone screen while
// the phone's music is browsed. Phone music exists only on phones.
class KivoMusicLibraryPanel : public QWidget {
    Q_OBJECT
public:
    KivoMusicLibraryPanel(MusicLibrary& library, DeckId deck, KivoStageForm form, Scheduler& scheduler,
                          std::shared_ptr<platform::MethodChannels> channels, std::optional<bool> phoneMusic = std::nullopt,
                          QWidget* parent = nullptr);
    ~KivoMusicLibraryPanel() override;

    MusicLibraryScreen* libraryScreen() const { return screen_; }
    PhoneAudioScreen* phoneScreen() const { return phoneScreen_; }
    bool phoneScreenOpen() const { return phoneScreen_ != nullptr; }
    MusicLibraryControllerReading& reading() const { return *reading_; }
    void dispose();

private:
    void openPhoneScreen();
    void closePhoneScreen();

    MusicLibrary& library_;
    Scheduler& scheduler_;
    std::unique_ptr<MusicLibraryController> controller_;
    std::unique_ptr<MusicLibraryControllerReading> reading_;
    std::unique_ptr<PhoneAudio> phone_;
    QStackedWidget* stack_;
    MusicLibraryScreen* screen_;
    QPointer<PhoneAudioScreen> phoneScreen_;
    bool disposed_ = false;
};

}  // namespace quorvalen

/*
 * Builds one deck's library panel as a stack: the library screen lies at the bottom, and the phone
 * screen is added while open and removed on closing. Both import through the same reading, which
 * works on this panel's own controller. The screens must go before the reading and the controller
 * are disposed.
 */
#include "screens/kivo_dj/library/kivo_music_library_panel.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/library/music_library_screen.h"
#include "screens/kivo_dj/library/phone_audio.h"
#include "screens/kivo_dj/library/phone_audio_screen.h"
#include "screens/kivo_dj/services/kivo_dj_library.h"

namespace quorvalen {

KivoMusicLibraryPanel::KivoMusicLibraryPanel(MusicLibrary& library, DeckId deck, KivoStageForm form, Scheduler& scheduler,
                                             std::shared_ptr<platform::MethodChannels> channels,
                                             std::optional<bool> phoneMusic, QWidget* parent)
    : QWidget(parent), library_(library), scheduler_(scheduler) {
    setObjectName(QStringLiteral("kivoLibraryPanel"));
    controller_ = std::make_unique<MusicLibraryController>(deck, library_);
    MusicImportDialogs dialogs;
    dialogs.context = this;
    // The guarded pointer turns null if the panel is destroyed before the folder dialog is asked
    // for.
    dialogs.chooseFolder = [context = QPointer<QWidget>(this)] { return chooseFolderOver(context); };
    reading_ = std::make_unique<MusicLibraryControllerReading>(*controller_, currentL10n().localeName(), dialogs);
    if (phoneMusic.value_or(kivoOnAndroid())) phone_ = std::make_unique<PhoneAudio>(std::move(channels));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);
    std::function<void()> openPhone;
    // Without phone music the callback stays empty, and openPhoneScreen() would return at once as
    // well.
    if (phone_) openPhone = [this] { openPhoneScreen(); };
    screen_ = new MusicLibraryScreen(reading_.get(), form, openPhone);
    stack_->addWidget(screen_);
}

KivoMusicLibraryPanel::~KivoMusicLibraryPanel() {
    delete stack_;  // the screens go before the reading they follow
    dispose();
}

void KivoMusicLibraryPanel::openPhoneScreen() {
    if (!phone_ || phoneScreen_) return;
    MusicLibrary* library = &library_;
    MusicLibraryControllerReading* reading = reading_.get();
    MusicImportDialogs dialogs;
    dialogs.context = this;
    // Captures the library and the reading rather than the panel; the dialogs still carry the
    // panel as their context.
    auto importTracks = [library, reading, dialogs](QList<PhoneAudioTrack> tracks) {
        return reading->importThenLoadTheOnly([library, dialogs, tracks] { return library->importFromAndroidPhone(dialogs, tracks); });
    };
    phoneScreen_ = new PhoneAudioScreen(*phone_, scheduler_, [this] { closePhoneScreen(); }, importTracks);
    stack_->addWidget(phoneScreen_);
    stack_->setCurrentWidget(phoneScreen_);
}

void KivoMusicLibraryPanel::closePhoneScreen() {
    if (!phoneScreen_) return;
    stack_->setCurrentWidget(screen_);
    stack_->removeWidget(phoneScreen_);
    phoneScreen_->hide();
    // The screen's own callback leads here, so deletion waits for the event loop rather than
    // destroying the screen while its code is running.
    phoneScreen_->deleteLater();
    phoneScreen_ = nullptr;
}

void KivoMusicLibraryPanel::dispose() {
    // Makes a call by the owner followed by the destructor's call dispose the reading and the
    // controller once.
    if (disposed_) return;
    disposed_ = true;
    reading_->dispose();
    controller_->dispose();
}

}  // namespace quorvalen

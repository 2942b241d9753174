#pragma once

#include <QWidget>

#include "screens/sound_profile/services/preference_engine_service.h"

class QStackedWidget;

namespace quorvalen {

class AppScope;
class Scheduler;
class BrandedBackgroundShell;
class SoundProfileIntroView;
class SoundProfileResultView;
class SoundProfileScreenState;
class SoundProfileSessionView;

// The page of "/sound-profile": intro, the A/B rounds and the finished profile.
class SoundProfileScreen : public QWidget {
    Q_OBJECT
public:
    // The clock seeds the test; the system clock unless given.
    explicit SoundProfileScreen(AppScope& scope, PreferenceEngineService::MicrosecondClock clock = {},
                                QWidget* parent = nullptr);
    ~SoundProfileScreen() override;

    SoundProfileScreenState& state() const { return *state_; }
    // Narrower than 900 or lower than 540.
    static bool isCompact(QSize size);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    // Shows the page; the first view after the loader or the placeholder fades and slides in.
    void showPage(QWidget* page);

    SoundProfileScreenState* state_;
    BrandedBackgroundShell* shell_;
    QStackedWidget* pages_;
    QWidget* loader_;
    QWidget* empty_;
    SoundProfileIntroView* intro_;
    SoundProfileSessionView* session_;
    SoundProfileResultView* result_;
    Scheduler& scheduler_;
};

}  // namespace quorvalen

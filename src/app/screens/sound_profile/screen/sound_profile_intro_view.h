#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "screens/sound_profile/models/sound_profile.h"

class QLabel;
class QPushButton;

namespace quorvalen {

class AppLocalizations;

// The test's introduction: how it works, the music style and the start button.
class SoundProfileIntroView : public QWidget {
    Q_OBJECT
public:
    struct Props {
        std::optional<SoundProfile> latestProfile;
        MusicalGenre genre = MusicalGenre::electronic;
        std::function<void(MusicalGenre)> onGenreChanged;
        std::function<void()> onStart;
    };
    explicit SoundProfileIntroView(QWidget* parent = nullptr);
    void setProps(const AppLocalizations& l10n, Props props);

private:
    Props props_;
    QLabel* title_;
    QLabel* subtitle_;
    QLabel* points_;
    QLabel* styleHeading_;
    QLabel* styleNote_;
    QPushButton* electronic_;
    QPushButton* jazz_;
    QPushButton* start_;
    QWidget* latest_;
    QLabel* latestHeading_;
    QLabel* latestSummary_;
    QLabel* latestSavedAt_;
};

}  // namespace quorvalen

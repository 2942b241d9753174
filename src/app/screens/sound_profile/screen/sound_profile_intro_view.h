#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "screens/sound_profile/models/sound_profile.h"

class QLabel;
class QPushButton;

namespace quorvalen {

class AppLocalizations;
class NeonCurveHero;
class Scheduler;

// The test's introduction: the hero curve, how it works, the music style and the start button, and
// the latest saved profile when there is one. Scrolls, at most 960 wide.
class SoundProfileIntroView : public QWidget {
    Q_OBJECT
public:
    struct Props {
        std::optional<SoundProfile> latestProfile;
        MusicalGenre genre = MusicalGenre::electronic;
        std::function<void(MusicalGenre)> onGenreChanged;
        std::function<void()> onStart;
    };
    explicit SoundProfileIntroView(Scheduler& scheduler, QWidget* parent = nullptr);
    void setProps(const AppLocalizations& l10n, Props props);
    // Under 540 high: no wordmark and no how-it-works points, a lower hero and a smaller title.
    bool isCompact() const { return height() < 540; }
    NeonCurveHero* hero() const { return hero_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Wordmark;
    class HowItWorks;
    void render(const AppLocalizations& l10n);
    void styleSegments();

    Props props_;
    bool rendered_ = false;
    Wordmark* wordmark_;
    QWidget* heroPlate_;
    NeonCurveHero* hero_;
    QLabel* title_;
    QLabel* subtitle_;
    HowItWorks* points_;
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

#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "screens/sound_profile/models/preference_round.h"

class QLabel;
class QPushButton;

namespace quorvalen {

class NeonProgressTube;

class AppLocalizations;

// One round of the test: play A and B, then choose one or no difference.
class SoundProfileSessionView : public QWidget {
    Q_OBJECT
public:
    struct Props {
        int comparisonNumber = 1;
        double progress = 0;
        bool hasHeardA = false;
        bool hasHeardB = false;
        std::optional<PreferencePresentationSide> playingSide;
        std::function<void()> onPlayA, onPlayB, onVoteA, onVoteB, onNoDifference;
    };
    explicit SoundProfileSessionView(QWidget* parent = nullptr);
    void setProps(const AppLocalizations& l10n, Props props);

    // round(progress × 100) followed by "%".
    static QString percentText(double progress);

private:
    struct Side {
        QPushButton* play;
        QLabel* heard;
        QPushButton* vote;
    };
    Side makeSide(const char* key, std::function<void()> Props::*onPlay, std::function<void()> Props::*onVote);

    Props props_;
    QLabel* title_;
    QLabel* percent_;
    NeonProgressTube* bar_;
    QLabel* question_;
    QLabel* status_;
    Side a_;
    Side b_;
    QPushButton* noDifference_;
};

}  // namespace quorvalen

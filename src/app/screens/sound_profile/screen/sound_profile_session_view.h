#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/sound_profile/models/preference_round.h"

class QBoxLayout;
class QLabel;
class QPushButton;

namespace quorvalen {

class AnimatedValue;
class AppLocalizations;
class ChoicePanel;
class LineIcon;
class NeonPanel;
class NeonProgressTube;

// One round of the test: play A and B, then choose one or no difference. Holds no state of the round:
// every control calls back, and the screen gives new props.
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
    // Switches, progress, panel looks and the heard mark take this long, or no time without animations.
    static constexpr Millis kTransition{360};

    explicit SoundProfileSessionView(Scheduler& scheduler, QWidget* parent = nullptr);
    void setProps(const AppLocalizations& l10n, Props props);

    // round(progress × 100) followed by "%".
    static QString percentText(double progress);
    // Under 540 high, or in a window under 540 high.
    bool isCompact() const;
    // 64 when compact, else 132 from 520 wide and 104 below.
    static double speakerSizeFor(bool compact, double width);
    // Side by side from 330 wide, else A above B.
    static bool sideBySide(double width) { return width >= 330; }
    ChoicePanel* panel(PreferencePresentationSide side) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class VoteStatus;
    class ChoicePair;
    void render(const AppLocalizations& l10n);
    void showPercent(double progress);
    void fitNoDifferenceText();
    // The width the view's content may take.
    double availableWidth() const;

    Scheduler& scheduler_;
    Props props_;
    bool rendered_ = false;
    int shownComparison_ = 0;
    QWidget* content_;
    NeonPanel* panel_;
    LineIcon* icon_;
    QLabel* title_;
    QLabel* percent_;
    NeonProgressTube* tube_;
    AnimatedValue* badgeProgress_;
    AnimatedValue* tubeProgress_;
    QLabel* question_;
    QBoxLayout* pairSlot_;
    ChoicePair* pair_ = nullptr;
    QPushButton* noDifference_;
    QString noDifferenceText_;
    VoteStatus* status_;
};

}  // namespace quorvalen

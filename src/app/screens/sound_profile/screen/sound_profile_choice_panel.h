#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>

#include "core/time/scheduler.h"

class QBoxLayout;
class QLabel;
class QPushButton;

namespace quorvalen {

class AnimatedValue;
class LineIcon;
class NeonSpeaker;

// "Played" or "Listen before voting" with an ear that grows and glows once the side was heard.
class HeardMark : public QWidget {
    Q_OBJECT
public:
    HeardMark(Scheduler& scheduler, Millis transition, QWidget* parent = nullptr);
    void show(bool heard, const QString& text, const QColor& heardInk, const QColor& idleInk);
    QLabel* label() const { return label_; }
    double iconScale() const;
    bool isHeard() const { return heard_; }

private:
    class Icon;
    Icon* icon_;
    QLabel* label_;
    AnimatedValue* scale_;
    bool heard_ = false;
};

// The tappable speaker of a side with "Play X" or "Stop X" under it; a tap always asks the screen.
class ChoicePlayButton : public QAbstractButton {
    Q_OBJECT
public:
    ChoicePlayButton(Scheduler& scheduler, const QColor& neon, const QString& label, QWidget* parent = nullptr);
    NeonSpeaker* speaker() const { return speaker_; }
    LineIcon* icon() const { return icon_; }
    QLabel* caption() const { return caption_; }
    void show(bool playing, const QString& text, const QColor& ink, double speakerSize, bool compact);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor neon_;
    bool shown_ = false;
    NeonSpeaker* speaker_;
    LineIcon* icon_;
    QLabel* caption_;
};

// One option of a comparison: its speaker, whether it was heard, and its vote button, in a box whose
// edge, fill and glow tell whether it plays, was heard or not yet.
class ChoicePanel : public QWidget {
    Q_OBJECT
public:
    struct Props {
        QString label;  // "A" or "B"
        QColor neon;
        QColor ink;
        bool heard = false;
        QString heardText;
        bool isPlaying = false;
        QString playText, stopText, chooseText;
        double speakerSize = 104;
        bool compact = false;
        std::function<void()> onPlay;
        // None while voting is not possible yet.
        std::function<void()> onVote;
    };
    // Edge, fill and glow strengths of the box.
    struct Look {
        double edge = 0.18;
        double fill = 0.04;
        double glow = 0;
        static Look of(bool playing, bool heard);
    };
    static constexpr int kGlowRoom = 18;

    ChoicePanel(Scheduler& scheduler, Millis transition, const QString& label, const QColor& neon,
                QWidget* parent = nullptr);
    void setProps(Props props);
    Look shownLook() const;
    ChoicePlayButton* playButton() const { return play_; }
    QPushButton* voteButton() const { return vote_; }
    HeardMark* heardMark() const { return heard_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    Props props_;
    QColor neon_;
    QBoxLayout* content_;
    ChoicePlayButton* play_;
    HeardMark* heard_;
    QPushButton* vote_;
    AnimatedValue* edge_;
    AnimatedValue* fill_;
    AnimatedValue* glow_;
};

}  // namespace quorvalen

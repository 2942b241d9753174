#pragma once

#include <QList>
#include <QWidget>
#include <chrono>
#include <optional>

#include "screens/kivo_dj/models/deck_id.h"

namespace quorvalen {

class KivoController;
class KivoFader;
class KivoPressable;
class LineIcon;

// A remaining time as the desk shows it: "−4:05" (minutes unpadded, never wrapped), "—" when unknown.
QString kivoRemainingText(std::optional<std::chrono::microseconds> remaining);

// What keeps the show running while a panel covers the desk on a tablet: per deck its letter,
// remaining time, CUE and play/pause, and the crossfader; one row when wide, two when upright.
// It follows the controller's deck and mixer views and must not outlive the controller.
class KivoShowStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 12;

    KivoShowStrip(KivoController& controller, bool upright, QWidget* parent = nullptr);
    ~KivoShowStrip() override;

    static int heightFor(bool upright) { return upright ? 212 : 112; }
    // The crossfader block's width in the wide form for a strip W wide.
    static int crossfaderWidth(int width);

    class DeckBlock;
    DeckBlock* block(DeckId deck) const;
    QWidget* crossfaderBlock() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Panel;
    void refresh();
    void place();

    KivoController& controller_;
    bool upright_;
    DeckBlock* blocks_[2];
    Panel* crossfader_;
    KivoFader* fader_;
    QList<int> listeners_;
};

// One deck's block of the show strip.
class KivoShowStrip::DeckBlock : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 11;
    static constexpr int kTime = 100;
    static constexpr int kGap = 10;

    struct Fit {
        bool oneLine = true;
        int letter = 28;
        int cue = 69;
        int play = 0;
    };
    // The one-line fit for a block x wide; two lines when the play button would be under 104.
    static Fit fitFor(int width);

    DeckBlock(KivoController& controller, DeckId deck, QWidget* parent);

    void refresh();
    Fit fit() const { return fitFor(width()); }
    KivoPressable* cue() const { return cue_; }
    KivoPressable* play() const { return play_; }
    QWidget* time() const;
    QWidget* letter() const;
    // The time as shown.
    QString timeText() const;
    QFont letterFont() const;
    bool playing() const { return playing_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Text;
    void place();

    KivoController& controller_;
    DeckId deck_;
    bool playing_ = false;
    Text* letter_;
    Text* time_;
    KivoPressable* cue_;
    KivoPressable* play_;
    LineIcon* playIcon_;
};

}  // namespace quorvalen

#pragma once

#include <QWidget>

namespace quorvalen {

class DeckControlsController;
class ScratchController;

// The loop row of the desk: a shorter and a longer loop length around the loop switch, which shows
// the chosen length.
class LoopButtons : public QWidget {
    Q_OBJECT
public:
    explicit LoopButtons(DeckControlsController& controls, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    DeckControlsController& controls_;
};

// The deck sheet's loop tab: every offered length, the loop switch and the scratch switch.
class LoopTab : public QWidget {
    Q_OBJECT
public:
    LoopTab(DeckControlsController& controls, ScratchController& scratch, int number = 0, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    DeckControlsController& controls_;
    ScratchController& scratch_;
};

// "1/2", "1", "16": a loop length in beats as the buttons show it.
QString loopBeatsText(double beats);

}  // namespace quorvalen

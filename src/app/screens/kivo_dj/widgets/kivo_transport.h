#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

#include "screens/kivo_dj/models/deck_id.h"

class QLabel;

namespace quorvalen {

class KivoPressable;
class LineIcon;

// One deck's CUE (held), play and pause, and SYNC buttons side by side, filling the space given.
// Rebuilding with new inputs keeps a CUE press in progress.
class KivoTransport : public QWidget {
    Q_OBJECT
public:
    using DeckAction = std::function<void(DeckId)>;

    struct Inputs {
        DeckId deck = DeckId::a;
        bool playing = false;
        bool atCuePoint = false;
        bool syncOn = false;
        bool canPlay = false;
        bool canCue = false;
        bool hasTrack = false;
        DeckAction onPlay;
        DeckAction onCueDown;
        DeckAction onCueUp;
        DeckAction onSync;
        int gap = 8;            // 6 on the phone form
        int playIconSize = 60;  // 40 on the phone form
    };

    // The state look of a button.
    enum class Look { lit, ready, off };
    struct LookColours {
        QColor text;
        QColor border;
        QColor fill;
    };
    static LookColours colours(Look look, const QColor& accent);
    static QColor playAccent() { return QColor::fromRgba(0xFF00FF88); }
    static QColor syncAccent() { return QColor::fromRgba(0xFF00D4FF); }
    static constexpr int kTallHeight = 100;

    static QString playKey(DeckId deck);
    static QString cueKey(DeckId deck);
    static QString syncKey(DeckId deck);

    explicit KivoTransport(Inputs inputs, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }
    bool tall() const { return height() >= kTallHeight; }
    int syncIconSize() const;

    KivoPressable* cue() const { return cue_; }
    KivoPressable* play() const { return play_; }
    KivoPressable* sync() const { return sync_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class SyncFace;
    void rebuild();
    void place();

    Inputs inputs_;
    KivoPressable* cue_;
    KivoPressable* play_;
    KivoPressable* sync_;
    QLabel* cueText_;
    LineIcon* playIcon_;
    SyncFace* syncFace_;
};

}  // namespace quorvalen

#pragma once

#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "core/async/listenable_value.h"
#include "core/time/scheduler.h"
#include "screens/kivo_dj/state/kivo_region_views.h"
#include "utils/minutes_and_seconds.h"

class QLabel;

namespace quorvalen {

class KivoLayoutState;
class KivoMarqueeText;
class KivoPressable;
class KivoTrackOverview;
class KivoTransport;
class LineIcon;

enum class KivoDeckPanelForm { big, compact, phone };

struct KivoDeckPanelSizing {
    bool ownSizes = false;
    double overviewHeight = 26;
    double timeRowHeight = 56;

    static constexpr KivoDeckPanelSizing desk() { return {false, 26, 56}; }
    static constexpr KivoDeckPanelSizing fullDeck() { return {true, 30, 64}; }
};

// Wraps a header item: a sideways drag towards the deck's outer edge by more than a third of the
// panel's width hides the deck once per touch; taps still reach the control inside.
class HeaderEdgeDrag : public QWidget {
    Q_OBJECT
public:
    HeaderEdgeDrag(DeckId deck, std::function<void(DeckId)> onHide, QWidget* child = nullptr, QWidget* parent = nullptr);

    void setPanelWidth(double width) { width_ = width; }
    void setOnHide(std::function<void(DeckId)> onHide) { onHide_ = std::move(onHide); }
    QWidget* child() const { return child_; }
    std::optional<double> dragStartX() const { return dragStartX_; }
    bool fired() const { return fired_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void down(double x);
    void moved(double x);
    void up();

    DeckId deck_;
    std::function<void(DeckId)> onHide_;
    QWidget* child_;
    double width_ = 0;
    std::optional<double> dragStartX_;
    bool fired_ = false;
};

// The panel of one deck: header with hide, track and settings controls, remaining time, BPM and key,
// the track overview and the transport. Mirrored for deck B. Holds no desk state.
class KivoDeckPanel : public QWidget {
    Q_OBJECT
public:
    using DeckAction = std::function<void(DeckId)>;

    struct Inputs {
        DeckId deck = DeckId::a;
        KivoDeckPanelForm form = KivoDeckPanelForm::big;
        KivoDeckPanelSizing sizing = KivoDeckPanelSizing::desk();
        KivoDeckView view;
        KivoDeckWave wave;
        ListenableValue<KivoWavePositions>* positions = nullptr;
        KivoLayoutState* layout = nullptr;
        Scheduler* scheduler = nullptr;  // drives the title's roll
        DeckAction onPlay;
        DeckAction onCueDown;
        DeckAction onCueUp;
        DeckAction onSync;
        DeckAction onTrack;
        DeckAction onSettings;
        DeckAction onHide;  // when absent, the header drag hides the deck in the layout state
        std::function<QWidget*(DeckId, KivoTrackOverview*)> wrapOverview;
    };

    static QString overviewKey(DeckId deck);
    static QString remainingKey(DeckId deck);
    static QString settingsKey(DeckId deck);
    static QString trackKey(DeckId deck);
    static QString hideKey(DeckId deck);

    static int insetOf(KivoDeckPanelForm form);
    static int headerGapOf(KivoDeckPanelForm form);
    static int hideWidthOf(KivoDeckPanelForm form);
    static constexpr int kHeaderHeight = 48;
    static constexpr int kSettingsWidth = 48;
    static constexpr int kChooseIconMinWidth = 200;

    explicit KivoDeckPanel(Inputs inputs, QWidget* parent = nullptr);
    ~KivoDeckPanel() override;

    // Shows new inputs; a drag or a title's roll in progress goes on.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }

    // The header time's box width (compact and phone forms).
    int headerTimeWidth() const;
    // The overview's height, 0 on the phone form.
    int overviewHeight() const;
    int timeRowHeight() const;

    KivoTransport* transport() const { return transport_; }
    KivoTrackOverview* overview() const { return overview_; }
    KivoMarqueeText* title() const { return title_; }
    QWidget* remaining() const;
    // The remaining time as shown, empty when the view has none.
    QString remainingText() const;
    QWidget* bpmAndKey() const;
    KivoPressable* trackControl() const { return track_; }
    KivoPressable* chooseTrackControl() const { return choose_; }
    QWidget* chooseTrackFace() const;
    bool chooseTrackShowsIcon() const;
    QString chooseTrackText() const;
    KivoPressable* hideControl() const { return hide_; }
    KivoPressable* settingsControl() const { return settings_; }
    HeaderEdgeDrag* hideDrag() const { return hideDrag_; }
    HeaderEdgeDrag* trackDrag() const { return trackDrag_; }
    HeaderEdgeDrag* emptyDrag() const { return emptyDrag_; }
    HeaderEdgeDrag* chooseDrag() const { return chooseDrag_; }
    QColor borderColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class FitText;
    class BpmKeyGroup;
    class ChooseFace;
    class HideFace;
    void build();
    void refresh();
    void place();
    void hideDeck(DeckId deck);
    // Lays the items out along a row from the deck's outer edge; a width below 0 takes what is left.
    void placeRow(const QList<std::pair<QWidget*, int>>& items, int y, int height);

    Inputs inputs_;
    bool hiddenAtBuild_ = false;
    KivoPressable* hide_ = nullptr;
    KivoPressable* track_ = nullptr;
    LineIcon* trackIcon_ = nullptr;
    KivoMarqueeText* title_ = nullptr;
    KivoPressable* choose_ = nullptr;
    ChooseFace* chooseFace_ = nullptr;
    KivoPressable* settings_ = nullptr;
    HeaderEdgeDrag* hideDrag_ = nullptr;
    HeaderEdgeDrag* trackDrag_ = nullptr;
    HeaderEdgeDrag* emptyDrag_ = nullptr;
    HeaderEdgeDrag* chooseDrag_ = nullptr;
    FitText* remaining_ = nullptr;
    BpmKeyGroup* bpmKey_ = nullptr;
    KivoTrackOverview* overview_ = nullptr;
    QWidget* overviewHost_ = nullptr;
    KivoTransport* transport_ = nullptr;
};

}  // namespace quorvalen

#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "screens/kivo_dj/layout/kivo_panel_controller.h"
#include "screens/kivo_dj/layout/kivo_stage_form.h"

class QScrollArea;

namespace quorvalen {

class KivoKeyboardArea;
class KivoPanelScope;

// Lays out the desk body and the open panel. On the phone form every panel covers the desk; on
// the tablet forms a small panel hangs from the top on its side down to just above the desk's
// panic, play and crossfader controls (followed frame by frame), and a large panel covers the desk
// down to the show strip. A panel the on-screen keyboard reaches folds into a scrolling column
// above the keyboard. A covered body keeps its state, hidden off stage. Focus enters a panel when
// it opens and Escape closes it through the controller. A shown panel belongs to the host, which
// deletes it (with its wrapper) once another panel replaces it or it closes. Widgets inside find
// the controller with of().
class KivoPanelHost : public QWidget {
    Q_OBJECT
public:
    using PanelWrapper = std::function<QWidget*(QWidget* panel)>;

    // The desk controls a small panel must leave free.
    static const QStringList& freeAreaKeys();

    KivoPanelHost(KivoPanelController& controller, KivoStageForm form, QWidget* body, QWidget* showStrip = nullptr,
                  PanelWrapper wrapPanel = {}, QMargins insets = {}, int gap = 0, QWidget* parent = nullptr);
    ~KivoPanelHost() override;

    KivoPanelController& controller() const { return *controller_; }
    void setController(KivoPanelController& controller);
    void setForm(KivoStageForm form);
    void setInsets(QMargins insets);
    void setGap(int gap);
    // Replaces the input method as the source of the keyboard's place (tests); the host keeps it.
    void setKeyboardArea(std::unique_ptr<KivoKeyboardArea> keyboard);

    // The controller of the nearest panel host above the widget, which must exist (throws).
    static KivoPanelController& of(const QWidget* widget);

    // The open panel as placed: its scrolling view inside the host.
    QScrollArea* panelView() const;
    QWidget* body() const { return body_; }
    int keyboardOverlap() const { return keyboardOverlap_; }
    std::optional<int> smallPanelBottom() const { return smallPanelBottom_; }
    bool followingFreeAreas() const { return followedWindow_ != nullptr; }
    bool coversTheBody() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class PanelView;
    void listen();
    void controllerChanged();
    void showOpenPanel();
    void place();
    bool tablet() const { return form_ != KivoStageForm::phone; }
    bool leavesFreeAreas() const;
    int smallPanelHeight() const;
    int panelWidth(int rowWidth) const;
    int alignedLeft(const QRect& row, int width) const;
    void placeView(const QRect& view, int contentHeight);
    std::optional<int> smallPanelBottomAboveFreeAreas() const;
    void measureFreeAreas();
    void followFreeAreas(bool follow);
    void measureFreeAreasAfterFrame();
    void measureKeyboardAfterFrame();
    void measureKeyboard();
    void focusIntoPanel();

    QPointer<KivoPanelController> controller_;
    KivoStageForm form_;
    KivoPanelScope* scope_;
    QWidget* bodySlot_;
    QWidget* body_;
    QWidget* showStrip_;
    PanelView* view_;
    PanelWrapper wrapPanel_;
    QMargins insets_;
    int gap_;
    std::unique_ptr<KivoKeyboardArea> keyboard_;
    QPointer<QWidget> shown_;  // the open panel as wrapped
    QPointer<QWidget> openPanel_;
    bool panelWasOpen_ = false;
    std::optional<int> smallPanelBottom_;
    QPointer<QObject> followedWindow_;
    QPointer<QObject> followedSurface_;
    bool freeAreasPending_ = false;
    int keyboardOverlap_ = 0;
    std::optional<std::pair<qreal, QSize>> keyboardMeasuredFor_;
    bool keyboardPending_ = false;
};

}  // namespace quorvalen

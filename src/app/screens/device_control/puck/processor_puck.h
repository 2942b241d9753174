#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "core/async/listenable_value.h"
#include "core/time/scheduler.h"

namespace quorvalen {

class AlwaysDarkTheme;
class AppScope;
class FrameAnimation;
class ProcessorConnection;
class ProcessorQuickPanel;
class PuckBody;
enum class ProcessorStatus;

// The floating processor button of the root's processor-button layer: shows whether a processor
// is connected, can be dragged anywhere, opens the setup screen on a tap and the quick panel when
// a screen asks for it.
class ProcessorPuck : public QWidget {
    Q_OBJECT
public:
    static constexpr QPointF kDefaultPosition{0.94, 0.82};

    explicit ProcessorPuck(AppScope& scope, QWidget* parent = nullptr);
    ~ProcessorPuck() override;

    // A shown screen that wants the button hidden; reaches the button at the end of the event-loop pass.
    static void standAsideFor(const QObject* screen);
    static void comeBackFor(const QObject* screen);
    static bool standsAside();
    static void openPanel();
    // Pushes "/processor-setup" when the root navigator exists.
    static bool openProcessorScreen();
    static bool isPanelOpen();
    // Set by the button as its quick panel opens and closes.
    static void setPanelOpen(bool open);

    QPointF position() const { return position_; }
    bool placedByUser() const { return moved_; }
    bool panelOpen() const { return panelOpen_; }
    bool buttonShown() const;
    void togglePanel();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onChange();
    void onPanelRequest();
    void leavePanelIfItConnected();
    void onButtonTap();
    void relayout();
    bool connected() const;
    bool connecting() const;

    AppScope& scope_;
    std::shared_ptr<ProcessorConnection> connection_;
    FrameAnimation* glow_;
    QWidget* backdrop_;
    AlwaysDarkTheme* button_;
    PuckBody* body_;
    QPointer<ProcessorQuickPanel> panel_;
    QPointF position_ = kDefaultPosition;
    QPointF buttonTopLeft_;
    bool dragging_ = false;
    bool moved_ = false;
    bool pressed_ = false;
    bool dragMoved_ = false;
    QPointF pressAt_;
    bool panelOpen_ = false;
    bool openedWhileDisconnected_ = false;
    bool openedByTap_ = false;
    int lastStatus_ = -1;
    int enabledKey_ = 0;
    int restKey_ = 0;
    int panelKey_ = 0;
};

}  // namespace quorvalen

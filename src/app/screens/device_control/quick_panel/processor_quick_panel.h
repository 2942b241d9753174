#pragma once

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/device_control/input_row/processor_input_row.h"
#include "services/ai_backend_settings_service.h"

namespace quorvalen {

class AppScope;
class DeviceControlController;
class DialogLayer;
class DragHandle;
class FrameAnimation;
class Navigator;
class PanelTabs;
class ProcessorConnection;
class StatusOverview;
enum class ProcessorStatus;

// The panel the floating button opens over the current page. Without a read processor it shows the
// processor search over the app-wide connection; with one, five tabs (Status, Gain, Crossover,
// Delay, Phase), and while the Status tab is shown it re-reads the processor in the background
// every 8 s. Pages and dialogs opened from a tab open inside the panel.
class ProcessorQuickPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kEntry{320};
    static constexpr Millis kResize{260};
    static constexpr Millis kCrossFade{320};
    static constexpr Millis kAutoSyncPeriod{8000};
    // A tick this soon after the app's last write to the processor leaves it alone.
    static constexpr Millis kQuietAfterWrite{5000};
    static constexpr int kCornerRadius = 18;
    static constexpr int kShadowMargin = 24;

    ProcessorQuickPanel(AppScope& scope, std::shared_ptr<ProcessorConnection> connection,
                        std::function<void()> close, QWidget* parent = nullptr);
    ~ProcessorQuickPanel() override;

    // The place the button gives the panel, in the parent's coordinates; the panel's own widget
    // reaches past it by the shadow margin and is moved by the entry and the drag offset.
    void setFrameRect(const QRect& rect);
    QRect frameRect() const;

    int tab() const { return tab_; }
    bool busy() const { return busy_; }
    std::optional<bool> sessionOpen() const { return sessionOpen_; }
    bool autoSyncRunning() const { return autoSync_.active(); }
    QPointF dragOffset() const { return dragOffset_; }
    // "conectar" while no processor is read, else "aba_" followed by the tab.
    QString bodyKey() const;
    QWidget* body() const { return body_; }
    Navigator* pages() const { return pages_; }

    void selectTab(int index);
    void resync(bool background = false);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool connected() const;
    std::shared_ptr<DeviceControlController> device() const;
    void askForOpenAlignmentSession();
    void startAutoSync();
    void stopAutoSync();
    void tick();
    void onChange();
    void followController();
    void rebuild();
    void placeBody(QWidget* widget);
    void place();
    QWidget* makeBody(const QString& key);

    Scheduler& scheduler_;
    std::shared_ptr<ProcessorConnection> connection_;
    std::function<void()> close_;
    AiBackendSettingsService settings_;
    ProcessorInputRow::Parts inputRowParts_;
    FrameAnimation* enter_;
    FrameAnimation* resize_;
    DragHandle* handle_;
    PanelTabs* tabs_;
    Navigator* pages_;
    QWidget* holder_;
    DialogLayer* dialogs_;
    QPointer<QWidget> body_;
    QString bodyKey_;
    QPointer<StatusOverview> status_;
    std::shared_ptr<DeviceControlController> followed_;
    std::shared_ptr<DeviceControlController> bodyController_;
    QMetaObject::Connection followedChanged_;
    QRect target_;
    QSize fromSize_;
    QPointF dragOffset_;
    int tab_ = 0;
    int lastStatus_ = -1;
    bool busy_ = false;
    std::optional<bool> sessionOpen_;
    TimerHandle autoSync_;
};

}  // namespace quorvalen

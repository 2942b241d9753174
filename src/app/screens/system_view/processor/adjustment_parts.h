#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/device_control/widgets/param_slider.h"
#include "screens/system_view/model/system_view_model.h"
#include "screens/system_view/system_view_format.h"

class QLabel;

namespace quorvalen {

class FrameAnimation;
class LineIcon;
struct QuorvalenTheme;

// The shortest side of the screen is under 600.
bool isPhone(const QWidget* context);
// A phone held sideways.
bool isPhoneLying(const QWidget* context);
// The large value line of the panels' sliders: 40 on 56, on a lying phone 28 on 40.
ParamReadout readoutOf(const QWidget* context, std::optional<QString> caption);
SystemViewFormat formatOf(const QWidget* context);
// The colour of a slider by the state of its setting's last write.
QColor stateColorOf(SettingState state, const QuorvalenTheme& theme);
// The theme of the widget, the dark one outside the application.
const QuorvalenTheme& themeFor(const QWidget* widget);

// A sync sign in progress cyan turning once every 900 ms; still while animations are off.
class OnItsWaySign : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kTurn{900};
    explicit OnItsWaySign(Scheduler& scheduler, QWidget* parent = nullptr);
    ~OnItsWaySign() override;
    bool turning() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    LineIcon* icon_;
    std::unique_ptr<FrameAnimation> turn_;
};

// The head of a panel: close button, colour bar, title, the unconfirmed sign and a trailing part.
class Heading : public QWidget {
    Q_OBJECT
public:
    Heading(Scheduler& scheduler, std::function<void()> onClose, QWidget* parent = nullptr);
    void set(const QString& title, std::optional<QColor> color, bool unconfirmed);
    // Places the component at the end of the row; the previous one is only taken out of the row.
    void setTrailing(QWidget* trailing);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString fullTitle_;
    QWidget* bar_;
    QLabel* title_;
    LineIcon* unconfirmed_;
    QWidget* trailing_ = nullptr;
    class QHBoxLayout* row_;
};

// The four setting tabs of the way panel.
class SettingTabs : public QWidget {
    Q_OBJECT
public:
    SettingTabs(std::function<void(SystemSetting)> onSetting, QWidget* parent = nullptr);
    void setSetting(SystemSetting setting);
};

}  // namespace quorvalen

#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/listenable_value.h"
#include "core/time/scheduler.h"
#include "screens/device_control/models/input_source.h"

class QGraphicsOpacityEffect;
class QLabel;

namespace quorvalen {

class DeviceControlController;
class FrameAnimation;
class LineIcon;
class ProgressRing;

// A pulsing amber ring in front of an option: opacity 25 % to 100 % and back, 700 ms each way.
class AmberPulse : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kHalfPeriod{700};
    AmberPulse(Scheduler& scheduler, QWidget* option);
    // 0..1 and back.
    double value() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FrameAnimation* pulse_;
};

// One input source of the selector: selected, on its way (a switch runs to it), not confirmed (its
// last switch was not confirmed) and pulsing (the device's sound plays on the processor's receiver).
class SourceOption : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;
    static constexpr Millis kChange{180};

    struct Look {
        QColor color;
        bool selected = false;
        bool onItsWay = false;
        bool notConfirmed = false;
        bool pulsing = false;
        std::function<void()> action;  // none: not usable
    };

    SourceOption(Scheduler& scheduler, InputSource source, QWidget* parent = nullptr);
    void set(Look look);
    InputSource source() const { return source_; }
    const Look& look() const { return look_; }
    QString key() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeMarks();
    int marksWidth() const;
    QFont labelFont() const;

    Scheduler& scheduler_;
    InputSource source_;
    Look look_;
    FrameAnimation* change_;
    QColor fromFill_, fromFrame_, fill_, frame_;
    bool first_ = true;
    ProgressRing* ring_;
    LineIcon* warning_;
    QPointer<AmberPulse> pulse_;
};

// Switches the processor's input among its four sources and shows the source read, a switch on its
// way, a switch not confirmed and the Bluetooth hint. Takes no room while the processor is unread or
// its model has no input choice.
class InputSourceSelector : public QWidget {
    Q_OBJECT
public:
    // In the order shown.
    static constexpr std::array<InputSource, 4> kOrder{InputSource::rca, InputSource::optical, InputSource::bluetooth,
                                                       InputSource::custom};

    InputSourceSelector(Scheduler& scheduler, QColor color, ListenableValue<bool>& phoneOnProcessor,
                        QWidget* parent = nullptr);
    ~InputSourceSelector() override;

    void setController(std::shared_ptr<DeviceControlController> controller);
    void setHeld(bool held);
    bool usable() const;
    bool hint() const;
    double rowOpacity() const;
    SourceOption* option(InputSource source) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    std::shared_ptr<DeviceControlController> controller_;
    QMetaObject::Connection changed_;
    QMetaObject::Connection lockChanged_;
    QColor color_;
    ListenableValue<bool>& phoneOnProcessor_;
    int phoneKey_ = 0;
    bool held_ = false;
    QLabel* caption_;
    LineIcon* lock_;
    std::array<SourceOption*, 4> options_{};
    QGraphicsOpacityEffect* opacity_;
};

}  // namespace quorvalen

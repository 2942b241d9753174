#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "core/time/scheduler.h"
#include "screens/system_view/widgets/zero_processor_button.h"

class QScrollArea;

namespace quorvalen {

class DeviceSign;
class EdgeFade;
class FrameAnimation;
class FramedTarget;
class ProcessorConnection;

// What the screen hands to its rail on every change.
struct RailInputs {
    Qt::Orientation axis = Qt::Vertical;
    bool wide = false;
    std::shared_ptr<ProcessorConnection> connection;
    // None disables the system tile.
    std::function<void()> onSystem;
    std::function<void()> onSavedSettings;
    std::function<void()> onDeviceHeld;
    std::function<void()> onDevice;
    bool sessionOpen = true;
    ZeroProcessorButton::SessionCheck isSessionOpenNow;
    std::function<void()> afterSessionFound;
    // None: no back tile.
    std::function<void()> onBack;
    // None: no input-equalizer tile.
    std::function<void()> onInputEqualizer;
};

// The rail of square signs along one edge of the setup screen; its signs scroll along the rail with a
// fade at the far end while more of them lie beyond.
class Rail : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 8;
    static constexpr int kFadeDepth = 28;
    static constexpr Millis kFade{180};

    Rail(Scheduler& scheduler, RailInputs inputs, QWidget* parent = nullptr);
    ~Rail() override;
    void setInputs(RailInputs inputs);
    const RailInputs& inputs() const { return inputs_; }
    int thickness() const;
    bool moreBeyond() const { return moreBeyond_; }
    // The tiles in rail order, by key.
    QStringList signKeys() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void refresh();
    void arrange();
    void seeWhatIsBeyond();

    Scheduler& scheduler_;
    RailInputs inputs_;
    QScrollArea* scroll_;
    QWidget* strip_;
    EdgeFade* fade_;
    std::unique_ptr<FrameAnimation> fading_;
    QList<QWidget*> signs_;
    FramedTarget* device_ = nullptr;
    DeviceSign* deviceSign_ = nullptr;
    FramedTarget* system_ = nullptr;
    ZeroProcessorButton* zero_ = nullptr;
    QString shape_;
    bool moreBeyond_ = false;
};

}  // namespace quorvalen

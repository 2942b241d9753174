#pragma once

#include <QWidget>
#include <optional>

#include "core/time/scheduler.h"

class QHBoxLayout;
class QLabel;

namespace quorvalen {

class LineIcon;
class NeonLogo;

// The measurement and reference meters in dBFS with their colour zones and neon logos, and the
// instant delay. The logos show only when the width leaves each at least kMinLogoWidth; without
// them the row keeps its natural size, scaled down to fit.
class LevelsSection : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinLogoWidth = 72.0;
    static constexpr double kMaxLogoWidth = 2160.0 / 17.0;

    struct Inputs {
        bool analyzing = false;
        // Noise-gated by the screen.
        double measurementDbfs = -60.0;
        double referenceDbfs = -60.0;
        bool referencePresent = false;
        std::optional<double> instantDelaySeconds;
    };

    // The widths of the meter value "-60.0", the delay value "10.00", "dBFS" and "ms".
    struct TextWidths {
        double value = 0, delay = 0, dbfs = 0, ms = 0;
    };
    // The logo width for an available width.
    static double logoWidthFor(double available, const TextWidths& widths);

    explicit LevelsSection(Scheduler& scheduler, QWidget* parent = nullptr);
    void setInputs(const Inputs& inputs);
    // The logo width of the current layout; 0 while the logos are off.
    double logoWidth() const { return logoWidth_; }
    // 1 with the logos or when the row fits; below 1 while scaled down.
    double scale() const { return scale_; }
    TextWidths textWidths() const;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Meter {
        QWidget* box = nullptr;
        QHBoxLayout* layout = nullptr;
        LineIcon* icon = nullptr;
        QLabel* value = nullptr;
        NeonLogo* logo = nullptr;
    };
    Meter makeMeter(Scheduler& scheduler, const char* key, const char* valueKey, const char* logoKey);
    void setMeter(Meter& meter, bool live, double dbfs);
    void relayout();
    void refresh();

    Inputs inputs_;
    QHBoxLayout* row_;
    Meter measurement_;
    Meter reference_;
    QHBoxLayout* delayRow_;
    QLabel* dbfsUnit_;
    QLabel* delayValue_;
    QLabel* delayUnit_;
    LineIcon* timer_ = nullptr;
    double logoWidth_ = -1.0;
    double scale_ = 1.0;
};

}  // namespace quorvalen

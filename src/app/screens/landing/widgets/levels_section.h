#pragma once

#include <QWidget>
#include <optional>

class QLabel;

namespace quorvalen {

class LineIcon;

// The measurement and reference meters in dBFS with their colour zones, and the instant delay.
class LevelsSection : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        bool analyzing = false;
        // Noise-gated by the screen.
        double measurementDbfs = -60.0;
        double referenceDbfs = -60.0;
        bool referencePresent = false;
        std::optional<double> instantDelaySeconds;
    };

    explicit LevelsSection(QWidget* parent = nullptr);
    void setInputs(const Inputs& inputs);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Meter {
        LineIcon* icon = nullptr;
        QLabel* value = nullptr;
    };
    Meter makeMeter(const char* key, const char* valueKey);
    void setMeter(Meter& meter, bool live, double dbfs);
    void refresh();

    Inputs inputs_;
    Meter measurement_;
    Meter reference_;
    QLabel* dbfsUnit_;
    QLabel* delayValue_;
    QLabel* delayUnit_;
    LineIcon* timer_ = nullptr;
};

}  // namespace quorvalen

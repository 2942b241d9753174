#pragma once

#include <QWidget>
#include <functional>

#include "screens/kivo_dj/widgets/kivo_pressable.h"

namespace quorvalen {

// A thin amber bar of the limiter's reduction fraction over a dark track, both fully rounded.
class KivoReductionBar : public QWidget {
    Q_OBJECT
public:
    KivoReductionBar(double fraction, double thickness, QWidget* parent = nullptr);
    void setFraction(double fraction);
    double fraction() const { return fraction_; }
    // The amber part's width for the bar's width; the fraction is kept within 0..1.
    double fillWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_;
    double thickness_;
};

enum class KivoLimiterForm { text, icon };

// The top-bar item shown while the limiter's light is on: a shield with "PROTECTING" and the bar, or
// the shield and the bar in a 48 x 48 box. A tap anywhere runs onTap.
class KivoLimiterFace : public KivoPressable {
    Q_OBJECT
public:
    KivoLimiterFace(double reduction, std::function<void()> onTap, KivoLimiterForm form, QWidget* parent = nullptr);

    KivoLimiterForm form() const { return form_; }
    KivoReductionBar* bar() const { return bar_; }

private:
    KivoLimiterFace(double reduction, std::function<void()> onTap, KivoLimiterForm form, QWidget* content,
                    QWidget* parent);
    KivoLimiterForm form_;
    KivoReductionBar* bar_;
};

}  // namespace quorvalen

#pragma once

#include <QString>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/initial/home_facts.h"
#include "screens/initial/home_tap_surface.h"
#include "widgets/kept_paint.h"

namespace quorvalen {

class ProcessorRing;

// The top bar's processor pill: the ring and a short text on a dark stadium edged in the state
// colour; a tap opens the processor setup. One accessible button with the whole label.
class ProcessorPill : public HomeTapSurface {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;
    static constexpr int kRingDiameter = 36;

    ProcessorPill(Scheduler& scheduler, QWidget* parent = nullptr);

    void setLook(ProcessorLook look);
    void setName(std::optional<QString> name);

    ProcessorLook look() const { return look_; }
    QString text() const;
    QColor textColor() const;
    QString label() const;
    ProcessorRing* ring() const { return ring_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    QFont textFont() const;
    QRectF textRect() const;

    void paintFace(QPainter& painter);

    ProcessorLook look_ = ProcessorLook::notConnected;
    std::optional<QString> name_;
    ProcessorRing* ring_;
    // The page behind moves on every frame of the stage; the pill changes only with its look, text and state.
    KeptPaint face_;
};

}  // namespace quorvalen

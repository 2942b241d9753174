#pragma once

#include "screens/initial/home_tap_surface.h"
#include "widgets/kept_paint.h"
#include "widgets/line_icon.h"

namespace quorvalen {

// A small round button of the home top bar: the icon on a translucent page-coloured disc with a
// faint outline and a tooltip.
class HomeRoundButton : public HomeTapSurface {
    Q_OBJECT
public:
    static constexpr int kSize = 48;

    HomeRoundButton(LineIconKind icon, const QString& tooltip, QWidget* parent = nullptr);

    LineIconKind icon() const { return icon_; }

    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LineIconKind icon_;
    KeptPaint face_;
};

// Paints the round button's face: the disc, its outline and the icon (also the language button's face).
void paintHomeRoundFace(QPainter& painter, const QWidget& widget, LineIconKind icon, bool pressed);

}  // namespace quorvalen

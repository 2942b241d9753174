#pragma once

#include <QString>

#include "core/time/scheduler.h"
#include "screens/initial/home_tap_surface.h"
#include "widgets/kept_paint.h"
#include "widgets/line_icon.h"

namespace quorvalen {

class ProgressRing;

// The large warm button of the sign-in veil: icon and label on a gradient with a glow. Without a
// tap action it is drawn at 60 % and does nothing; while busy a spinner takes the icon's place.
class HomeMainButton : public HomeTapSurface {
    Q_OBJECT
public:
    static constexpr double kRadius = 16;

    HomeMainButton(Scheduler& scheduler, LineIconKind icon, QString label, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setBusy(bool busy);
    // The face's scale (a door's press feedback).
    void setFaceScale(double scale);

    const QString& label() const { return label_; }
    bool busy() const { return busy_; }
    double contentOpacity() const { return hasTap() ? 1.0 : 0.6; }
    bool spinnerShown() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void tapChanged() override { refresh(); }

private:
    void refresh();
    void paintFace(QPainter& painter, const QColor& accent, const QColor& onAccent) const;
    QFont labelFont() const;
    QRectF contentRect() const;

    LineIconKind icon_;
    QString label_;
    bool busy_ = false;
    double faceScale_ = 1.0;
    ProgressRing* spinner_;
    KeptPaint face_;
};

}  // namespace quorvalen

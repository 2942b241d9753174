#pragma once

#include <QColor>
#include <QWidget>
#include <vector>

class QPainter;

namespace quorvalen {

// Paints a glowing tube: a rounded track and a fill from the left whose gradient spans the whole width.
struct NeonTubePainter {
    double progress = 0;
    double thickness = 8;
    std::vector<QColor> colors;
    QColor highlight;
    QColor track;

    // The fill's width: none at 0, else at least as wide as the tube is thick.
    static double fillWidth(double progress, double width, double thickness);
    void paint(QPainter& painter, const QSizeF& size) const;
};

// The test's progress (0..1) as a neon tube in the theme's ink spectrum, 12 + thickness high.
class NeonProgressTube : public QWidget {
public:
    explicit NeonProgressTube(double thickness = 8, QWidget* parent = nullptr);
    void setProgress(double progress);
    void setThickness(double thickness);
    double thickness() const { return thickness_; }
    double progress() const { return progress_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double progress_ = 0;
    double thickness_;
};

}  // namespace quorvalen

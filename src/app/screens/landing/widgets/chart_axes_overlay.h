#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quorvalen {

// One value axis of a chart panel: its range, tick step and optional label rule.
struct ChartAxisOverlayScale {
    double min = 0.0;
    double max = 0.0;
    double step = 1.0;
    std::function<std::optional<QString>(double tick)> labelFor;
};

// Paints the value labels along the left (and right) edge and the octave labels along the bottom,
// each in a small pill; takes no pointer events. The pills are laid out once per axes, size and font, and
// axes that give the same pills repaint nothing.
class ChartAxesOverlay : public QWidget {
    Q_OBJECT
public:
    struct PlacedLabel {
        double dy = 0.0;
        double tick = 0.0;
    };

    explicit ChartAxesOverlay(QWidget* parent = nullptr);

    void setAxes(ChartAxisOverlayScale left, std::optional<ChartAxisOverlayScale> right);
    const ChartAxisOverlayScale& leftAxis() const { return left_; }
    const std::optional<ChartAxisOverlayScale>& rightAxis() const { return right_; }

    // From min up by the step (at most 300), rounded to six decimals, then max unless the last
    // tick is within 1e-6 of it; none for an empty range or a step that is not positive.
    static std::vector<double> buildTicks(double min, double max, double step);
    // Every other tick when they stand closer than 22 px, three when even that is under 10 px.
    static std::vector<double> filterTicksByHeight(const std::vector<double>& ticks, double height);
    static double valueToDy(double value, const ChartAxisOverlayScale& scale, double height);
    // Labels kept 10 px from the top and 30 px from the bottom, least moved first, none within
    // 18 px of one already placed.
    static std::vector<PlacedLabel> placeTickLabels(const std::vector<double>& ticks, const ChartAxisOverlayScale& scale,
                                                    double height);
    // The placed labels of one axis in a frame of that height.
    static std::vector<PlacedLabel> labelsFor(const ChartAxisOverlayScale& scale, double height);
    static QString labelText(const ChartAxisOverlayScale& scale, double tick);

    // The octave frequencies shown along a frame of that width.
    static std::vector<double> octaveFrequencies(double width);
    // The frequency in the locale's decimal notation, in kHz with "k" from 1000 Hz.
    static QString formatOctaveLabel(double hertz);
    // Position of a frequency between 20 Hz and 20 kHz, clamped to 0..1.
    static double frequencyToNormalizedX(double hertz);

    struct Pill {
        QRectF rect;
        QString text;
        bool operator==(const Pill&) const = default;
    };
    // The pills as laid out now.
    const std::vector<Pill>& pills() const { return pills_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintPill(QPainter& painter, const QRectF& pill, const QString& text);
    QFont labelFont() const;
    // The pill around a text; the text's advance is measured once per font.
    QSizeF pillSize(const QFont& font, const QFontMetricsF& metrics, const QString& text);
    // Lays the pills out for the axes, size and font; repaints where they changed.
    void layoutPills();

    ChartAxisOverlayScale left_;
    std::optional<ChartAxisOverlayScale> right_;
    QHash<QString, QImage> shadows_;
    std::vector<Pill> pills_;
    QFont pillFont_;
    QFont advancesFont_;
    QHash<QString, double> advances_;
};

}  // namespace quorvalen

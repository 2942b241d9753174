#pragma once

#include <QColor>
#include <QWidget>
#include <vector>

namespace quorvalen {

// The bands of an input equalizer as bars about a middle line: a gain in tenths of a dB per band,
// scaled so that the largest one (at least 3 dB) fills half the height; flat bands are dots.
class EqualizerSketch : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinScale = 30;

    explicit EqualizerSketch(QWidget* parent = nullptr);
    void setInputs(std::vector<int> gains, const QColor& bar, const QColor& flat, const QColor& line);

    // The bar of band i in the area, empty for a flat band.
    static QRectF barOf(const std::vector<int>& gains, size_t i, const QSizeF& area);
    const std::vector<int>& gains() const { return gains_; }
    int repaints() const { return repaints_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<int> gains_;
    QColor bar_, flat_, line_;
    int repaints_ = 0;
};

}  // namespace quorvalen

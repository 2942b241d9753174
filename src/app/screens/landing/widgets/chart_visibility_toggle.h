#pragma once

#include <QAbstractButton>
#include <QColor>

namespace quorvalen {

// A curve's visibility chip: an eye (crossed out when off) beside its label in a dark pill 32 high
// inside a 48-high tap area; a checkable button, announced as a toggle with its state.
class ChartVisibilityToggle : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double kTapHeight = 48.0;
    static constexpr double kPillHeight = 32.0;

    ChartVisibilityToggle(const QString& key, const QString& label, const QColor& color, bool iconLeads,
                          QWidget* parent = nullptr);

    void setOn(bool on);
    void setColor(const QColor& color);
    void setLabel(const QString& label);
    // Shrinks the chip when its row is short; never above 1.
    void setScale(double scale);
    const QColor& color() const { return color_; }
    QSize sizeHint() const override;
    // Size at scale 1.
    QSizeF naturalSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
    QColor color_;
    bool iconLeads_;
    double scale_ = 1.0;
};

// The three chips of the unified chart spread across its top: magnitude, coherence, phase.
class ChartVisibilityToggleRow : public QWidget {
    Q_OBJECT
public:
    explicit ChartVisibilityToggleRow(QWidget* parent = nullptr);

    ChartVisibilityToggle* magnitude() const { return magnitude_; }
    ChartVisibilityToggle* coherence() const { return coherence_; }
    ChartVisibilityToggle* phase() const { return phase_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ChartVisibilityToggle* magnitude_;
    ChartVisibilityToggle* coherence_;
    ChartVisibilityToggle* phase_;
};

}  // namespace quorvalen

#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace quorvalen {

// A softly lit panel: corner radius 20, a vertical gradient of the theme's panel colours and a hairline edge;
// with an accent, an accent edge and an accent glow around it. Children go into column().
class NeonPanel : public QWidget {
public:
    // Room around every panel for a glow.
    static constexpr int kGlowRoom = 16;

    explicit NeonPanel(std::optional<QColor> accent = std::nullopt, int padding = 20, QWidget* parent = nullptr);
    QVBoxLayout* column() const { return column_; }
    void setPadding(int padding);
    const std::optional<QColor>& accent() const { return accent_; }
    // The panel's box inside the glow room.
    QRectF box() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<QColor> accent_;
    QVBoxLayout* column_;
    QImage glow_;
};

}  // namespace quorvalen

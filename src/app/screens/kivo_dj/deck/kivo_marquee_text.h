#pragma once

#include <QWidget>
#include <memory>

#include "core/time/scheduler.h"
#include "theme/text_style.h"

namespace quorvalen {

class FrameAnimation;

// One line of text. When it is wider than its room it rolls once to show its end and back
// (a rest of 1500 ms at each end, 40 px a second); with motion reduced it is cut with an ellipsis.
class KivoMarqueeText : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPixelsPerSecond = 40;
    static constexpr int kRestMs = 1500;
    static constexpr double kFadeFrom = 0.88;

    KivoMarqueeText(Scheduler& scheduler, QString text, TextStyle style, QWidget* parent = nullptr);
    ~KivoMarqueeText() override;

    void setText(const QString& text);
    void setStyle(const TextStyle& style);
    // Where the text sits when it fits: Qt::AlignLeft or Qt::AlignRight.
    void setAlignment(Qt::Alignment alignment);
    QString text() const { return text_; }

    // How far the text is wider than the room, 0 when it fits.
    double overflow() const;
    bool rolling() const;
    double distance() const { return distance_; }
    // The length of the current roll; 0 before the first one.
    int rollMs() const { return rollMs_; }
    void startRoll(double distance);
    // How far the text is moved left at the roll's value v (0..1).
    double offset(double v) const;
    double currentOffset() const;
    bool ellipsized() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    Scheduler& scheduler_;
    QString text_;
    TextStyle style_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    std::unique_ptr<FrameAnimation> roll_;
    int rollMs_ = 0;
    double distance_ = 0;
};

}  // namespace quorvalen

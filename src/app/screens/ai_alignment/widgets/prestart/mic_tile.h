#pragma once

#include <QColor>
#include <QWidget>

#include "screens/ai_alignment/models/mic_option.h"
#include "widgets/frame_animation.h"

class QLabel;

namespace quorvalen {

class LineIcon;

// "External", "Back", "Bottom", "Front", "Built-in" in the widget's language.
QString micPlacementLabel(const QWidget* widget, MicPlacement placement);

// The picture of a microphone: an icon for external and built-in ones, the drawn phone for the others.
class MicGlyph : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 56;
    MicGlyph(MicPlacement placement, QWidget* parent = nullptr);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MicPlacement placement_;
    QColor color_;
};

// The pill "Recommended" with a star.
class RecommendedSeal : public QWidget {
    Q_OBJECT
public:
    explicit RecommendedSeal(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyLook();
    LineIcon* star_;
    QLabel* text_;
};

// One microphone to choose, 156 by 152: marked or not, perhaps recommended; a press marks it.
class MicTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 156;
    static constexpr int kHeight = 152;
    static constexpr Millis kChange{120};

    MicTile(Scheduler& scheduler, const MicOption& option, bool recommended, QWidget* parent = nullptr);
    void setMarked(bool marked);
    bool isMarked() const { return marked_; }
    const MicOption& option() const { return option_; }

signals:
    void pressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyLook();

    MicOption option_;
    bool marked_ = false;
    FrameAnimation* mark_;
    LineIcon* marking_;
    MicGlyph* glyph_;
    QLabel* placement_;
    QLabel* name_ = nullptr;
};

}  // namespace quorvalen

#pragma once

#include <QWidget>

#include "widgets/line_icon.h"

class QLabel;

namespace quorvalen {

struct QuorvalenTheme;

enum class InfoChipTone { info, warning, success, danger };

// The theme colour of a tone.
QColor toneColor(const QuorvalenTheme& colors, InfoChipTone tone);

// A pill with a thin border and a faint fill in the tone's colour: the icon, then the text, which
// wraps when the row is narrower.
class InfoChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 16;
    static constexpr int kGap = 6;
    static constexpr int kFillAlpha = 31;  // 12 %

    InfoChip(LineIconKind icon, const QString& text, InfoChipTone tone, const QString& key = {},
             QWidget* parent = nullptr);

    InfoChipTone tone() const { return tone_; }
    QString text() const;
    QColor color() const;
    // The width of the text on one line; narrower rows wrap it.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyLook();

    InfoChipTone tone_;
    LineIcon* icon_;
    QLabel* text_;
};

}  // namespace quorvalen

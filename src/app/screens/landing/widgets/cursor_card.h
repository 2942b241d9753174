#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>
#include <vector>

#include "screens/landing/charts/chart_cursor.h"

namespace quorvalen {

// A one-line text drawn at its card's scale, cut with an ellipsis.
class CardText : public QWidget {
    Q_OBJECT
public:
    CardText(const QString& key, QWidget* parent);
    void setStyle(double pixelSize, int weight, const QColor& color, Qt::Alignment alignment);
    // Numbers: the equal-width digit face, shrunk (to 70 % at most) rather than cut when too wide.
    void setNumeric(bool numeric);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    const QColor& color() const { return color_; }
    void setScale(double scale);
    // Width of the text at scale 1.
    double naturalTextWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font() const;
    QString text_;
    double pixelSize_ = 12.0;
    int weight_ = 500;
    QColor color_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    double scale_ = 1.0;
    bool numeric_ = false;
};

// A round dot of one colour.
class CardDot : public QWidget {
    Q_OBJECT
public:
    CardDot(const QString& key, QWidget* parent);
    void setColor(const QColor& color);
    const QColor& color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

class CardCloseButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CardCloseButton(QWidget* parent);
    void setIconColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// The cursor's read-out: the frequency, a close button, then the live rows, the coherence row
// and the saved graphs' rows, with an overflow row past the row limit. Laid out at 236 wide and
// drawn at the scale its overlay gives.
class CursorCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWidth = 236.0;
    static constexpr double kTitleHeight = 48.0;
    static constexpr double kRowHeight = 26.0;
    static constexpr double kMarginLeft = 12.0;
    static constexpr double kMarginTop = 2.0;
    static constexpr double kMarginBottom = 10.0;
    static constexpr double kRowEndSpace = 12.0;
    static constexpr double kMagnitudeCellWidth = 68.0;
    static constexpr double kPhaseCellWidth = 56.0;

    enum class RowKind { curve, coherence, overflow };
    struct Row {
        RowKind kind = RowKind::curve;
        QString label;
        QColor swatch;
        // Curve rows: the cell texts ("—" where the chart shows nothing).
        QString magnitude;
        QString phase;
        // Coherence row.
        double coherence = 0.0;
    };
    struct Columns {
        bool magnitude = false;
        bool phase = false;
    };

    explicit CursorCard(QWidget* parent = nullptr);

    void setContent(const ChartCursor& cursor, std::function<void()> onClose, int maxRows);
    void setScale(double scale);
    double scale() const { return scale_; }
    QSizeF naturalSize() const;
    const std::vector<Row>& rows() const { return rows_; }
    Columns columns() const { return columns_; }

    // The rows in their order, the last shown ones replaced by "+n" past the limit.
    static std::vector<Row> buildRows(const ChartCursor& cursor, int maxRows);
    static Columns columnsOf(const ChartCursor& cursor);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildRowWidgets();
    void layoutChildren();

    CardText* title_;
    CardCloseButton* close_;
    struct RowWidgets {
        CardText* label = nullptr;
        CardText* magnitude = nullptr;
        CardText* phase = nullptr;
        CardDot* dot = nullptr;
        CardText* value = nullptr;
    };
    std::vector<RowWidgets> rowWidgets_;
    std::vector<Row> rows_;
    Columns columns_;
    std::function<void()> onClose_;
    double scale_ = 1.0;
};

}  // namespace quorvalen

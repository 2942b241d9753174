/*
 * Shows a chart cursor's values as a card of rows. setContent() turns the cursor into row data,
 * builds child widgets from it and lays them out; setScale() resizes the card and lays it out
 * again. Row data and row widgets run in parallel, so one index means the same row in both layout
 * and painting. The card paints its background and the colour swatches itself, while texts, the
 * coherence dot and the close button are children. Positions are worked out at scale 1 and
 * multiplied by the scale at the end.
 */
#include "screens/landing/widgets/cursor_card.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "screens/landing/charts/cursor_texts.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/landing_texts.h"

namespace quorvalen {

namespace {
const QString kDash = QString(QChar(0x2014));

// Rounds outwards to whole pixels, so a scaled cell never gets less room than it asked for: x 12
// and width 200 at scale 0.9 span 10.8 to 190.8 and become 10 to 191.
QRect scaledRect(double x, double y, double w, double h, double s) {
    return QRectF(x * s, y * s, w * s, h * s).toAlignedRect();
}
}  // namespace

CardText::CardText(const QString& key, QWidget* parent) : QWidget(parent) {
    setObjectName(key);
    // Mouse events pass through the text to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CardText::setStyle(double pixelSize, int weight, const QColor& color, Qt::Alignment alignment) {
    pixelSize_ = pixelSize;
    weight_ = weight;
    color_ = color;
    alignment_ = alignment;
    update();
}

void CardText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    update();
}

void CardText::setNumeric(bool numeric) {
    numeric_ = numeric;
    update();
}

void CardText::setScale(double scale) {
    scale_ = scale;
    update();
}

// The font is the one for scale 1; the painter's transform does the scaling. The pixel size loses
// its fraction here.
QFont CardText::font() const {
    QFont f(numeric_ ? AppTypography::tabularFamily() : themeDataOf(this).fontFamily);
    f.setPixelSize(static_cast<int>(pixelSize_));
    f.setWeight(static_cast<QFont::Weight>(weight_));
    return f;
}

double CardText::naturalTextWidth() const { return QFontMetricsF(font()).horizontalAdvance(text_); }

void CardText::paintEvent(QPaintEvent*) {
    // Also keeps the divisions by the scale below from dividing by zero.
    if (scale_ <= 0.0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale_, scale_);
    // The widget's size is already scaled, so dividing it back gives the box in the units the
    // painter now uses.
    const QRectF box(0, 0, width() / scale_, height() / scale_);
    QFont f = font();
    // A 16-pixel number 80 wide in a box of 68 gets the factor 0.85 and is drawn at 13 pixels. At
    // 120 wide the factor would be 0.57, so it stops at 0.7, which gives 11 pixels, and the text
    // is then cut with an ellipsis if it is still too wide.
    if (numeric_) {
        const double natural = QFontMetricsF(f).horizontalAdvance(text_);
        if (natural > box.width() && natural > 0.0)
            f.setPixelSize(std::max(1, static_cast<int>(pixelSize_ * std::max(0.7, box.width() / natural))));
    }
    p.setFont(f);
    p.setPen(color_);
    p.drawText(box, static_cast<int>(alignment_) | Qt::TextSingleLine,
               QFontMetricsF(f).elidedText(text_, Qt::ElideRight, box.width()));
}

CardDot::CardDot(const QString& key, QWidget* parent) : QWidget(parent) {
    setObjectName(key);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CardDot::setColor(const QColor& color) {
    color_ = color;
    update();
}

void CardDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(QRectF(rect()));
}

CardCloseButton::CardCloseButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("chart_cursor_close"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void CardCloseButton::setIconColor(const QColor& color) {
    color_ = color;
    update();
}

void CardCloseButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 20-pixel close icon at the button's scale: two strokes over the middle 60 %.
    const double side = std::min(width(), height()) * 20.0 / 36.0;
    const QPointF c = QRectF(rect()).center();
    // The painter is not scaled here, because the button's size already includes the card's scale.
    // A 36-pixel button gives a 20-pixel icon with strokes reaching 6 pixels each way from the
    // centre.
    const double half = side * 0.3;
    p.setPen(QPen(color_, std::max(1.0, side / 10.0), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-half, -half), c + QPointF(half, half));
    p.drawLine(c + QPointF(-half, half), c + QPointF(half, -half));
    if (hasFocus()) {
        p.setPen(QPen(themeDataOf(this).colors.focus, 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

CursorCard::CursorCard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chart_cursor_card"));
    title_ = new CardText(QStringLiteral("chart_cursor_frequency"), this);
    close_ = new CardCloseButton(this);
    connect(close_, &QAbstractButton::clicked, this, [this] {
        // Calls a copy, so the function stays alive while it runs even if it replaces the stored
        // one through setContent() or destroys the card.
        if (auto onClose = onClose_) onClose();
    });
}

// A column exists as soon as one curve shows that value; the coherence row has no say in it.
CursorCard::Columns CursorCard::columnsOf(const ChartCursor& cursor) {
    Columns columns;
    for (const ChartCursorCurve& c : cursor.curves) {
        columns.magnitude = columns.magnitude || c.showsMagnitude;
        columns.phase = columns.phase || c.showsPhase;
    }
    return columns;
}

// Curves without a label count as live and come first, then coherence, then the labelled curves.
// Each group keeps the cursor's order.
std::vector<CursorCard::Row> CursorCard::buildRows(const ChartCursor& cursor, int maxRows) {
    std::vector<Row> all;
    auto curveRow = [](const ChartCursorCurve& c) {
        Row row;
        row.label = c.label.value_or(LandingTexts::chartCursorLiveLabel());
        row.swatch = c.magnitudeColor;
        // A cell needs both a curve that shows the value and a value to show; otherwise it holds
        // the dash.
        row.magnitude = c.showsMagnitude && c.magnitudeDb ? formatCursorMagnitude(*c.magnitudeDb) : kDash;
        row.phase = c.showsPhase && c.phaseDeg ? formatCursorPhase(*c.phaseDeg) : kDash;
        return row;
    };
    for (const ChartCursorCurve& c : cursor.curves)
        if (!c.label) all.push_back(curveRow(c));
    if (cursor.coherence) {
        Row row;
        row.kind = RowKind::coherence;
        row.label = LandingTexts::chartCursorCoherenceLabel();
        row.swatch = cursor.coherence->color;
        row.coherence = cursor.coherence->value;
        all.push_back(row);
    }
    for (const ChartCursorCurve& c : cursor.curves)
        if (c.label) all.push_back(curveRow(c));
    // A limit of zero or less counts as 1, which also keeps the range copied below from having a
    // negative length.
    const int limit = std::max(1, maxRows);
    const int n = static_cast<int>(all.size());
    if (limit >= n) return all;
    // The overflow row uses one of the allowed places, so limit - 1 real rows stay. With 6 rows
    // and a limit of 4, three stay and the last reads +3; with a limit of 1 only +6 is left.
    std::vector<Row> shown(all.begin(), all.begin() + (limit - 1));
    Row more;
    more.kind = RowKind::overflow;
    more.label = QStringLiteral("+") + QString::number(n - limit + 1);
    more.swatch = Qt::transparent;
    shown.push_back(more);
    return shown;
}

// Columns and rows must be set before the widgets are rebuilt, since the rebuild reads both. The
// card's own size is not touched here: after a change in the number of rows it is setScale() that
// fits the card to the new height.
void CursorCard::setContent(const ChartCursor& cursor, std::function<void()> onClose, int maxRows) {
    onClose_ = std::move(onClose);
    const QuorvalenTheme& colors = themeDataOf(this).colors;
    title_->setStyle(20, 700, colors.accent, Qt::AlignLeft | Qt::AlignVCenter);
    title_->setNumeric(true);
    title_->setText(formatCursorFrequency(cursor.frequencyHz));
    close_->setIconColor(colors.textSecondary);
    close_->setToolTip(LandingTexts::chartCursorCloseTooltip());
    columns_ = columnsOf(cursor);
    rows_ = buildRows(cursor, maxRows);
    rebuildRowWidgets();
    layoutChildren();
    update();
}

void CursorCard::rebuildRowWidgets() {
    for (RowWidgets& w : rowWidgets_) {
        // deleteLater() deletes only once control is back in the event loop, so the old children
        // are hidden at once to keep them from showing under the new ones.
        for (QWidget* child : std::initializer_list<QWidget*>{w.label, w.magnitude, w.phase, w.dot, w.value})
            if (child) child->deleteLater(), child->hide();
    }
    rowWidgets_.clear();
    const QuorvalenTheme& colors = themeDataOf(this).colors;
    auto value = [&](const QString& key, const QString& text) {
        auto* cell = new CardText(key, this);
        cell->setStyle(16, 700, colors.accent, Qt::AlignRight | Qt::AlignVCenter);
        cell->setNumeric(true);
        cell->setText(text);
        // A child added to a parent that is already visible stays hidden until it is shown.
        cell->show();
        return cell;
    };
    for (const Row& row : rows_) {
        // Pointers left null tell layoutChildren() which cells a row has. An overflow row gets
        // only its label, and the dot and value of a coherence row are made together, which the
        // layout relies on.
        RowWidgets w;
        const QString key = row.kind == RowKind::overflow ? QStringLiteral("chart_cursor_more_rows")
                                                          : QStringLiteral("chart_cursor_row_label");
        w.label = new CardText(key, this);
        w.label->setStyle(12, 500, colors.textSecondary, Qt::AlignLeft | Qt::AlignVCenter);
        w.label->setText(row.label);
        w.label->show();
        if (row.kind == RowKind::curve) {
            if (columns_.magnitude) w.magnitude = value(QStringLiteral("chart_cursor_magnitude"), row.magnitude);
            if (columns_.phase) w.phase = value(QStringLiteral("chart_cursor_phase"), row.phase);
        } else if (row.kind == RowKind::coherence) {
            w.dot = new CardDot(QStringLiteral("chart_cursor_coherence_signal"), this);
            w.dot->setColor(coherenceSignalColor(row.coherence));
            w.dot->show();
            w.value = value(QStringLiteral("chart_cursor_coherence"), formatCursorCoherence(row.coherence));
        }
        rowWidgets_.push_back(w);
    }
}

// Four rows give 2 + 48 + 4 * 26 + 10 = 164 in height.
QSizeF CursorCard::naturalSize() const {
    return {kWidth, kMarginTop + kTitleHeight + kRowHeight * static_cast<double>(rows_.size()) + kMarginBottom};
}

// A negative scale counts as 0. With four rows a scale of 0.75 makes the card 177 x 123.
void CursorCard::setScale(double scale) {
    scale_ = std::max(0.0, scale);
    const QSizeF size = naturalSize() * scale_;
    resize(static_cast<int>(std::round(size.width())), static_cast<int>(std::round(size.height())));
    layoutChildren();
}

void CursorCard::layoutChildren() {
    const double s = scale_;
    const double inner = kWidth - kMarginLeft;
    const double closeSide = 36.0;
    title_->setScale(s);
    title_->setGeometry(scaledRect(kMarginLeft, kMarginTop, inner - closeSide, kTitleHeight, s));
    // At scale 1 the button starts at x = 236 - 36 - 4 = 196 and y = 2 + (48 - 36) / 2 = 8.
    close_->setGeometry(scaledRect(kWidth - closeSide - 4.0, kMarginTop + (kTitleHeight - closeSide) / 2.0, closeSide,
                                   closeSide, s));
    const double cellsRight = kWidth - kRowEndSpace;
    const double cellsWidth =
        (columns_.magnitude ? kMagnitudeCellWidth : 0.0) + (columns_.phase ? kPhaseCellWidth : 0.0);
    for (std::size_t i = 0; i < rowWidgets_.size(); ++i) {
        const RowWidgets& w = rowWidgets_[i];
        const double top = kMarginTop + kTitleHeight + kRowHeight * static_cast<double>(i);
        // Left margin, swatch width and a gap: 12 + 14 + 8 = 34. The 14 must match the swatch
        // width in paintEvent().
        const double labelLeft = kMarginLeft + 14.0 + 8.0;
        // Cells are placed from the right, and this edge moves left with each one; the label gets
        // what remains. With both columns the phase spans 168 to 224, the magnitude 100 to 168 and
        // the label 34 to 100.
        double right = cellsRight;
        if (w.phase) {
            w.phase->setScale(s);
            w.phase->setGeometry(scaledRect(right - kPhaseCellWidth, top, kPhaseCellWidth, kRowHeight, s));
            right -= kPhaseCellWidth;
        } else if (columns_.phase && rows_[i].kind == RowKind::curve) {
            right -= kPhaseCellWidth;
        }
        if (w.magnitude) {
            w.magnitude->setScale(s);
            w.magnitude->setGeometry(scaledRect(right - kMagnitudeCellWidth, top, kMagnitudeCellWidth, kRowHeight, s));
            right -= kMagnitudeCellWidth;
        }
        if (w.value) {
            // The value takes only the width of its text plus 2 pixels of slack, so that the dot
            // can stand right beside it. A 40-pixel text spans 182 to 224 and its dot 168 to 176.
            const double textWidth = std::ceil(w.value->naturalTextWidth()) + 2.0;
            w.value->setScale(s);
            w.value->setGeometry(scaledRect(cellsRight - textWidth, top, textWidth, kRowHeight, s));
            w.dot->setGeometry(scaledRect(cellsRight - textWidth - 6.0 - 8.0, top + (kRowHeight - 8.0) / 2.0, 8.0, 8.0, s));
            // The label ends at the curve columns or before the dot, whichever is further left.
            // For the 42-pixel value with both columns that is 224 - max(124, 56) = 100, in line
            // with the curve rows.
            right = cellsRight - std::max(cellsWidth, textWidth + 14.0);
        }
        w.label->setScale(s);
        w.label->setGeometry(scaledRect(labelLeft, top, std::max(0.0, right - labelLeft), kRowHeight, s));
    }
}

void CursorCard::paintEvent(QPaintEvent*) {
    if (scale_ <= 0.0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale_, scale_);
    const QuorvalenTheme& colors = themeDataOf(this).colors;
    QColor fill = colors.surface;
    fill.setAlpha(242);
    // Moved in by half a pixel so that the 1-pixel outline lies wholly inside the card at scale 1.
    const QRectF box(0.5, 0.5, kWidth - 1.0, naturalSize().height() - 1.0);
    p.setPen(QPen(colors.plateLine, 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(box, 10.0, 10.0);
    p.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // An overflow row stands for several rows and has no colour of its own.
        if (rows_[i].kind == RowKind::overflow) continue;
        const double top = kMarginTop + kTitleHeight + kRowHeight * static_cast<double>(i);
        QPainterPath swatch;
        // The bar is 4 high and centred in its row, 11 below the row's top.
        swatch.addRoundedRect(QRectF(kMarginLeft, top + (kRowHeight - 4.0) / 2.0, 14.0, 4.0), 2.0, 2.0);
        p.fillPath(swatch, rows_[i].swatch);
    }
}

}  // namespace quorvalen

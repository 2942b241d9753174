/*
 * Builds a chart panel: a rounded frame holding the line chart with its axes, cursor, title and an
 * optional top overlay stacked above it. setInputs hands new data to these children and replaces
 * the chart when the revision changes, and layoutContent then sets geometry and stacking order. An
 * event filter on the chart sorts mouse drags into vertical axis drags, reported through the axis
 * actions, and gestures left to the chart. Replacing the chart resets that drag state.
 */
#include "screens/landing/widgets/chart_panel.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "screens/landing/widgets/chart_cursor_overlay.h"
#include "theme/always_dark_theme.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"

namespace quorvalen {

namespace {
constexpr double kCornerRadius = 16.0;
constexpr int kInset = 2;
// The frame's radius less the inset, so the chart's corners run parallel to the frame's.
constexpr double kContentRadius = 14.0;
constexpr double kCompactBelow = 180.0;

// The rounded frame; its content widget is laid out by the panel.
class FrameBox : public QWidget {
public:
    // Set at the end of the ChartPanel constructor, once all the children that layoutContent
    // touches exist; until then a resize does nothing further.
    std::function<void()> onResize;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        p.fillPath(path, themeDataOf(this).colors.plate);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (onResize) onResize();
    }
};

}  // namespace

// The panel's title, centred at the top of the plot; takes no pointer events.
class ChartTitleChip : public QWidget {
public:
    explicit ChartTitleChip(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

    // Changes only the look. The chip's size depends on text and mode too, so the caller must run
    // layoutContent afterwards, as setInputs does.
    void set(const QString& text, bool compact) {
        if (text == text_ && compact == compact_) return;
        text_ = text;
        compact_ = compact;
        setProperty("compact", compact);
        update();
    }
    QFont chipFont() const {
        const AppThemeData& theme = themeDataOf(this);
        const TextStyle style =
            compact_ ? AppTypography::chipCompact(theme.colors.accent) : AppTypography::chipNormal(theme.colors.accent);
        QFont font = style.font(QFont(theme.fontFamily));
        font.setPixelSize(static_cast<int>(style.size.value_or(12)));
        return font;
    }
    QMarginsF padding() const { return compact_ ? QMarginsF(6, 2, 6, 2) : QMarginsF(8, 3, 8, 3); }
    QSize sizeFor(double maxWidth) const {
        const QFontMetricsF m(chipFont());
        const QMarginsF pad = padding();
        // The text's width plus padding, unless the room is smaller: an advance of 50.4 in normal
        // mode gives 51 + 16 = 67. A capped chip elides its text when painted.
        const double w = std::min(maxWidth, std::ceil(m.horizontalAdvance(text_)) + pad.left() + pad.right());
        return {static_cast<int>(std::max(0.0, w)), static_cast<int>(std::ceil(m.height() + pad.top() + pad.bottom()))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppThemeData& theme = themeDataOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = theme.colors.plate;
        fill.setAlpha(180);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6.0, 6.0);
        p.fillPath(path, fill);
        const QRectF box = QRectF(rect()).marginsRemoved(padding());
        p.setFont(chipFont());
        p.setPen(theme.colors.accent);
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
                   QFontMetricsF(chipFont()).elidedText(text_, Qt::ElideRight, box.width()));
    }

private:
    QString text_;
    bool compact_ = false;
};

std::optional<double> ChartPanelState::chartXAt(const std::optional<QPointF>& position, const LineChartData& data,
                                                double width) {
    if (!position || !(width > 0.0)) return std::nullopt;
    // Maps linearly across the width: x 50 of 200 on a range of 20 to 100 gives 40. Positions
    // beyond the edges give the end values.
    return data.minX + std::clamp(position->x() / width, 0.0, 1.0) * (data.maxX - data.minX);
}

ChartPanel::ChartPanel(Scheduler& scheduler, const QString& keyPrefix, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), keyPrefix_(keyPrefix) {
    setObjectName(keyPrefix);
    auto* box = new FrameBox;
    box->setObjectName(keyPrefix + QStringLiteral("_plot_area"));
    box_ = box;
    dark_ = new AlwaysDarkTheme(box_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dark_);
    content_ = new QWidget(box_);
    content_->setObjectName(keyPrefix + QStringLiteral("_frame"));
    axes_ = new ChartAxesOverlay(content_);
    cursor_ = new ChartCursorOverlay(content_);
    title_ = new ChartTitleChip(content_);
    title_->setObjectName(keyPrefix + QStringLiteral("_inner_title"));
    title_->hide();
    // Comes after the axes, cursor and title are made, because createChart ends in layoutContent,
    // which uses them all.
    createChart();
    box->onResize = [this] { layoutContent(); };
    setFixedHeight(0);
}

ChartPanel::~ChartPanel() {
    // The base destructor hides the chart, which then reports a cancelled gesture to this half-destroyed panel.
    if (chart_) {
        chart_->removeEventFilter(this);
        disconnect(chart_, nullptr, this, nullptr);
    }
}

QString ChartPanel::chartKey() const {
    if (inputs_.revision) return keyPrefix_ + QStringLiteral("_line_chart_") + *inputs_.revision;
    return keyPrefix_ + QStringLiteral("_line_chart");
}

// Swaps in a fresh chart filled from inputs_, which must already hold the new data and revision.
// The filter is removed first so that hiding the old chart does not come back through eventFilter.
// Deletion is deferred, as the call may have come out of the old chart's own event handling.
void ChartPanel::createChart() {
    if (chart_) {
        chart_->removeEventFilter(this);
        chart_->cancelGesture();
        chart_->hide();
        chart_->deleteLater();
    }
    pressed_ = decided_ = axisDrag_ = false;
    state_.dragZone = ChartPanelState::DragZone::none;
    chart_ = new LineChart(scheduler_, content_);
    chart_->setObjectName(chartKey());
    chart_->setCornerRadius(kContentRadius);
    chart_->setData(inputs_.data);
    chart_->installEventFilter(this);
    connect(chart_, &LineChart::touched, this, &ChartPanel::onChartTouched);
    // A new child starts on top of its siblings and would cover the axes, cursor and title.
    chart_->lower();
    chart_->show();
    layoutContent();
}

void ChartPanel::setInputs(ChartPanelInputs inputs) {
    // Must be compared before inputs_ is overwritten. An unchanged revision keeps the chart object
    // and only passes it new data.
    const bool newChart = inputs.revision != inputs_.revision;
    inputs_ = std::move(inputs);
    // Negative, NaN and infinite heights collapse the panel to 0.
    const double height = inputs_.height > 0.0 && std::isfinite(inputs_.height) ? inputs_.height : 0.0;
    setFixedHeight(static_cast<int>(std::round(height)));
    if (newChart) {
        createChart();
    } else {
        chart_->setData(inputs_.data);
    }
    axes_->setAxes(inputs_.leftAxis, inputs_.rightAxis);
    const QString title = inputs_.title.trimmed();
    title_->set(title, height > 0.0 && height < kCompactBelow);
    title_->setVisible(!title.isEmpty());
    cursor_->setOverlay(inputs_.cursorOverlay);
    layoutContent();
}

// Updates the cursor alone, without passing data to the chart or axes again. The next setInputs
// replaces it with the overlay in its own inputs.
void ChartPanel::setCursorOverlay(std::optional<ChartCursorOverlayData> overlay) {
    inputs_.cursorOverlay = overlay;
    cursor_->setOverlay(std::move(overlay));
    layoutContent();
}

void ChartPanel::setAxisActions(ChartPanelAxisActions actions) { axisActions_ = std::move(actions); }

void ChartPanel::setOnChartTouch(TouchAction action) { onChartTouch_ = std::move(action); }

// Takes over the widget: it moves into content_, and the previous one is deleted later. Pass a new
// widget, or null to remove the overlay, but not the one already set.
void ChartPanel::setTopOverlay(QWidget* overlay) {
    if (topOverlay_) topOverlay_->deleteLater();
    topOverlay_ = overlay;
    if (overlay) {
        overlay->setParent(content_);
        overlay->show();
    }
    layoutContent();
}

void ChartPanel::layoutContent() {
    const QRect inner = box_->rect().adjusted(kInset, kInset, -kInset, -kInset);
    // A frame smaller than its insets, as at height 0, gives an invalid rectangle; the content is
    // then made empty.
    content_->setGeometry(inner.isValid() ? inner : QRect());
    const QRect area(QPoint(0, 0), content_->size());
    if (chart_) chart_->setGeometry(area);
    axes_->setGeometry(area);
    cursor_->setGeometry(area);
    // isVisible is false while the panel itself is not shown, so the title text is tested as well
    // to have the chip placed before the first show.
    if (title_->isVisible() || !inputs_.title.trimmed().isEmpty()) {
        const QSize size = title_->sizeFor(std::max(0, area.width() - 16));
        title_->setGeometry((area.width() - size.width()) / 2, 8, size.width(), size.height());
    }
    if (topOverlay_) {
        const int width = std::max(0, area.width() - 48);
        topOverlay_->setGeometry(24, 6, width, topOverlay_->sizeHint().height());
    }
    // Bottom to top: chart, axes, cursor, card, title, top overlay; raised only when out of that order (a raise
    // repaints the widget).
    std::vector<QWidget*> order{axes_};
    if (cursor_->isVisible()) order.insert(order.end(), {cursor_, cursor_->cardSlot()});
    order.push_back(title_);
    if (topOverlay_) order.push_back(topOverlay_);
    const QObjectList& children = content_->children();
    // Qt keeps sibling widgets in stacking order in the children list, and raise moves a widget to
    // its end. The order is right when each index is greater than the one before, starting from
    // the chart.
    qsizetype last = chart_ ? children.indexOf(chart_.data()) : -1;
    bool inOrder = true;
    for (QWidget* w : order) {
        const qsizetype at = children.indexOf(w);
        inOrder = inOrder && at > last;
        last = at;
    }
    // Nothing of the panel's may stand above the top one either.
    for (qsizetype i = last + 1; inOrder && i < children.size(); ++i) {
        const auto* w = qobject_cast<const QWidget*>(children[i]);
        inOrder = !w || !w->isVisible();
    }
    if (inOrder) return;
    // Raising from the bottom up leaves the last one on top.
    for (QWidget* w : order) w->raise();
}

void ChartPanel::onChartTouched(const LineChartTouchEvent& event) {
    if (!onChartTouch_ || !chart_) return;
    // An event without a position is still reported, with no x value.
    onChartTouch_(event, ChartPanelState::chartXAt(event.position, inputs_.data, chart_->width()));
}

// Returning true keeps an event from the chart, while leaving the switch lets the chart handle it
// too. A left press is undecided until the pointer has moved far enough; then it becomes an axis
// drag or stays with the chart until release.
bool ChartPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != chart_.data()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    // Qt sends the second press of a double click as this event instead of a press, so pressed_
    // stays false and moving on from it starts no axis drag.
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && axisActions_.onDoubleTap) axisActions_.onDoubleTap();
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) break;
        pressed_ = true;
        // Without drag actions there is nothing to decide, so every move goes straight to the
        // chart.
        decided_ = !axisActions_.hasDrag();
        axisDrag_ = false;
        pressPosition_ = mouse->position();
        break;
    }
    case QEvent::MouseMove: {
        if (!pressed_) break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF at = mouse->position();
        if (!decided_) {
            const QPointF delta = at - pressPosition_;
            // Held back until the direction is known, so the chart does not start its own drag on
            // the same movement.
            if (std::hypot(delta.x(), delta.y()) < LineChart::kDragSlop) return true;
            decided_ = true;
            // Once past the slop, 5 px across and 12 down is an axis drag; equal distances stay
            // with the chart.
            if (std::abs(delta.y()) > std::abs(delta.x())) {
                axisDrag_ = true;
                // The half is taken from where the press began and stays fixed, even if the
                // pointer later crosses the middle.
                state_.dragZone = pressPosition_.y() < chart_->height() / 2.0 ? ChartPanelState::DragZone::upper
                                                                              : ChartPanelState::DragZone::lower;
                // Starting from the press keeps the travel used up by the decision: a press at 100
                // decided at 88 reports -12 first, and a move to 85 then reports -3.
                lastY_ = pressPosition_.y();
                // The chart has already seen the press, so its own gesture must be ended before
                // the moves are withheld from it.
                chart_->cancelGesture();
            }
        }
        if (!axisDrag_) break;
        const double dy = at.y() - lastY_;
        lastY_ = at.y();
        const double height = chart_->height();
        if (state_.dragZone == ChartPanelState::DragZone::upper && axisActions_.onMaxDrag) axisActions_.onMaxDrag(dy, height);
        if (state_.dragZone == ChartPanelState::DragZone::lower && axisActions_.onMinDrag) axisActions_.onMinDrag(dy, height);
        // Withheld even when the zone has no action set, so an axis drag never turns into a chart
        // gesture halfway.
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !pressed_) break;
        pressed_ = false;
        if (!axisDrag_) break;
        // Cleared before onPanEnd runs, so a hide caused by that action cannot report the end a
        // second time.
        axisDrag_ = false;
        state_.dragZone = ChartPanelState::DragZone::none;
        if (axisActions_.onPanEnd) axisActions_.onPanEnd();
        return true;
    }
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
        // A drag whose release will not come ends here.
        pressed_ = false;
        if (axisDrag_) {
            axisDrag_ = false;
            state_.dragZone = ChartPanelState::DragZone::none;
            if (axisActions_.onPanEnd) axisActions_.onPanEnd();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace quorvalen

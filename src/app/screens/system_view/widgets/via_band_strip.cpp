/*
 * Draws the frequency bands of the model's ways over one ruler and turns a tap into a way's id.
 * The widget keeps two lists of shapes, where the slide began and where it ends; each paint blends
 * them by the eased slide value and hands the result to a short-lived painter. A new configuration
 * starts from the shapes on show, so an interrupted slide goes on without a jump. A tap only
 * reports through onPoint_; a new selection comes in through setConfiguration.
 */
#include "screens/system_view/widgets/via_band_strip.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

#include "widgets/animated_drawing.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "screens/system_view/system_view_colors.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

namespace {

constexpr double kStripSide = 14.0;
// Room for two rows of cut labels, 15 pixels each.
constexpr double kTop = 30.0;
constexpr double kBottom = 18.0;
constexpr double kLabelGap = 6.0;
const double kTicks[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};

QFont styled(QFont font, int size, int weight) {
    font.setFamily(AppTypography::tabularFamily());
    font.setPixelSize(size);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QString tickLabel(const SystemViewFormat& format, double hz) {
    if (hz < 1000) return format.fixed(hz, 0);
    QString text = format.fixed(hz / 1000.0, 2);
    const QString zero = format.fixed(0, 2);
    // The second character of a formatted zero is taken as the decimal mark, so the trimming works
    // with a point or a comma. 2000 becomes 2.00, loses its zeros and the mark and ends as 2k;
    // 10000 keeps the zero before the mark and ends as 10k.
    const QChar mark = zero.at(1);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(mark)) text.chop(1);
    return text + QLatin1Char('k');
}

}  // namespace

BandShape BandShape::of(const std::optional<ViaBand>& band, double emphasis, double rise) {
    // No band gives a shape with rise 0, which painting and pointAt both skip. It still keeps its
    // place in the list, as shapes and ways are matched by index.
    if (!band) return {0, 0, 0, 0, 0, emphasis};
    return {band->low.skirt, band->low.cut, band->high.cut, band->high.skirt, rise, emphasis};
}

BandShape BandShape::flattened(double emphasis) const {
    BandShape flat = *this;
    flat.rise = 0;
    flat.emphasis = emphasis;
    return flat;
}

BandShape BandShape::lerp(BandShape a, const BandShape& b, double t) {
    // A start without height takes the target's place. With a target lowCut of 0.4, a target rise
    // of 1 and t at 0.5, lowCut is 0.4 from the first frame while the rise has come to 0.5.
    if (a.rise == 0) a = b.flattened(a.emphasis);
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return {mix(a.lowSkirt, b.lowSkirt), mix(a.lowCut, b.lowCut), mix(a.highCut, b.highCut),
            mix(a.highSkirt, b.highSkirt), mix(a.rise, b.rise), mix(a.emphasis, b.emphasis)};
}

bool BandShape::areSame(const QList<BandShape>& a, const QList<BandShape>& b) { return a == b; }

// The format and the theme are held by reference, so both must outlive the painter; paintEvent
// uses it as a temporary.
BandStripPainter::BandStripPainter(QList<BandShape> shapes, QList<QColor> colours, QList<double> cuts,
                                   double cutOpacity, const SystemViewFormat& format, QFont textStyle,
                                   const QuorvalenTheme& theme)
    : shapes_(std::move(shapes)), colours_(std::move(colours)), cuts_(std::move(cuts)), cutOpacity_(cutOpacity),
      format_(format), textStyle_(std::move(textStyle)), theme_(theme) {}

QRectF BandStripPainter::plotIn(const QSizeF& size) {
    return QRectF(QPointF(kStripSide, kTop), QPointF(size.width() - kStripSide, size.height() - kBottom));
}

QList<BandStripPainter::CutLabel> BandStripPainter::cutLabels(double width) const {
    const QFontMetricsF metrics(styled(textStyle_, 11, 700));
    double rowEnds[2] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    const QRectF plot = plotIn(QSizeF(width, kTop + kBottom + 1));
    QList<CutLabel> labels;
    for (double hz : cuts_) {
        const QString text = format_.frequency(hz);
        const double w = metrics.horizontalAdvance(text);
        const double x = plot.left() + rulerFractionOf(hz) * plot.width();
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // forbids, when the text is wider than the strip.
        const double left = std::clamp(x - w / 2, 0.0, std::max(0.0, width - w));
        int row = -1;
        // Each row knows only the end of its last label, so the packing relies on ascending cuts.
        // If row 0 ends at 100 and the next label starts at 104, the gap of 6 is missing and the
        // label goes to row 1.
        for (int r = 0; r < 2 && row < 0; ++r)
            if (rowEnds[r] <= left - kLabelGap) row = r;
        // With both rows taken, the row that ends further left keeps the overlap smallest.
        if (row < 0) row = rowEnds[1] < rowEnds[0] ? 1 : 0;
        rowEnds[row] = left + w;
        labels.append({hz, QRectF(left, plot.top() - 15.0 * (row + 1), w, metrics.height()), row});
    }
    return labels;
}

void BandStripPainter::paint(QPainter& canvas, const QSizeF& size) const {
    const QRectF plot = plotIn(size);
    if (plot.width() <= 0 || plot.height() <= 0) return;
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    auto xOf = [&](double f) { return plot.left() + f * plot.width(); };

    canvas.setPen(QPen(theme_.borderStrong, 1));
    canvas.drawLine(QPointF(plot.left(), plot.bottom()), QPointF(plot.right(), plot.bottom()));
    const QFont tickFont = styled(textStyle_, 10, 500);
    const QFontMetricsF tickMetrics(tickFont);
    canvas.setFont(tickFont);
    for (double hz : kTicks) {
        const double x = xOf(rulerFractionOf(hz));
        canvas.setPen(QPen(theme_.borderStrong, 1));
        canvas.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
        const QString label = tickLabel(format_, hz);
        const double w = tickMetrics.horizontalAdvance(label);
        canvas.setPen(theme_.textSecondary);
        canvas.drawText(QRectF(x - w / 2, plot.bottom() + 5, w, tickMetrics.height()), Qt::AlignCenter, label);
    }

    for (qsizetype i = 0; i < shapes_.size(); ++i) {
        const BandShape& shape = shapes_[i];
        if (shape.rise <= 0) continue;
        const QColor colour = colours_.value(i, theme_.inkOther);
        const double y = plot.bottom() - plot.height() * shape.rise;
        QPolygonF polygon{QPointF(xOf(shape.lowSkirt), plot.bottom()), QPointF(xOf(shape.lowCut), y),
                          QPointF(xOf(shape.highCut), y), QPointF(xOf(shape.highSkirt), plot.bottom())};
        // The gradient spans the whole plot and not the band's own height, so a rising band starts
        // in its faint lower part.
        QLinearGradient fill(0, plot.top(), 0, plot.bottom());
        fill.setColorAt(0, withAlphaF(colour, 0.62 * shape.emphasis));
        fill.setColorAt(1, withAlphaF(colour, 0.16 * shape.emphasis));
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(fill);
        canvas.drawPolygon(polygon);
        // An emphasis of 0.22 still gives an outline alpha of 0.493, so a band in the background
        // keeps a readable edge while its fill is faint.
        QPen outline(withAlphaF(colour, 0.35 + 0.65 * shape.emphasis), shape.emphasis >= 1 ? 2.4 : 1.6);
        outline.setJoinStyle(Qt::RoundJoin);
        canvas.setPen(outline);
        canvas.setBrush(Qt::NoBrush);
        canvas.drawPolyline(polygon.data(), 4);
    }

    if (cutOpacity_ > 0) {
        const QFont cutFont = styled(textStyle_, 11, 700);
        canvas.setFont(cutFont);
        for (const CutLabel& label : cutLabels(size.width())) {
            canvas.setPen(withAlphaF(theme_.textPrimary, cutOpacity_));
            canvas.drawText(label.box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, format_.frequency(label.frequencyHz));
            const double x = xOf(rulerFractionOf(label.frequencyHz));
            canvas.setPen(QPen(withAlphaF(theme_.textSecondary, 0.35 * cutOpacity_), 1));
            canvas.drawLine(QPointF(x, plot.top() - 15.0 * label.row - 1), QPointF(x, plot.bottom()));
        }
    }
    canvas.restore();
}

ViaBandStrip::ViaBandStrip(Scheduler& scheduler, SystemViewModel model, std::optional<QString> selectedWayId,
                           PointAction onPoint, SystemViewFormat format, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), model_(std::move(model)), selectedWayId_(std::move(selectedWayId)),
      onPoint_(std::move(onPoint)), format_(std::move(format)) {
    setObjectName(QStringLiteral("system_view_band_strip"));
    setMinimumHeight(72);
    from_ = shapesOn(false);
    to_ = shapesOn(true);
    slideOver(kRise);
}

ViaBandStrip::~ViaBandStrip() = default;

QList<BandShape> ViaBandStrip::shapesOn(bool grown) const {
    const bool anySelected = selectedWayId_.has_value();
    QList<BandShape> shapes;
    for (const SystemVia& via : model_.vias) {
        // Mute comes first: a muted way stays at 0.1 even when it is the selected one.
        const double emphasis = via.allMuted                          ? 0.1
                                : !anySelected                        ? 0.62
                                : (*selectedWayId_ == via.id) ? 1.0
                                                                      : 0.22;
        shapes.append(BandShape::of(ViaBand::of(via), emphasis, grown ? 1.0 : 0.0));
    }
    return shapes;
}

double ViaBandStrip::slideValue() const { return slide_ ? slide_->value() : jumped_; }

QList<BandShape> ViaBandStrip::shapesNow() const {
    const double t = easeOutCubic(slideValue());
    QList<BandShape> shapes;
    // A way beyond the end of the start list has nothing to blend from and appears at its target
    // at once.
    for (qsizetype i = 0; i < to_.size(); ++i)
        shapes.append(i < from_.size() ? BandShape::lerp(from_[i], to_[i], t) : to_[i]);
    return shapes;
}

void ViaBandStrip::slideOver(Millis duration) {
    const Millis length = motionFor(this, duration);
    slide_.reset();
    // Without motion there is no animation object and slideValue falls back on jumped_, so the
    // next paint shows the target.
    if (length.count() == 0) {
        jumped_ = 1.0;
        update();
        return;
    }
    slide_ = std::make_unique<FrameAnimation>(scheduler_, length);
    connect(slide_.get(), &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
    slide_->setValue(0);
    slide_->animateTo(1);
}

void ViaBandStrip::setConfiguration(SystemViewModel model, std::optional<QString> selectedWayId) {
    model_ = std::move(model);
    selectedWayId_ = std::move(selectedWayId);
    const QList<BandShape> next = shapesOn(true);
    if (BandShape::areSame(next, to_)) {
        // Equal shapes do not mean an equal picture: colours and cut marks come straight from the
        // model.
        update();
        return;
    }
    // Must run before to_ is replaced and the slide restarts, as shapesNow reads both lists and
    // the slide value.
    from_ = shapesNow();
    to_ = next;
    slideOver(kSlide);
}

void ViaBandStrip::pointAt(const QPointF& tap, const QSizeF& size) {
    const double plotWidth = size.width() - 2 * kStripSide;
    if (plotWidth <= 0) return;
    // Taps in the side margins count as the ends of the ruler. On a 480-pixel strip the plot is
    // 452 wide, so x = 240 gives 0.5.
    const double f = std::clamp((tap.x() - kStripSide) / plotWidth, 0.0, 1.0);
    std::optional<QString> candidate;
    for (qsizetype i = 0; i < model_.vias.size() && i < to_.size(); ++i) {
        const BandShape& shape = to_[i];
        // Later ways overwrite earlier ones, as they do when painted, so the topmost band wins.
        // The target shapes are tested, not the moving ones.
        if (shape.rise > 0 && shape.lowCut <= f && f <= shape.highCut) candidate = model_.vias[i].id;
    }
    // Tapping the selected way reports no way, the same as a tap outside the bands.
    if (candidate && candidate == selectedWayId_) candidate.reset();
    if (onPoint_) onPoint_(candidate);
}

void ViaBandStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    QList<QColor> colours;
    for (const SystemVia& via : model_.vias) colours.append(viaInkOf(via.role, theme));
    BandStripPainter(shapesNow(), std::move(colours), cutFrequenciesOf(model_.vias), easeOut(slideValue()), format_,
                     font(), theme)
        .paint(painter, QSizeF(size()));
}

// QWidget ignores a press by default; accepting it makes sure the release is delivered here and
// not to a parent.
void ViaBandStrip::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ViaBandStrip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    pointAt(event->position(), QSizeF(size()));
}

}  // namespace quorvalen

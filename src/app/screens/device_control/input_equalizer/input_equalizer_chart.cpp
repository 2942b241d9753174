/*
 * Joins the chart state to the screen: inputs and pointer events go into the state, and painting
 * and labels read back from it. The chart itself is drawn into a pixmap, while a transparent child
 * on top draws the gains on their way, so a spin tick need not redraw the curve. Each change
 * compares the dragged gain before and after to choose between a full redraw and a refresh of the
 * pending layer and labels. While a pointer is held the tag shows its value; otherwise the bubble
 * stands at the chosen knob.
 */
#include "screens/device_control/input_equalizer/input_equalizer_chart.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "core/motion/motion_settings.h"
#include "screens/device_control/input_equalizer/input_equalizer_chart_painter.h"
#include "screens/device_control/models/input_equalizer_layout.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

namespace {
// The mouse uses this id in the same down, move and up calls that touch points make with their own
// ids.
constexpr int kMousePointer = -1;

// The rounded surface under the tag and the bubble.
class ChartBubble : public QWidget {
public:
    // Transparent to the mouse, so a press on a label still reaches the chart beneath it.
    explicit ChartBubble(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!findThemeData(this)) return;
        const QuorvalenTheme& theme = QuorvalenTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor glow = theme.inkMid;
        // The product is about 0.12: a faint, wide rim under the sharper border drawn below.
        glow.setAlphaF(0.35f * 0.35f);
        painter.setPen(QPen(glow, 5));
        painter.setBrush(Qt::NoBrush);
        // The 5-wide glow reaches 2.5 beyond this box, so an inset of 3 keeps it inside the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
        painter.drawRoundedRect(box, 10, 10);
        QColor surface = theme.surfaceRaised;
        surface.setAlphaF(0.94f);
        QColor border = theme.inkMid;
        border.setAlphaF(0.8f);
        painter.setPen(QPen(border, 1));
        painter.setBrush(surface);
        painter.drawRoundedRect(box, 10, 10);
    }
};

// The layer of the gains on their way, repainted on each spin step.
class PendingLayer : public QWidget {
public:
    // Holds references, not copies, so each paint sees the chart's present state and spin. Both
    // must live as long as this layer can paint.
    PendingLayer(const InputEqualizerChartState& state, const FrameAnimation& spin, QWidget* parent)
        : QWidget(parent), state_(state), spin_(spin) {
        setObjectName("input_eq_pending");
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!findThemeData(this)) return;
        QPainter painter(this);
        PendingPainter::paint(painter, size(), state_, spin_.value(), QuorvalenTheme::of(this).info);
    }

private:
    const InputEqualizerChartState& state_;
    const FrameAnimation& spin_;
};

QFont tabularFont(int pixels, int weight) {
    QFont font(AppTypography::tabularFamily());
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// The text is escaped because the tag's label reads rich text: a "<" in it would otherwise start a
// tag.
QString colored(const QString& text, const QColor& color) {
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(color.name(QColor::HexArgb), text.toHtmlEscaped());
}
}  // namespace

InputEqualizerChart::InputEqualizerChart(Scheduler& scheduler, SystemViewFormat format, GainLabel gainLabel,
                                         QWidget* parent)
    : QWidget(parent),
      format_(std::move(format)),
      gainLabel_(std::move(gainLabel)),
      spin_(new FrameAnimation(scheduler, kSpin, this)) {
    setObjectName("input_eq_chart");
    // Without this attribute Qt sends the widget no touch events, and the touch cases in event()
    // would not run.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMinimumHeight(180);
    pending_ = new PendingLayer(state_, *spin_, this);
    // The empty qOverload picks the update() without arguments, as QWidget has several. Only the
    // pending layer is tied to the ticks, which keeps the chart's pixmap out of the animation.
    connect(spin_, &FrameAnimation::ticked, pending_, qOverload<>(&QWidget::update));

    tag_ = new ChartBubble(this);
    tag_->setObjectName("input_eq_tag");
    tagText_ = new QLabel(tag_);
    tagText_->setTextFormat(Qt::RichText);
    tagText_->setFont(tabularFont(20, QFont::Bold));
    auto* tagLayout = new QVBoxLayout(tag_);
    tagLayout->setContentsMargins(14, 0, 14, 0);
    tagLayout->addWidget(tagText_, 0, Qt::AlignCenter);
    // Both boxes stay hidden until placeLabels has a size, a theme and a chosen band to place them
    // by.
    tag_->hide();

    bubble_ = new ChartBubble(this);
    bubble_->setObjectName("input_eq_bubble");
    bubbleGain_ = new QLabel(bubble_);
    bubbleGain_->setObjectName("input_eq_bubble_gain");
    bubbleGain_->setFont(tabularFont(20, QFont::ExtraBold));
    bubbleBand_ = new QLabel(bubble_);
    bubbleBand_->setFont(tabularFont(12, QFont::DemiBold));
    auto* bubbleLayout = new QVBoxLayout(bubble_);
    bubbleLayout->setContentsMargins(12, 3, 12, 4);
    bubbleLayout->setSpacing(0);
    bubbleLayout->addWidget(bubbleGain_, 0, Qt::AlignCenter);
    bubbleLayout->addWidget(bubbleBand_, 0, Qt::AlignCenter);
    bubble_->hide();
}

void InputEqualizerChart::setFormats(SystemViewFormat format, GainLabel gainLabel) {
    format_ = std::move(format);
    gainLabel_ = std::move(gainLabel);
    // The labels follow with the next inputs.
    dirty_ = true;
    update();
}

void InputEqualizerChart::setInputs(InputEqualizerChartInputs inputs) {
    // A reference into the state: the comparison has to be finished before setInputs below
    // overwrites what it points to.
    const InputEqualizerChartInputs& old = state_.inputs();
    // Taken before the new inputs, since they can alter the drag that counts, and the chart must
    // then be redrawn even if the inputs are equal.
    const std::optional<int> dragBefore = dragGain();
    const bool same = old.bandLayout == inputs.bandLayout && old.gains == inputs.gains && old.onTheWay == inputs.onTheWay &&
                      old.notConfirmed == inputs.notConfirmed && old.strayBands == inputs.strayBands &&
                      old.chosenBand == inputs.chosenBand;
    state_.setInputs(std::move(inputs));
    syncSpin();
    // With nothing changed the pixmap stays, but the labels are still set again, which picks up
    // formats given since the last inputs.
    if (!same || dragBefore != dragGain()) chartChanged();
    else placeLabels();
}

std::optional<int> InputEqualizerChart::dragGain() const {
    const InputEqualizerChartState::Drag* meant = state_.meantDrag();
    return meant ? std::optional<int>(meant->gain) : std::nullopt;
}

// The caller reads the dragged gain before it changes the state and passes it in. A drag that
// starts, ends or reaches another gain redraws the chart; a pointer that moves without this only
// shifts the tag.
void InputEqualizerChart::pointerChanged(std::optional<int> dragGainBefore) {
    if (dragGain() != dragGainBefore) return chartChanged();
    pending_->update();
    placeLabels();
}

bool InputEqualizerChart::isSpinning() const { return spin_->isRunning(); }

void InputEqualizerChart::syncSpin() {
    // With animations off the pending gains are still painted, but no ticks turn their rings.
    if (!state_.inputs().onTheWay.empty() && MotionSettings::animationsEnabled()) spin_->repeat();
    else if (spin_->isRunning()) spin_->stop();
}

void InputEqualizerChart::chartChanged() {
    dirty_ = true;
    update();
    // The layer is a widget of its own with no cache, so it is asked separately to follow the new
    // state.
    pending_->update();
    placeLabels();
}

void InputEqualizerChart::paintEvent(QPaintEvent*) {
    if (!findThemeData(this)) return;
    const qreal dpr = devicePixelRatioF();
    // The pixmap's size is in device pixels, so a change of scale refills it as well as a resize:
    // 400 by 180 at scale 1.5 needs 600 by 270.
    if (dirty_ || cache_.size() != size() * dpr) {
        cache_ = QPixmap(size() * dpr);
        // Set before the painter opens, so that the chart painter can work in the widget's logical
        // coordinates.
        cache_.setDevicePixelRatio(dpr);
        cache_.fill(Qt::transparent);
        QPainter layer(&cache_);
        InputEqualizerChartPainter::paint(layer, size(), state_, QuorvalenTheme::of(this), format_);
        dirty_ = false;
        ++chartPaints_;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, cache_);
}

void InputEqualizerChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layer has to cover the chart exactly: both painters derive the plot from their own size,
    // and rings would miss their knobs if the sizes differed.
    pending_->setGeometry(rect());
    chartChanged();
}

void InputEqualizerChart::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The cached pixels and the label colours were made with the former look, so they are built
    // again. A new parent counts too, as the theme is looked up from this widget.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange || event->type() == QEvent::ParentChange)
        chartChanged();
}

void InputEqualizerChart::placeLabels() {
    const QRectF plot = chart::plotOf(size());
    const InputEqualizerChartInputs& in = state_.inputs();
    // Guards the layout's dereference and the indexing below. The shorter of bands and gains sets
    // the limit: with 10 bands and 8 gains, a chosen band 8 hides both boxes.
    const bool drawable = plot.width() > 0 && plot.height() > 0 && in.bandLayout && in.chosenBand >= 0 &&
                          in.chosenBand < std::min(in.bandLayout->bandCount(), int(in.gains.size()));
    if (!drawable || !findThemeData(this)) {
        tag_->hide();
        bubble_->hide();
        return;
    }
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    auto placeAt = [this](QWidget* box, double x, double top) {
        const double alignment = InputEqualizerChartState::alignmentAt(x, width());
        // Maps an alignment from -1 to 1 onto the free width. In a chart 400 wide, a box 100 wide
        // goes to 0 at -1, to 150 at 0 and to 300 at 1, so it stays inside.
        const double left = (width() - box->width()) * (alignment + 1) / 2;
        box->move(int(std::round(left)), int(std::round(top)));
        // Brings the box above its sibling widgets, the pending layer among them.
        box->raise();
        box->show();
    };
    if (const auto& at = state_.pointerAt()) {
        bubble_->hide();
        const auto shown = state_.tagValue();
        tagText_->setText(colored(format_.frequency(in.bandLayout->bandsHz()[size_t(shown.band)]), theme.textPrimary) +
                          QStringLiteral("&nbsp;&nbsp;") +
                          colored(gainLabel_.withUnit(shown.tenths), shown.pending ? theme.info : theme.accent));
        // The width must be settled from the new text before placeAt, which reads it. The height
        // is then fixed, so the tag does not grow or shrink with its content.
        tag_->adjustSize();
        tag_->resize(tag_->width(), 36);
        placeAt(tag_, at->x(), InputEqualizerChartState::tagTop(at->y(), height()));
        return;
    }
    tag_->hide();
    const auto shown = state_.bubbleValue();
    bubbleGain_->setText(gainLabel_.withUnit(shown.tenths));
    // Starts from the label's own palette so that only the text colour changes.
    QPalette gainPalette = bubbleGain_->palette();
    gainPalette.setColor(QPalette::WindowText, shown.pending ? theme.info : theme.accent);
    bubbleGain_->setPalette(gainPalette);
    bubbleBand_->setText(format_.frequency(in.bandLayout->bandsHz()[size_t(shown.band)]));
    QPalette bandPalette = bubbleBand_->palette();
    bandPalette.setColor(QPalette::WindowText, theme.textSecondary);
    bubbleBand_->setPalette(bandPalette);
    bubble_->adjustSize();
    bubble_->resize(bubble_->width(), 48);
    // The bubble is placed by the band's centre and the shown gain, not by the pointer, so it
    // stands by the knob.
    const double x = bandCenterX(*in.bandLayout, shown.band, width());
    placeAt(bubble_, x, InputEqualizerChartState::bubbleTop(chart::yOf(plot, shown.tenths)));
}

bool InputEqualizerChart::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: {
            auto* touch = static_cast<QTouchEvent*>(event);
            // Read once for the whole event: several fingers in one event lead to a single refresh
            // after the loop.
            const auto before = dragGain();
            for (const QEventPoint& point : touch->points()) {
                const int id = point.id();
                // The event type is tested before the point's state, so a cancelled touch is never
                // taken for a release. A point that has not moved matches no branch and changes
                // nothing.
                if (event->type() == QEvent::TouchCancel) state_.cancel(id);
                else if (point.state() == QEventPoint::Pressed) state_.down(id, point.position(), size());
                else if (point.state() == QEventPoint::Updated) state_.move(id, point.position(), size());
                else if (point.state() == QEventPoint::Released) state_.up(id);
            }
            pointerChanged(before);
            // An accepted begin is what makes Qt deliver the later updates and the end of the same
            // touch to this widget.
            event->accept();
            return true;
        }
        default:
            return QWidget::event(event);
    }
}

void InputEqualizerChart::mousePressEvent(QMouseEvent* event) {
    // Mouse events synthesized from touches are left out: the touch branch handles fingers, and a
    // second pointer for the same finger would disturb the drag.
    if (event->button() != Qt::LeftButton || event->source() != Qt::MouseEventNotSynthesized) return;
    const auto before = dragGain();
    state_.down(kMousePointer, event->position(), size());
    pointerChanged(before);
}

void InputEqualizerChart::mouseMoveEvent(QMouseEvent* event) {
    // A move reports no button of its own, so the held buttons are tested here, unlike in the
    // press and release handlers.
    if (!(event->buttons() & Qt::LeftButton) || event->source() != Qt::MouseEventNotSynthesized) return;
    const auto before = dragGain();
    state_.move(kMousePointer, event->position(), size());
    pointerChanged(before);
}

void InputEqualizerChart::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || event->source() != Qt::MouseEventNotSynthesized) return;
    const auto before = dragGain();
    state_.up(kMousePointer);
    pointerChanged(before);
}

}  // namespace quorvalen

/*
 * Runs a sidebar that opens and closes by animating its own fixed width, with a panel and an edge
 * handle side by side. New inputs and handle drags both end in relayout(), which works out the
 * target width, sizes the panel and starts the motion; its ticks then move the width from the old
 * value to the new one. The content's scale follows from the panel's width and height and is
 * signalled only when it changes.
 */
#include "screens/landing/widgets/delay_controls_sidebar.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <algorithm>
#include <cmath>

#include "screens/landing/dialogs/lab_dialog_styles.h"
#include "screens/landing/widgets/sidebar_edge_handle.h"
#include "screens/landing/widgets/sidebar_handle_drag.h"
#include "utils/landing_texts.h"
#include "widgets/frame_animation.h"
#include "widgets/sidebar_panel_container.h"

namespace quorvalen {

DelayControlsSidebar::Layout DelayControlsSidebar::Layout::of(bool compact) {
    return compact ? Layout{158, 136, 0.24, 2} : Layout{350, 220, 0.35, 4};
}

double DelayControlsSidebar::resolvePanelWidth(bool open, double availableWidth, bool compact,
                                               std::optional<double> draggedWidth) {
    // A closed panel has width 0 whatever was dragged; the dragged width is kept and used again on
    // opening.
    if (!open) return 0.0;
    const Layout l = Layout::of(compact);
    const double layoutMax = std::max(0.0, availableWidth - l.gap - kHandleWidth - kMinChartsWidth);
    const double fractionMax = std::max(0.0, availableWidth * l.maxFraction);
    const double preferred = draggedWidth ? *draggedWidth : std::min(l.targetWidth, fractionMax);
    // Kept at or above the readable minimum, because std::clamp needs its lower bound not to
    // exceed its upper one.
    const double upper = std::max(l.minReadableWidth, fractionMax);
    // The charts' minimum is applied last and wins over the readable one. With a readable minimum
    // of 200 and a fraction limit of 350, a drag to 500 gives 350, but only 180 if the charts
    // leave no more.
    return std::max(0.0, std::min(std::clamp(preferred, l.minReadableWidth, upper), layoutMax));
}

// The tighter direction decides: a width of 240 gives 0.8 and a height of 600 gives 1.5, so the
// scale is 0.8. Without a height that side counts as 1.
double DelayControlsSidebar::scaleFor(double contentWidth, std::optional<double> height) {
    const double byHeight = height ? std::clamp(*height / 400.0, 0.7, 1.5) : 1.0;
    return std::min(byHeight, std::clamp(contentWidth / 300.0, 0.6, 1.3));
}

DelayControlsSidebar::DelayControlsSidebar(Scheduler& scheduler, QWidget* content, QWidget* parent)
    : QWidget(parent),
      handle_(new SidebarEdgeHandle(scheduler, QStringLiteral("delay_controls_sidebar_toggle"), this)),
      scroll_(new QScrollArea),
      content_(content),
      row_(new QHBoxLayout(this)),
      motion_(new FrameAnimation(scheduler, kWidthMotion, this)) {
    setObjectName("delay_controls_sidebar_root");
    scroll_->setObjectName("delay_controls_sidebar_horizontal_scroll");
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the content.
    scroll_->setWidget(content_);
    makeTransparent(scroll_);
    panel_ = new SidebarPanelContainer(0, scroll_, QMargins(6, 6, 6, 6), this);
    panel_->setObjectName("delay_controls_sidebar_panel");
    panel_->hide();
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    row_->addWidget(panel_);
    row_->addWidget(handle_);
    new SidebarHandleDrag(handle_, [this] { return inputs_.isOpen; }, [this](double dx) { dragBy(dx); });
    // Set to its end before the tick handler is connected, so this does not run the handler.
    motion_->setValue(1.0);
    connect(motion_, &FrameAnimation::ticked, this, [this] {
        const double t = easeOutCubic(motion_->value());
        setFixedWidth(int(std::lround(fromWidth_ + (toWidth_ - fromWidth_) * t)));
        // A closing panel stays visible until the last tick, so it does not vanish while the width
        // is still shrinking.
        if (motion_->value() >= 1.0 && panelWidth() <= 0) panel_->hide();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setFixedWidth(kHandleWidth);
}

void DelayControlsSidebar::setInputs(Inputs inputs) {
    // Must be compared before the old inputs are overwritten below.
    const bool sideChanged = inputs.placedLeft != inputs_.placedLeft;
    inputs_ = std::move(inputs);
    if (sideChanged) {
        row_->removeWidget(panel_);
        row_->removeWidget(handle_);
        if (inputs_.placedLeft) {
            row_->addWidget(handle_);
            row_->addWidget(panel_);
        } else {
            row_->addWidget(panel_);
            row_->addWidget(handle_);
        }
    }
    SidebarEdgeHandle::Inputs handle;
    handle.open = inputs_.isOpen;
    handle.onTap = inputs_.onToggle;
    handle.tooltip = inputs_.isOpen ? LandingTexts::delaySidebarCloseTooltip() : LandingTexts::delaySidebarOpenTooltip();
    handle.side = inputs_.placedLeft ? SidebarEdgeSide::left : SidebarEdgeSide::right;
    handle.openIcon = inputs_.placedLeft ? LineIconKind::chevronLeft : LineIconKind::chevronRight;
    handle.closedIcon = LineIconKind::clock;
    handle_->setInputs(std::move(handle));
    relayout(true);
}

double DelayControlsSidebar::panelWidth() const {
    return resolvePanelWidth(inputs_.isOpen, inputs_.availableWidth, inputs_.compact, draggedWidth_);
}

// The handle's width is added even when closed, so the handle stays reachable.
int DelayControlsSidebar::targetWidth() const { return int(std::floor(panelWidth())) + kHandleWidth; }

QSize DelayControlsSidebar::sizeHint() const { return {targetWidth(), SidebarEdgeHandle::kHeight}; }

void DelayControlsSidebar::relayout(bool animate) {
    const int panel = int(std::floor(panelWidth()));
    const int target = panel + kHandleWidth;
    if (panel > 0) {
        // The panel gets its final width at once while only the sidebar's width moves, so the
        // content is not laid out anew on each tick. On closing the panel keeps its old width.
        panel_->setFixedWidth(panel);
        panel_->show();
    }
    // Inputs that leave the target unchanged start no motion. A new motion begins at the current
    // width, so one interrupted half way goes on from there without a jump.
    if (target != toWidth_ || motion_->isRunning()) {
        fromWidth_ = width();
        toWidth_ = target;
        // Animation is asked for only as long as no width has been dragged.
        playFromStart(*motion_, animate && !draggedWidth_);
    }
    if (panel <= 0 && !motion_->isRunning()) panel_->hide();
    updateScale();
}

void DelayControlsSidebar::updateScale() {
    // The 12 is the panel's 6-pixel margin on both sides; the height below loses the same.
    const double contentWidth = std::max(panelWidth() - 12.0, 0.0);
    // Without a positive inner height none is passed on, and the width alone can lower the scale.
    const double inside = panel_->height() - 12.0;
    const double scale = scaleFor(contentWidth, inside > 0 ? std::optional<double>(inside) : std::nullopt);
    // Set before the early return, because different widths can give the same scale.
    content_->setFixedWidth(int(contentWidth));
    if (scale == scale_) return;
    scale_ = scale;
    emit contentScaleChanged(scale);
}

void DelayControlsSidebar::dragBy(double dx) {
    if (!inputs_.isOpen) return;
    const Layout l = Layout::of(inputs_.compact);
    const double signedDx = inputs_.placedLeft ? dx : -dx;
    const double upper = std::max(l.minReadableWidth, inputs_.availableWidth * l.maxFraction);
    // Starts from the width in effect, not the stored one, so after a drag against a limit the way
    // back responds at once.
    draggedWidth_ = std::clamp(panelWidth() + signedDx, l.minReadableWidth, upper);
    relayout(false);
}

void DelayControlsSidebar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The scale depends on the height too, which can change without new inputs.
    updateScale();
}

}  // namespace quorvalen

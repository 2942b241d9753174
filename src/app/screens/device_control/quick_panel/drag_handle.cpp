/*
 * Shows the panel's header row and turns mouse drags into movement deltas. The look comes from the
 * inputs last given to set(), while the constructor wires the clicks once; the re-read and
 * disconnect clicks look up their callbacks in the stored inputs, so set() can swap them without
 * reconnecting. The close callback is fixed at construction. The widget does not move anything
 * itself: onDrag receives each delta and its owner does the moving.
 */
#include "screens/device_control/quick_panel/drag_handle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "screens/device_control/quick_panel/quick_panel_texts.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "theme/text_style.h"
#include "widgets/animated_drawing.h"
#include "widgets/line_icon.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace {
constexpr int kHeight = 48;

// Gives the three buttons one size and look; their icons wait for set(), which knows the theme
// colours.
QToolButton* iconButton(const char* key, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setAutoRaise(true);
    button->setIconSize(QSize(18, 18));
    button->setFixedSize(34, 34);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
}  // namespace

DragHandle::DragHandle(Scheduler& scheduler, std::function<void(QPointF)> onDrag, std::function<void()> onClose,
                       QWidget* parent)
    : QWidget(parent),
      onDrag_(std::move(onDrag)),
      sign_(new LineIcon(LineIconKind::bluetoothOff, 18, this)),
      title_(new QLabel(this)),
      sync_(iconButton("panel_sync", this)),
      syncRing_(new ProgressRing(scheduler, 16, sync_)),
      disconnect_(iconButton("panel_disconnect", this)),
      grip_(new LineIcon(LineIconKind::dragGrip, 18, this)),
      close_(iconButton("quick_panel_close", this)) {
    setObjectName("panel_drag_handle");
    setFixedHeight(kHeight);
    setCursor(Qt::SizeAllCursor);
    title_->setObjectName("panel_title");
    syncRing_->setObjectName("panel_sync_ring");
    // The ring is a child of the fixed 34 pixel button, outside any layout, so (34 - 16) / 2 = 9
    // centres it.
    syncRing_->move((sync_->width() - 16) / 2, (sync_->height() - 16) / 2);
    syncRing_->hide();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 4, 6, 6);
    row->setSpacing(8);
    row->addWidget(sign_);
    // Only the title stretches, which keeps the buttons at the right edge.
    row->addWidget(title_, 1);
    row->addWidget(sync_);
    row->addWidget(disconnect_);
    row->addWidget(grip_);
    row->addWidget(close_);
    connect(sync_, &QToolButton::clicked, this, [this] {
        if (inputs_.onResync && !inputs_.syncing) inputs_.onResync();
    });
    connect(disconnect_, &QToolButton::clicked, this, [this] {
        if (inputs_.onDisconnect) inputs_.onDisconnect();
    });
    connect(close_, &QToolButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose) onClose();
    });
    set({});
}

QString DragHandle::title() const { return title_->text(); }

// Replaces the inputs as a whole: a callback left out of the new ones hides its button.
void DragHandle::set(Inputs inputs) {
    inputs_ = std::move(inputs);
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    sign_->setKind(inputs_.connected ? LineIconKind::tune : LineIconKind::bluetoothOff);
    sign_->setColor(inputs_.connected ? theme.textPrimary : theme.faint);
    // A model name is shown only while connected; without one the general text stands in.
    title_->setText(inputs_.connected && inputs_.modelName ? *inputs_.modelName : quick_panel_texts::processor(this));
    applyTextStyle(title_, AppTypography::body(theme.textPrimary));
    sync_->setVisible(bool(inputs_.onResync));
    sync_->setToolTip(quick_panel_texts::reread(this));
    sync_->setEnabled(!inputs_.syncing);
    // The empty icon leaves the button's face to the ring.
    sync_->setIcon(inputs_.syncing ? QIcon() : lineIcon(LineIconKind::sync, theme.textPrimary, 18));
    syncRing_->setColor(theme.textPrimary);
    syncRing_->setVisible(inputs_.syncing);
    disconnect_->setVisible(bool(inputs_.onDisconnect));
    disconnect_->setToolTip(quick_panel_texts::disconnect(this));
    disconnect_->setIcon(lineIcon(LineIconKind::linkOff, theme.alert, 18));
    grip_->setColor(withAlphaF(theme.highlight, 0.24));
    close_->setIcon(lineIcon(LineIconKind::close, theme.dim, 18));
    update();
}

void DragHandle::mousePressEvent(QMouseEvent* event) {
    // Global coordinates are needed because the panel moves under the pointer, which would shift
    // local ones.
    if (event->button() == Qt::LeftButton) dragFrom_ = event->globalPosition();
    QWidget::mousePressEvent(event);
}

void DragHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!dragFrom_) return QWidget::mouseMoveEvent(event);
    const QPointF at = event->globalPosition();
    const QPointF delta = at - *dragFrom_;
    // Moving the start along makes each delta an increment: a press at x = 100 followed by 104 and
    // 110 reports 4, then 6.
    dragFrom_ = at;
    if (onDrag_ && !delta.isNull()) onDrag_(delta);
}

void DragHandle::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing any button ends the drag, and later moves go to the base class.
    dragFrom_.reset();
    QWidget::mouseReleaseEvent(event);
}

void DragHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The half pixel centres the line on the widget's bottom pixel row.
    painter.setPen(QPen(withAlphaF(QuorvalenTheme::of(this).processorAccent, 0.28), 1));
    painter.drawLine(QPointF(10, height() - 0.5), QPointF(width() - 10, height() - 0.5));
}

}  // namespace quorvalen

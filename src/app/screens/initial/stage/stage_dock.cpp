/*
 * Draws and runs a row or column of entry buttons in two surfaces: the glass body in the dock
 * itself, and a layer under another parent for faces, icons, marks and tips, which may reach past
 * the dock's bounds. Buttons report hover and keyboard focus to the dock, which turns them into
 * tip fades, while the pointer's place along the axis sets how far each button grows. Animation
 * ticks repaint the layer and leave the glass alone. When the owner paints, both paint events
 * return at once and the drawing is left to calls of paintGlass() and paintLayer().
 */
#include "screens/initial/stage/stage_dock.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointingDevice>
#include <algorithm>
#include <cmath>

#include "screens/initial/stage/stage_paint.h"
#include "theme/quorvalen_theme.h"
#include "widgets/banded_paint.h"
#include "widgets/pool_thread_painting.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

namespace {

constexpr double kTipGap = 12;
// Room around the dock for grown buttons, glows and tips; placeLayer() triples it on the left,
// where a vertical dock puts its tips.
constexpr double kLayerMargin = 120;

// Shared by tipRect(), which measures the title, and paintLayer(), which draws it: the box fits
// only while both use the same font.
QFont tipFont() {
    QFont font;
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    return font;
}

// Paints the dock's layer above the stage: the only thing it does.
class DockLayer : public QWidget {
public:
    DockLayer(StageDock& dock, QWidget* parent) : QWidget(parent), dock_(dock) {
        // The layer lies over the buttons, so pointer events have to fall through it to reach
        // them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (dock_.paintedByOwner()) return;
        QPainter painter(this);
        // The dock's top left in the layer's own coordinates, found through their common parent.
        // With the margins of placeLayer() this is (360, 120).
        const QPoint origin = dock_.mapTo(parentWidget(), QPoint(0, 0)) - pos();
        paintPreferringPool(painter, [&](QPainter& p) {
            clipToDevice(p);
            dock_.paintLayer(p, origin);
        });
    }

private:
    StageDock& dock_;
};

}  // namespace

// A vertical or compact dock takes the compact sizes even when large is set.
DockMetrics DockMetrics::choose(Qt::Orientation axis, bool large, bool compact) {
    if (axis == Qt::Vertical || compact) return DockMetrics::compact();
    return large ? DockMetrics::large() : DockMetrics::regular();
}

// The switch has no default, so a compiler can warn about a kind added without an icon; the last
// return serves values outside the enum.
LineIconKind stageEntryIcon(StageEntryKind kind) {
    switch (kind) {
        case StageEntryKind::alignment: return LineIconKind::sparkles;
        case StageEntryKind::kivo: return LineIconKind::album;
        case StageEntryKind::measurement: return LineIconKind::graphicEqualizer;
        case StageEntryKind::soundProfile: return LineIconKind::equalizer;
        case StageEntryKind::settings: return LineIconKind::tune;
    }
    return LineIconKind::sparkles;
}

QColor stageFeatureColor(StageEntryKind kind, const QuorvalenTheme& theme) {
    switch (kind) {
        case StageEntryKind::alignment: return theme.entryAlignment;
        case StageEntryKind::kivo: return theme.entryKivo;
        case StageEntryKind::measurement: return theme.entryMeasurement;
        case StageEntryKind::soundProfile: return theme.entrySoundProfile;
        case StageEntryKind::settings: return theme.entrySettings;
    }
    return theme.accent;
}

DockButton::DockButton(StageDock& dock, int index, QWidget* parent)
    : QWidget(parent), dock_(dock), index_(index) {
    setObjectName(QStringLiteral("stage-dock-button-%1").arg(index));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Without tracking, Qt sends moves only while a button is held, and the dock would not learn
    // where the pointer is over its children.
    setMouseTracking(true);
}

// An ignored move goes on to the dock, with its position mapped to the dock's coordinates, so
// buttons keep growing while the pointer is over them.
void DockButton::mouseMoveEvent(QMouseEvent* event) { event->ignore(); }

void DockButton::enterEvent(QEnterEvent*) {
    hovered_ = true;
    dock_.buttonStateChanged(index_);
}

void DockButton::leaveEvent(QEvent*) {
    hovered_ = false;
    dock_.buttonStateChanged(index_);
}

void DockButton::focusInEvent(QFocusEvent* event) {
    // Only focus that came by keyboard shows the ring and tip; focus from a click leaves both off.
    focusShown_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                  event->reason() == Qt::ShortcutFocusReason;
    dock_.buttonStateChanged(index_);
}

void DockButton::focusOutEvent(QFocusEvent*) {
    focusShown_ = false;
    dock_.buttonStateChanged(index_);
}

// QWidget ignores a press by default. Accepting it here keeps it from the dock and makes this
// button the receiver of the release.
void DockButton::mousePressEvent(QMouseEvent* event) { event->accept(); }

void DockButton::mouseReleaseEvent(QMouseEvent* event) {
    // A press dragged off the button and released outside picks nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) dock_.pick(index_);
}

void DockButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: dock_.pick(index_); return;
        default: QWidget::keyPressEvent(event);
    }
}

StageDock::StageDock(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), pulse_(new FrameAnimation(scheduler, Millis(1200), this)) {
    setObjectName(QStringLiteral("stage-dock"));
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    connect(pulse_, &FrameAnimation::ticked, this, [this] {
        if (layer_) layer_->update();
    });
}

// The layer is a child of another widget, so the dock's own child cleanup does not reach it, and
// it holds a reference to this dock.
StageDock::~StageDock() { delete layer_; }

int StageDock::railRowsForHeight(double height) {
    // A height of 226 gives 212 / 52, rounded down to 4 rows. The floor of 1 matters because a row
    // count is later used as a divisor.
    return std::max(1, int(std::floor((height - 16 - 2 + 4) / 52)));
}

void StageDock::setEntries(const std::vector<StageEntry>& entries) {
    if (entries_ == entries) return;
    const bool sameCount = entries.size() == entries_.size();
    entries_ = entries;
    // Buttons are remade only when the count changes, so new titles or marks leave hover, focus
    // and running fades as they are.
    if (!sameCount) rebuildButtons();
    for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setAccessibleName(entries_[i].title);
    syncAnimations();
    updateGeometry();
    update();
}

// An index that matches no entry is accepted and leaves every button unselected.
void StageDock::setFrontIndex(int index) {
    if (frontIndex_ == index) return;
    frontIndex_ = index;
    syncAnimations();
}

void StageDock::setAxis(Qt::Orientation axis) {
    if (axis_ == axis) return;
    axis_ = axis;
    layoutButtons();
}

void StageDock::setLarge(bool large) {
    if (large_ == large) return;
    large_ = large;
    layoutButtons();
}

void StageDock::setCompact(bool compact) {
    if (compact_ == compact) return;
    compact_ = compact;
    layoutButtons();
}

// No value means a single column; a count at or above the number of entries gives the same layout.
void StageDock::setRailRows(std::optional<int> rows) {
    if (railRows_ == rows) return;
    railRows_ = rows;
    layoutButtons();
}

void StageDock::setQuiet(bool quiet) {
    if (quiet_ == quiet) return;
    quiet_ = quiet;
    syncAnimations();
    if (layer_) layer_->update();
}

// The opacity applies to glass and layer alike, so both widgets need a repaint.
void StageDock::setReveal(double opacity) {
    if (reveal_ == opacity) return;
    reveal_ = opacity;
    update();
    if (layer_) layer_->update();
}

void StageDock::setBackdropSource(std::function<QImage()> source) {
    backdropSource_ = std::move(source);
    backdropChanged();
}

// Only marks the backdrop stale. The source is called at the next paintGlass(), so several changes
// between two paints cost one call.
void StageDock::backdropChanged() {
    backdropStale_ = true;
    update();
}

// Hands in a finished backdrop. Clearing the flag keeps the next paint from replacing it through
// the source; no repaint is requested here.
void StageDock::setBackdrop(QImage backdrop) {
    backdrop_ = std::move(backdrop);
    backdropStale_ = false;
}

void StageDock::setLayerParent(QWidget* parent) {
    delete layer_;
    layer_ = new DockLayer(*this, parent);
    placeLayer();
    // Qt does not show a child added to an already visible parent by itself, so the layer takes
    // the dock's visibility here.
    layer_->setVisible(isVisible());
    layer_->raise();
}

QWidget* StageDock::layer() const { return layer_; }

DockMetrics StageDock::metrics() const { return DockMetrics::choose(axis_, large_, compact_); }

QSize StageDock::sizeHint() const {
    const DockMetrics m = metrics();
    // An empty dock still asks for the room of one button.
    const int n = std::max<int>(1, int(entries_.size()));
    const double along = n * m.button + (n - 1) * m.spacing;
    if (axis_ == Qt::Horizontal)
        return QSize(int(std::ceil(along + 2 * (m.padAcross + 1))), int(std::ceil(m.button + 2 * (m.padUpDown + 1))));
    const int rows = railRows_ && *railRows_ < n ? *railRows_ : n;
    // Rounds up: 7 entries in 3 rows give (7 + 2) / 3 = 3 columns.
    const int columns = (n + rows - 1) / rows;
    const double height = rows * m.button + (rows - 1) * m.spacing;
    const double width = columns * m.button + (columns - 1) * m.spacing;
    return QSize(int(std::ceil(width + 2 * (m.padAcross + 1))), int(std::ceil(height + 2 * (m.padUpDown + 1))));
}

// The button's box at scale 1, in the dock's coordinates. Widget geometry, tips and painting all
// start from it, so the area that takes clicks does not grow with the drawing. A vertical dock
// fills each column downwards: with 3 rows, index 4 lands in row 1, column 1.
QRectF StageDock::buttonRect(int index) const {
    const DockMetrics m = metrics();
    const double left = m.padAcross + 1;
    const double top = m.padUpDown + 1;
    if (axis_ == Qt::Horizontal) return {left + index * (m.button + m.spacing), top, m.button, m.button};
    const int n = int(entries_.size());
    const int rows = railRows_ && *railRows_ < n ? *railRows_ : n;
    const int row = index % std::max(rows, 1);
    const int column = index / std::max(rows, 1);
    return {left + column * (m.button + m.spacing), top + row * (m.button + m.spacing), m.button, m.button};
}

double StageDock::scaleOf(int index) const {
    if (!mouseAt_ || quiet_) return 1.0;
    const DockMetrics m = metrics();
    // Only the position along the axis is known, so in a rail of several columns the buttons of
    // one row grow together.
    const int slot = axis_ == Qt::Vertical && railRows_ ? index % *railRows_ : index;
    const double start = axis_ == Qt::Horizontal ? m.padAcross : m.padUpDown;
    // Has to agree with buttonRect(), including the extra 1 after the pad, or the growth peaks
    // beside the pointer.
    const double centre = start + 1 + slot * (m.spacing + m.button) + m.button / 2;
    const double d = (*mouseAt_ - centre) / 64;
    // A bell curve around the pointer: 1.42 at the button's centre, about 1.15 at 64 pixels and
    // under 1.01 at 128.
    return 1 + 0.42 * std::exp(-d * d);
}

double StageDock::tipOpacity(int index) const {
    return index >= 0 && size_t(index) < tips_.size() ? tips_[size_t(index)]->value() : 0;
}

double StageDock::selectionOf(int index) const {
    return index >= 0 && size_t(index) < selection_.size() ? selection_[size_t(index)]->value() : 0;
}

bool StageDock::markPulsing() const { return pulse_->isRunning(); }

double StageDock::markOpacity() const {
    if (!pulse_->isRunning()) return 1.0;
    // 600 ms down to 0.35, 600 ms back, each half eased in and out.
    const double v = pulse_->value();
    // Folds the cycle into a way there and back: v = 0.25 gives half 0.5 and opacity 0.675, v =
    // 0.5 gives half 1 and the low point 0.35.
    const double half = v < 0.5 ? v * 2 : (1 - v) * 2;
    const double eased = half < 0.5 ? 2 * half * half : 1 - std::pow(-2 * half + 2, 2) / 2;
    return 1.0 - 0.65 * eased;
}

// The tip sits above a horizontal dock's button and left of a vertical one's, measured from the
// box at scale 1. The index must be that of an entry, as it is not checked here.
QRectF StageDock::tipRect(int index) const {
    const QFontMetricsF fm(tipFont());
    const QRectF button = buttonRect(index);
    const QSizeF box(fm.horizontalAdvance(entries_[size_t(index)].title) + 20, fm.height() + 12);
    if (axis_ == Qt::Horizontal)
        return {button.center().x() - box.width() / 2, button.top() - kTipGap - box.height(), box.width(),
                box.height()};
    return {button.left() - kTipGap - box.width(), button.center().y() - box.height() / 2, box.width(), box.height()};
}

// Clicks and keys both end here. The selection does not move by itself: it follows
// setFrontIndex(). Without a handler a pick does nothing.
void StageDock::pick(int index) {
    if (onPick_) onPick_(index);
}

void StageDock::buttonStateChanged(int index) {
    // rebuildButtons() shows a button before it adds the tip, so an event in between finds no
    // animation and is dropped.
    if (size_t(index) >= tips_.size()) return;
    // Either reason holds the tip: one shown for keyboard focus stays when the pointer leaves.
    const bool shown = buttons_[size_t(index)]->hovered() || buttons_[size_t(index)]->focusShown();
    if (quiet_) tips_[size_t(index)]->setValue(shown ? 1 : 0);
    else tips_[size_t(index)]->animateTo(shown ? 1 : 0);
    if (layer_) layer_->update();
}

// Keeps buttons_, selection_ and tips_ parallel to entries_, with one item per entry at the same
// index.
void StageDock::rebuildButtons() {
    for (auto* button : buttons_) delete button;
    for (auto* animation : selection_) delete animation;
    for (auto* animation : tips_) delete animation;
    buttons_.clear();
    selection_.clear();
    tips_.clear();
    for (size_t i = 0; i < entries_.size(); ++i) {
        auto* button = new DockButton(*this, int(i), this);
        button->show();
        buttons_.push_back(button);
        auto* chosen = new FrameAnimation(scheduler_, Millis(300), this);
        // Set at once, so a rebuilt dock appears with its front button already chosen instead of
        // fading it in.
        chosen->setValue(int(i) == frontIndex_ ? 1 : 0);
        auto* tip = new FrameAnimation(scheduler_, Millis(150), this);
        for (auto* animation : {chosen, tip})
            connect(animation, &FrameAnimation::ticked, this, [this] {
                if (layer_) layer_->update();
            });
        selection_.push_back(chosen);
        tips_.push_back(tip);
    }
    layoutButtons();
}

void StageDock::layoutButtons() {
    for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setGeometry(buttonRect(int(i)).toRect());
    updateGeometry();
    placeLayer();
    update();
}

// The layer is no child of the dock, so it has to be placed again whenever the dock moves or
// resizes. A dock of 60 by 400 at (500, 300) gets a layer of 540 by 640 at (140, 180).
void StageDock::placeLayer() {
    if (!layer_ || !layer_->parentWidget()) return;
    const QPoint origin = mapTo(layer_->parentWidget(), QPoint(0, 0));
    layer_->setGeometry(QRect(origin, size()).adjusted(-int(kLayerMargin) * 3, -int(kLayerMargin),
                                                       int(kLayerMargin), int(kLayerMargin)));
    layer_->update();
}

// Brings selection fades, the shared mark pulse and the pointer state in line with the current
// entries, front index and quiet setting. In quiet mode values jump to their targets, the pulse
// stops and the growth is dropped.
void StageDock::syncAnimations() {
    for (size_t i = 0; i < selection_.size(); ++i) {
        const double target = int(i) == frontIndex_ ? 1 : 0;
        if (quiet_) selection_[i]->setValue(target);
        else selection_[i]->animateTo(target);
    }
    const bool anyMark = std::any_of(entries_.begin(), entries_.end(), [](const StageEntry& e) { return e.marked; });
    // One pulse drives all marks, so they blink in step. It runs only while the dock is visible;
    // showEvent() comes back here to start it again.
    if (anyMark && !quiet_ && isVisible()) pulse_->repeat();
    else pulse_->stop();
    if (quiet_) mouseAt_.reset();
    if (layer_) layer_->update();
}

void StageDock::updateMouse(const QPointF& position) {
    mouseAt_ = axis_ == Qt::Horizontal ? position.x() : position.y();
    if (layer_) layer_->update();
}

void StageDock::mouseMoveEvent(QMouseEvent* event) {
    if (fromMouse(event)) updateMouse(event->position());
    QWidget::mouseMoveEvent(event);
}

// Qt sends no leave to a parent when the pointer moves onto its child, so the growth holds while
// crossing the buttons.
void StageDock::leaveEvent(QEvent* event) {
    mouseAt_.reset();
    if (layer_) layer_->update();
    QWidget::leaveEvent(event);
}

void StageDock::moveEvent(QMoveEvent*) { placeLayer(); }
void StageDock::resizeEvent(QResizeEvent*) { placeLayer(); }

void StageDock::showEvent(QShowEvent*) {
    // The layer has another parent and does not follow the dock's visibility; raising it puts it
    // back over its siblings.
    if (layer_) {
        layer_->show();
        layer_->raise();
    }
    syncAnimations();
}

void StageDock::hideEvent(QHideEvent*) {
    if (layer_) layer_->hide();
    pulse_->stop();
}

void StageDock::paintEvent(QPaintEvent*) {
    if (paintedByOwner_) return;
    QPainter painter(this);
    // The backdrop is painted on the same thread as the glass, since it draws much of the stage again.
    paintPreferringPool(painter, [&](QPainter& p) { paintGlass(p); });
}

void StageDock::paintGlass(QPainter& painter) {
    if (backdropStale_ && backdropSource_) {
        // Cleared before the call, so a backdropChanged() made while the source runs still counts
        // for the next paint.
        backdropStale_ = false;
        backdrop_ = backdropSource_();
    }
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    painter.save();
    clipToDevice(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(reveal_);
    const DockMetrics m = metrics();
    QPainterPath body;
    // The half pixel inset centres the 1 pixel outline on whole pixels and keeps it inside the
    // widget.
    body.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m.cornerRadius, m.cornerRadius);
    painter.save();
    painter.setClipPath(body);
    if (!backdrop_.isNull()) painter.drawImage(QRectF(rect()), backdrop_);
    painter.fillPath(body, faded(theme.surface, 0.62));
    painter.restore();
    // The outline is drawn after the clip is gone, since clipping to the same path would cut away
    // its outer half.
    painter.setPen(QPen(faded(theme.highlight, 0.14), 1));
    painter.drawPath(body);
    painter.restore();
}

// The bounds of what paintLayer() draws, in the dock's coordinates, at the present growth and tip
// state. Sizes and anchors here must change together with those there. Without entries it is
// empty.
QRectF StageDock::layerInk() const {
    QRectF ink;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const QRectF box = buttonRect(int(i));
        // The focus ring (5 out, a 2 px pen) holds the mark's glow and the icon's; a pixel more for the edges.
        const QRectF reach = box.adjusted(-7, -7, 7, 7);
        const double scale = scaleOf(int(i));
        const QPointF anchor = axis_ == Qt::Horizontal ? QPointF(box.center().x(), box.bottom())
                                                       : QPointF(box.right(), box.center().y());
        // Scales the reach about the anchor as the painter does: at 1.42, an edge 7 below a
        // horizontal button's bottom ends 9.94 below it.
        ink |= QRectF(anchor + (reach.topLeft() - anchor) * scale, reach.size() * scale);
        if (tipOpacity(int(i)) > 0) ink |= tipRect(int(i)).adjusted(-2, -2, 2, 2);
    }
    return ink;
}

// The origin is the dock's top left in the painter's coordinates, which lets the same code serve
// the layer widget and an owner's painter.
void StageDock::paintLayer(QPainter& painter, QPointF origin) const {
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    const DockMetrics m = metrics();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(reveal_);
    painter.translate(origin);
    // Only the drawing order is sorted, and entries keep their indices. With no pointer all scales
    // are 1 and the stable sort leaves entry order.
    std::vector<int> order(entries_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    // Grown buttons over their neighbours.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return scaleOf(a) < scaleOf(b); });
    for (int i : order) {
        const StageEntry& entry = entries_[size_t(i)];
        const QRectF box = buttonRect(i);
        const QColor feature = stageFeatureColor(entry.kind, theme);
        const double chosen = selectionOf(i);
        const double scale = scaleOf(i);
        painter.save();
        // The bottom edge, or the right edge in a vertical dock, stays in place, so buttons grow
        // towards the side where tips appear.
        const QPointF anchor = axis_ == Qt::Horizontal ? QPointF(box.center().x(), box.bottom())
                                                       : QPointF(box.right(), box.center().y());
        painter.translate(anchor);
        painter.scale(scale, scale);
        painter.translate(-anchor);
        QPainterPath face;
        face.addRoundedRect(box, m.buttonRadius, m.buttonRadius);
        painter.fillPath(face, faded(feature, 0.16 * chosen));
        const QColor iconColor = lerpColor(theme.dockFace, feature, chosen);
        const QRectF iconBox(box.center() - QPointF(m.icon / 2, m.icon / 2), QSizeF(m.icon, m.icon));
        // A faint copy one pixel larger on every side lies under the sharp icon as its glow and
        // fades with the selection.
        if (chosen > 0) paintLineIcon(painter, stageEntryIcon(entry.kind), iconBox.adjusted(-1, -1, 1, 1),
                                      faded(feature, 0.35 * chosen));
        paintLineIcon(painter, stageEntryIcon(entry.kind), iconBox, iconColor);
        if (buttons_.size() > size_t(i) && buttons_[size_t(i)]->focusShown()) {
            painter.setPen(QPen(theme.focus, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(-5, -5, 5, 5), m.buttonRadius + 5, m.buttonRadius + 5);
        }
        if (entry.marked) {
            // The dot's edge is 7 in from the top and right, so its centre is 11.5 in. The glow of
            // radius 14 thus passes the box by 2.5, within the 7 that layerInk() allows.
            const QPointF centre(box.right() - 7 - 4.5, box.top() + 7 + 4.5);
            const double opacity = markOpacity();
            QRadialGradient glow(centre, 14);
            glow.setColorAt(0, faded(feature, 0.7 * opacity));
            glow.setColorAt(1, faded(feature, 0));
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            painter.drawEllipse(centre, 14, 14);
            painter.setBrush(faded(feature, opacity));
            painter.drawEllipse(centre, 4.5, 4.5);
        }
        painter.restore();
    }
    // Tips come in a second pass, unscaled, so that no grown button covers them.
    for (size_t i = 0; i < entries_.size(); ++i) {
        const double opacity = tipOpacity(int(i));
        if (opacity <= 0) continue;
        const QRectF tip = tipRect(int(i));
        // setOpacity() replaces the earlier value, so the reveal has to be multiplied in again: a
        // tip at 0.5 under a reveal of 0.5 is drawn at 0.25.
        painter.setOpacity(opacity * reveal_);
        painter.setPen(QPen(faded(theme.highlight, 0.14), 1));
        painter.setBrush(faded(theme.surfaceRaised, 0.95));
        painter.drawRoundedRect(tip, 10, 10);
        painter.setFont(tipFont());
        painter.setPen(theme.textPrimary);
        painter.drawText(tip, Qt::AlignCenter | Qt::TextSingleLine, entries_[i].title);
    }
    painter.restore();
}

}  // namespace quorvalen

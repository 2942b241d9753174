/*
 * Closes and opens one region of the desk as a lock changes. An application-wide event filter
 * records which pointers are down inside the region, and on which widget, and lets every event
 * pass. When the lock reports a change, follow() cancels those pointers if it is locked, switches
 * the child off or on and shows or hides the hatch. The filter sees a press before the hatch
 * swallows it, so touching a closed region still raises the reminder.
 */
#include "screens/kivo_dj/widgets/kivo_touch_lock_gate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/theme/kivo_palette.h"

namespace quorvalen {

namespace {
// Key of the mouse in pointers_, beside the touch point ids.
constexpr int kMouse = -1;
}

// The veil over a locked region: it takes every pointer event; its drawing depends on its size only.
class KivoTouchLockGate::Hatch : public QWidget {
public:
    explicit Hatch(KivoTouchLockGate* gate) : QWidget(gate) {
        setObjectName(QStringLiteral("kivoTouchLockHatch"));
        setAttribute(Qt::WA_NoSystemBackground);
        setAccessibleName(pickFor(this, "Locked", "Bloqueada", "Travada"));
    }

protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseMove:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::Wheel:
                event->accept();
                return true;
            default: return QWidget::event(event);
        }
    }
    void resizeEvent(QResizeEvent*) override { drawing_ = {}; }
    void paintEvent(QPaintEvent*) override {
        // Pixmap sizes are in device pixels: a 100 x 50 widget at ratio 2 needs 200 x 100.
        // Comparing sizes here also redraws after the ratio changes without a resize.
        if (drawing_.size() != size() * devicePixelRatioF()) drawing_ = draw();
        QPainter(this).drawPixmap(0, 0, drawing_);
    }

private:
    QPixmap draw() const {
        QPixmap picture(size() * devicePixelRatioF());
        picture.setDevicePixelRatio(devicePixelRatioF());
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        const double w = width(), h = height();
        painter.fillRect(QRectF(0, 0, w, h), KivoPalette::lockVeil());
        painter.setClipRect(QRectF(0, 0, w, h));
        painter.setPen(QPen(KivoPalette::lockHatch(), 2));
        // The lines rise at 45 degrees, so a horizontal step of 16 * sqrt(2), about 22.6, leaves
        // 16 between them measured across. Starting at -h takes the first line through the top
        // left corner.
        const double step = 16 * std::sqrt(2.0);
        for (double x = -h; x < w; x += step) painter.drawLine(QPointF(x, h), QPointF(x + h, 0));
        return picture;
    }
    QPixmap drawing_;
};

KivoTouchLockGate::KivoTouchLockGate(KivoTouchLock& lock, QWidget* child, QWidget* parent)
    : QWidget(parent), child_(child), hatch_(new Hatch(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child_) layout->addWidget(child_);
    qApp->installEventFilter(this);
    setLock(lock);
}

KivoTouchLockGate::~KivoTouchLockGate() { qApp->removeEventFilter(this); }

void KivoTouchLockGate::setLock(KivoTouchLock& lock) {
    // Without this the former lock would go on driving follow().
    disconnect(lockConnection_);
    lock_ = &lock;
    lockConnection_ = connect(&lock, &KivoTouchLock::changed, this, &KivoTouchLockGate::follow);
    follow();
}

bool KivoTouchLockGate::anyLockedUnder(const QWidget* content) {
    if (!content) return false;
    // Only descendants are searched; content that is itself a gate is not counted.
    for (const KivoTouchLockGate* gate : content->findChildren<KivoTouchLockGate*>())
        if (gate->lock_ && gate->lock_->locked()) return true;
    return false;
}

bool KivoTouchLockGate::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool pointer = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                         type == QEvent::TouchBegin || type == QEvent::TouchUpdate || type == QEvent::TouchEnd ||
                         type == QEvent::TouchCancel;
    // The application filter also sees events for objects that are not widgets; this test makes
    // the cast below valid.
    if (!pointer || !watched->isWidgetType()) return false;
    auto* target = static_cast<QWidget*>(watched);
    if (target != this && !isAncestorOf(target)) return false;
    // A touch that no widget takes as a touch arrives as the mouse.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
        if (type == QEvent::MouseButtonPress) {
            pointers_.insert(kMouse, target);
            if (lock_ && lock_->locked()) lock_->remind();
        } else {
            pointers_.remove(kMouse);
        }
        return false;
    }
    for (const QEventPoint& point : static_cast<QTouchEvent*>(event)->points()) {
        if (type == QEvent::TouchCancel || point.state() == QEventPoint::Released) {
            pointers_.remove(point.id());
        } else if (point.state() == QEventPoint::Pressed) {
            pointers_.insert(point.id(), target);
            if (lock_ && lock_->locked()) lock_->remind();
        }
    }
    return false;
}

void KivoTouchLockGate::cancelPointers() {
    // Copied and emptied before sending, because the events sent below come back through
    // eventFilter(). They carry no touch points, so the filter would remove nothing for them.
    const auto held = pointers_;
    pointers_.clear();
    for (auto it = held.begin(); it != held.end(); ++it) {
        QWidget* target = it.value();
        if (!target) continue;
        if (QWidget::mouseGrabber() == target) target->releaseMouse();
        QTouchEvent cancel(QEvent::TouchCancel, QPointingDevice::primaryPointingDevice());
        QApplication::sendEvent(target, &cancel);
    }
}

void KivoTouchLockGate::follow() {
    const bool locked = lock_ && lock_->locked();
    // Must come before the child is disabled: QWidget::event drops touch events, TouchCancel
    // included, on a disabled widget, so a held control could miss the end of its press.
    if (locked) cancelPointers();
    // A disabled child takes no pointers and no focus.
    if (child_) child_->setEnabled(!locked);
    hatch_->setVisible(locked);
    // The hatch is outside the layout, so its geometry is set by hand. It was created before the
    // child joined the gate and would lie under it without raise().
    if (locked) {
        hatch_->setGeometry(rect());
        hatch_->raise();
    }
}

void KivoTouchLockGate::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    hatch_->setGeometry(rect());
}

}  // namespace quorvalen

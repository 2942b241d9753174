#include "screens/kivo_dj/widgets/kivo_touch_lock_gate.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvalen {

// Covers the child while locked: swallows every pointer event and reminds on a press.
class KivoTouchLockGate::Hatch : public QWidget {
public:
    Hatch(KivoTouchLockGate* gate) : QWidget(gate), gate_(gate) {
        setObjectName(QStringLiteral("kivoTouchLockHatch"));
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::TouchBegin:
                if (gate_->lock_) gate_->lock_->remind();
                event->accept();
                return true;
            case QEvent::MouseButtonRelease:
            case QEvent::MouseMove:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::Wheel:
                event->accept();
                return true;
            default: return QWidget::event(event);
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor(0, 0, 0, 90));
        painter.setPen(QPen(QColor(255, 255, 255, 28), 2));
        for (int x = -height(); x < width(); x += 14) painter.drawLine(x, height(), x + height(), 0);
    }

private:
    KivoTouchLockGate* gate_;
};

KivoTouchLockGate::KivoTouchLockGate(KivoTouchLock& lock, QWidget* child, QWidget* parent)
    : QWidget(parent), lock_(&lock), child_(child), hatch_(new Hatch(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child_) layout->addWidget(child_);
    connect(&lock, &KivoTouchLock::changed, this, &KivoTouchLockGate::follow);
    follow();
}

void KivoTouchLockGate::follow() {
    const bool locked = lock_ && lock_->locked();
    // Disabling the child cancels its held pointers and takes its focus.
    if (child_) child_->setEnabled(!locked);
    hatch_->setVisible(locked);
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

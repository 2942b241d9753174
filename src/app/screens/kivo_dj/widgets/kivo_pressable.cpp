#include "screens/kivo_dj/widgets/kivo_pressable.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quorvalen {

KivoPressable::KivoPressable(Options options, QWidget* child, QWidget* parent)
    : QAbstractButton(parent), options_(std::move(options)), child_(child) {
    setObjectName(options_.key);
    setAccessibleName(options_.label);
    setText(options_.label);
    setCheckable(true);  // announced as toggled
    setChecked(options_.selected);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    if (child_) {
        child_->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(child_, 0, Qt::AlignCenter);
    }
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (options_.onTap) options_.onTap();
    });
    connect(this, &QAbstractButton::pressed, this, [this] {
        if (options_.onHoldStart) options_.onHoldStart();
    });
    connect(this, &QAbstractButton::released, this, [this] {
        if (options_.onHoldEnd) options_.onHoldEnd();
    });
    setPressableEnabled(options_.enabled);
}

void KivoPressable::setColours(const QColor& fill, const QColor& border) {
    options_.fill = fill;
    options_.border = border;
    update();
}

void KivoPressable::setSelected(bool selected) {
    options_.selected = selected;
    setChecked(selected);
}

void KivoPressable::setPressableEnabled(bool enabled) {
    options_.enabled = enabled;
    setEnabled(enabled);
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
}

QSize KivoPressable::sizeHint() const {
    QSize hint = layout() ? layout()->sizeHint() : QSize();
    return hint.expandedTo(minimumSizeHint());
}

void KivoPressable::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (isEnabled()) click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void KivoPressable::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = options_.borderWidth / 2 + (hasFocus() ? 2 : 0);
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(box, options_.radius, options_.radius);
    painter.fillPath(path, options_.fill);
    if (options_.borderWidth > 0) painter.strokePath(path, QPen(options_.border, options_.borderWidth));
    if (hasFocus()) {
        QPainterPath outline;
        const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
        outline.addRoundedRect(outer, options_.radius + 2, options_.radius + 2);
        painter.strokePath(outline, QPen(QColor::fromRgba(0xFFFFFFFF), 2));
    }
}

}  // namespace quorvalen

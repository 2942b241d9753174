#include "widgets/dialog_layer.h"

#include <QEvent>
#include <QLayout>

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

#include "theme/quorvalen_theme.h"

namespace quorvalen {

namespace {
constexpr int kScrimAlpha = 138;
}

DialogLayer::DialogLayer(QWidget* parent) : QWidget(parent) {
    setObjectName("app_dialog_layer");
    hide();
}

void DialogLayer::addPopup(QWidget* popup) {
    popup->setParent(this);
    popups_.append(popup);
    layoutPopups();
    popup->show();
    popup->raise();
    show();
    // A popup that put the focus on one of its own fields (shown as it was) keeps it there.
    QWidget* inner = popup->focusWidget();
    if (!inner || inner == popup || !popup->isAncestorOf(inner)) popup->setFocus(Qt::PopupFocusReason);
    update();
}

void DialogLayer::removePopup(QWidget* popup) {
    popups_.removeAll(popup);
    popups_.removeAll(nullptr);
    update();
    if (popups_.isEmpty()) hide();
    else if (popups_.last()) popups_.last()->setFocus(Qt::PopupFocusReason);
}

QWidget* DialogLayer::topPopup() const {
    for (auto it = popups_.rbegin(); it != popups_.rend(); ++it)
        if (*it) return *it;
    return nullptr;
}

void DialogLayer::mousePressEvent(QMouseEvent* event) {
    for (const QPointer<QWidget>& popup : popups_)
        if (popup && popup->isVisible() && popup->geometry().contains(event->position().toPoint())) return;
    event->accept();
    emit scrimPressed();
}

void DialogLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor scrim = QuorvalenTheme::of(this).scrim;
    // The newest popup may ask for its own scrim opacity.
    const QWidget* top = topPopup();
    const QVariant alpha = top ? top->property("scrimAlpha") : QVariant();
    scrim.setAlpha(alpha.isValid() ? std::clamp(alpha.toInt(), 0, 255) : kScrimAlpha);
    painter.fillRect(rect(), scrim);
}

bool DialogLayer::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) layoutPopups();
    return QWidget::event(event);
}

void DialogLayer::resizeEvent(QResizeEvent*) { layoutPopups(); }

void DialogLayer::layoutPopups() {
    for (const QPointer<QWidget>& popup : popups_) {
        if (!popup) continue;
        // A popup of fixed width or height is centred at that size, not at its hint.
        const QSize size = popup->sizeHint()
                               .boundedTo(popup->maximumSize())
                               .boundedTo(this->size())
                               .expandedTo(popup->minimumSizeHint());
        // A popup with the "placeAtTop" property sits near the top edge, clear of an on-screen keyboard.
        // One with "placeAtBottom" rests on the bottom edge, raised by its "keyboardInset" (pixels).
        int top = popup->property("placeAtTop").toBool() ? std::min(24, height() - size.height())
                                                          : (height() - size.height()) / 2;
        if (popup->property("placeAtBottom").toBool())
            top = height() - size.height() - std::max(0, popup->property("keyboardInset").toInt());
        int left = (width() - size.width()) / 2;
        // A popup with an "anchorRect" (the layer's coordinates) hangs below it, right edges aligned.
        if (const QRect anchor = popup->property("anchorRect").toRect(); anchor.isValid()) {
            left = std::clamp(anchor.right() + 1 - size.width(), 0, std::max(0, width() - size.width()));
            top = std::clamp(anchor.bottom() + 5, 0, std::max(0, height() - size.height()));
        }
        popup->setGeometry(QRect(QPoint(left, std::max(0, top)), size));
        // A popup whose layout was asked to grow has not laid out its contents at the new size yet (its own resize
        // came while that layout still waited for its request): lay them out now, or the grown part stays clipped.
        if (QLayout* layout = popup->layout()) layout->setGeometry(popup->rect());
    }
}

}  // namespace quorvalen

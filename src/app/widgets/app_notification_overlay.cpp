/*
 * Stacks short messages at the bottom of a window, fades each in, and removes it after about three
 * seconds. toasts_ is the list of record: a change builds a new list and hands it to publish,
 * which passes it to the portal, and the portal matches cards to entries by id and places them.
 * Timers kept by id take a toast from shown to hidden to removed, and the portal goes with the
 * last toast. The scheduler comes from the app found for the context, so that lookup has to
 * precede the portal and the timers.
 */
#include "widgets/app_notification_overlay.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

#include "core/motion/motion_settings.h"
#include "navigation/navigator_key.h"
#include "rta_app.h"
#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"
#include "widgets/image_blur.h"
#include "widgets/layer_stack.h"

namespace quorvalen {

namespace {

constexpr int kPaddingX = 16;
constexpr int kPaddingY = 12;
constexpr double kLineHeight = 1.3;
constexpr double kCornerRadius = 14;

QFont toastFont() {
    QFont font;
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    return font;
}

// Lays the text out in lines of the given width, 1.3 times the font size apart; returns the
// height and, when painter is given, draws it at origin.
double layoutText(const QString& text, double width, double* widest, QPainter* painter = nullptr,
                  QPointF origin = {}) {
    const QFont font = toastFont();
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const double step = font.pixelSize() * kLineHeight;
    double y = 0;
    double maxWidth = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Centres the line in its step; a line taller than the step gets a negative offset and
        // overlaps evenly.
        line.setPosition(QPointF(0, y + (step - line.height()) / 2));
        maxWidth = std::max(maxWidth, line.naturalTextWidth());
        y += step;
    }
    layout.endLayout();
    if (painter) layout.draw(painter, origin);
    if (widest) *widest = maxWidth;
    return y;
}

}  // namespace

NotificationToastCard::NotificationToastCard(Scheduler& scheduler, const NotificationToastData& toast, QWidget* parent)
    : QWidget(parent), id_(toast.id), message_(toast.message), shown_(new FrameAnimation(scheduler, kAnimation, this)) {
    setObjectName(QString("notification_toast_%1").arg(id_));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(message_);
    connect(shown_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
    // Sets the first state without motion. A toast that arrives hidden starts at 0, from where
    // setShown can fade it in.
    shown_->setValue(toast.visible ? 1 : 0);
}

void NotificationToastCard::setShown(bool visible) {
    if (MotionSettings::animationsEnabled())
        shown_->animateTo(visible ? 1 : 0);
    else
        shown_->setValue(visible ? 1 : 0);
}

double NotificationToastCard::shownValue() const { return shown_->value(); }

QSize NotificationToastCard::cardSizeFor(int availableWidth, bool stretched) const {
    // At least one pixel, so an available width smaller than the padding still gives a usable line
    // width.
    const double textWidth = std::max(1, availableWidth - 2 * kPaddingX);
    double widest = 0;
    const double height = layoutText(message_, textWidth, &widest);
    // paintEvent lays the text out again at the card's final width, so this must not come out
    // narrower than measured. A widest line of 100.2 gives 101 + 32 + 1 = 134, which leaves 102
    // for the text and keeps the same line breaks.
    const int width = stretched ? availableWidth : std::min(availableWidth, int(std::ceil(widest)) + 2 * kPaddingX + 1);
    return QSize(width, int(std::ceil(height)) + 2 * kPaddingY);
}

void NotificationToastCard::paintEvent(QPaintEvent*) {
    const double shown = easeOutCubic(shown_->value());
    if (shown <= 0) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    // The widget is larger than the card by the margin on each side, which leaves room for the
    // shadow inside the widget's clip.
    const QRectF card = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(shown);
    // Slides up into place: a card 50 pixels high starts 9 pixels low and arrives as shown reaches
    // 1.
    painter.translate(0, card.height() * 0.18 * (1 - shown));
    QColor shadow = colors.shadow;
    shadow.setAlpha(120);
    paintSoftShadow(painter, card, kCornerRadius, shadow, QPointF(0, 8), 18);
    QColor fill = colors.scrim;
    fill.setAlpha(214);
    QColor edge = colors.alwaysWhite;
    edge.setAlpha(22);
    QPainterPath shape;
    shape.addRoundedRect(card, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(shape);
    painter.setPen(colors.alwaysWhite);
    painter.setFont(toastFont());
    layoutText(message_, card.width() - 2 * kPaddingX, nullptr, &painter, card.topLeft() + QPointF(kPaddingX, kPaddingY));
}

NotificationOverlayPortal::NotificationOverlayPortal(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler) {
    setObjectName("notification_overlay");
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QList<NotificationToastCard*> NotificationOverlayPortal::cards() const { return cards_; }

// Brings the cards in line with the list. A card whose id is still listed moves from cards_ to
// next and keeps its running fade; a new id gets a new card. What is left in cards_ afterwards has
// no toast any more and is deleted. The order of the list becomes the order of the cards.
void NotificationOverlayPortal::setToasts(const QList<NotificationToastData>& toasts) {
    QList<NotificationToastCard*> next;
    for (const NotificationToastData& toast : toasts) {
        auto found = std::find_if(cards_.begin(), cards_.end(), [&](auto* card) { return card->id() == toast.id; });
        NotificationToastCard* card = nullptr;
        if (found != cards_.end()) {
            card = *found;
            cards_.erase(found);
        } else {
            card = new NotificationToastCard(scheduler_, toast, this);
            // Qt does not show a child by itself when it is added to a parent that is already
            // visible.
            card->show();
        }
        card->setShown(toast.visible);
        next.append(card);
    }
    qDeleteAll(cards_);
    cards_ = next;
    setVisible(!cards_.isEmpty());
    relayout();
}

void NotificationOverlayPortal::resizeEvent(QResizeEvent*) { relayout(); }

void NotificationOverlayPortal::relayout() {
    const bool wide = width() >= kWideFrom;
    // A window 1000 wide gives a stack of 360 with its right edge at 976. One 400 wide gives 352,
    // centred, with its right edge at 376. Below 268 the minimum of 220 wins and the side margins
    // shrink.
    const int stackWidth = wide ? std::min(kWideMaxWidth, width() - kEdge) : std::max(kNarrowMinWidth, width() - 2 * kEdge);
    const int right = wide ? width() - kEdge : (width() + stackWidth) / 2;
    int bottom = height() - kEdge;
    // Oldest nearest the bottom edge, newest on top.
    for (auto it = cards_.rbegin(); it != cards_.rend(); ++it) {
        NotificationToastCard* card = *it;
        const QSize size = card->cardSizeFor(stackWidth, !wide);
        const QRect box(right - size.width(), bottom - size.height(), size.width(), size.height());
        const int m = NotificationToastCard::kShadowMargin;
        // Stacking counts with the bare card, and only the widget grows by the margin. Shadows may
        // therefore overlap neighbouring cards without widening the gap.
        card->setGeometry(box.adjusted(-m, -m, m, m));
        bottom = box.top() - kGap;
    }
}

AppNotificationOverlay& AppNotificationOverlay::instance() {
    static AppNotificationOverlay* overlay = new AppNotificationOverlay;
    return *overlay;
}

// Blank text, or no app to show it in, drops the message before an id is used. The order matters:
// resolveOverlayState sets scheduler_, which ensureOverlayInserted and both timers dereference.
void AppNotificationOverlay::show(const QString& message, const QWidget* context) {
    const QString text = message.trimmed();
    if (text.isEmpty()) return;
    LayerStack* overlay = resolveOverlayState(context);
    if (!overlay) return;
    ensureOverlayInserted(*overlay);
    const int id = nextId_++;
    // Enters hidden and at the front, as the newest.
    QList<NotificationToastData> next{NotificationToastData{id, text, false}};
    next.append(toasts_);
    publish(std::move(next));
    // Turning visible is left to a timer, so the card first exists at 0 and then has a change to
    // animate.
    scheduler_->singleShot(Millis(0), [this, id] { setToastVisibility(id, true); });
    hideTimers_.insert(id, scheduler_->singleShot(kVisibleFor, [this, id] { hideToast(id); }));
}

// Prefers the app around the context and falls back to the navigator's. Besides returning the
// layers it stores that app's scheduler, which later timers use; null leaves the stored one as it
// was.
LayerStack* AppNotificationOverlay::resolveOverlayState(const QWidget* context) {
    RTAApp* root = context ? RTAApp::of(context) : nullptr;
    if (!root) root = RTAApp::of(appNavigatorKey().currentState());
    if (!root) return nullptr;
    scheduler_ = &root->scope().scheduler();
    return &root->layers();
}

void AppNotificationOverlay::ensureOverlayInserted(LayerStack& overlay) {
    if (entry_ && qobject_cast<LayerStack*>(entry_->parentWidget())) return;
    entry_ = new NotificationOverlayPortal(*scheduler_);
    overlay.setLayer(AppLayer::toasts, entry_);
    // Toasts from before the portal was made get their cards here; the new one follows with
    // publish.
    entry_->setToasts(toasts_);
}

void AppNotificationOverlay::setToastVisibility(int id, bool visible) {
    bool replaced = false;
    QList<NotificationToastData> next = toasts_;
    for (NotificationToastData& toast : next) {
        // An id that is gone or already in the wanted state changes nothing, so there is no
        // publish and no signal.
        if (toast.id != id || toast.visible == visible) continue;
        toast = toast.copyWith(visible);
        replaced = true;
    }
    if (replaced) publish(std::move(next));
}

// Starts the fade and keeps the entry in the list until it is over: hidden at 3000 ms, removed 260
// ms later, the same time the card's animation takes. Removing it at once would delete the card
// before it could fade.
void AppNotificationOverlay::hideToast(int id) {
    if (auto it = hideTimers_.find(id); it != hideTimers_.end()) {
        it->cancel();
        hideTimers_.erase(it);
    }
    setToastVisibility(id, false);
    // insert replaces the stored handle, so an earlier removal timer is cancelled while it can
    // still be reached.
    if (auto it = removalTimers_.find(id); it != removalTimers_.end()) it->cancel();
    removalTimers_.insert(id, scheduler_->singleShot(kFadeOut, [this, id] { removeToast(id); }));
}

void AppNotificationOverlay::removeToast(int id) {
    // Clears both maps, so no timer for this id outlives its toast.
    for (QMap<int, TimerHandle>* timers : {&hideTimers_, &removalTimers_}) {
        if (auto it = timers->find(id); it != timers->end()) {
            it->cancel();
            timers->erase(it);
        }
    }
    QList<NotificationToastData> next = toasts_;
    next.removeIf([id](const NotificationToastData& toast) { return toast.id == id; });
    publish(std::move(next));
    removeOverlayIfIdle();
}

void AppNotificationOverlay::removeOverlayIfIdle() {
    if (!toasts_.isEmpty()) return;
    if (entry_) {
        // If the stack still has the portal as its toast layer, the layer is cleared through the
        // stack; otherwise the portal is deleted here.
        if (auto* overlay = qobject_cast<LayerStack*>(entry_->parentWidget()); overlay && overlay->layer(AppLayer::toasts) == entry_)
            overlay->setLayer(AppLayer::toasts, nullptr);
        else
            delete entry_.data();
    }
    entry_ = nullptr;
}

// The list is stored first, then the cards follow, and the signal comes last, so listeners find
// toasts() and the portal already up to date.
void AppNotificationOverlay::publish(QList<NotificationToastData> toasts) {
    toasts_ = std::move(toasts);
    if (entry_) entry_->setToasts(toasts_);
    emit toastsChanged();
}

void showNotification(const QString& message, const QWidget* context) {
    AppNotificationOverlay::instance().show(message, context);
}

}  // namespace quorvalen

/*
 * Covers the window with an update screen while the gate requires an update, and shows a small
 * notice when it only recommends one. Each change of the gate runs rebuild, which copies the
 * gate's state into the two children, shows at most one of them and sets geometry, mask and focus
 * to match. During a lock the sibling widgets are disabled and listed in held_, so that just those
 * are enabled again on release.
 */
#include "widgets/app_update_barrier.h"

#include <QEvent>
#include <QPushButton>

#include "services/app_update_gate.h"
#include "services/app_updater.h"
#include "widgets/recommendation_notice.h"
#include "widgets/update_button.h"
#include "widgets/update_required_screen.h"

namespace quorvalen {

AppUpdateBarrier::AppUpdateBarrier(AppUpdateGate& gate, std::unique_ptr<AppUpdater> updater, QWidget* parent)
    : QWidget(parent),
      gate_(gate),
      updater_(std::move(updater)),
      screen_(new UpdateRequiredScreen(*updater_, this)),
      notice_(new RecommendationNotice(*updater_, [this] { gate_.dismissRecommendation(); }, this)) {
    setObjectName("update_barrier");
    connect(&gate_, &AppUpdateGate::changed, this, &AppUpdateBarrier::rebuild);
    rebuild();
}

AppUpdateBarrier::~AppUpdateBarrier() {
    // The gate must not call rebuild during teardown, and siblings still held would stay disabled
    // once the barrier is gone.
    disconnect(&gate_, nullptr, this, nullptr);
    holdLayersBeneath(false);
}

void AppUpdateBarrier::rebuild() {
    const std::optional<RequiredUpdate>& lock = gate_.requiredUpdate();
    const std::optional<RecommendedUpdate>& recommendation = gate_.recommendation();
    const bool wasLocked = locked_;
    locked_ = lock.has_value();
    if (lock) screen_->setLock(*lock);
    if (recommendation) notice_->setRecommendation(*recommendation);
    screen_->setVisible(locked_);
    notice_->setVisible(!locked_ && recommendation.has_value());
    holdLayersBeneath(locked_);
    if (locked_) {
        // A mask left over from the notice would clip the screen to that small area.
        clearMask();
        screen_->setGeometry(rect());
    } else {
        placeNotice();
    }
    setVisible(locked_ || recommendation.has_value());
    if (isVisible()) raise();
    // Only the start of a lock takes the focus; later changes of the gate leave it where it is.
    if (locked_ && !wasLocked) screen_->takeFocus();
}

void AppUpdateBarrier::placeNotice() {
    // Asks whether the notice would show if the barrier did, since rebuild calls this before
    // making the barrier visible.
    if (!notice_->isVisibleTo(this)) return;
    const int width = std::min(RecommendationNotice::kMaxWidth, std::max(0, this->width() - 2 * kNoticeMargin));
    // heightForWidth is -1 for a widget without such a rule; the size hint then decides.
    const int height = notice_->heightForWidth(width) > 0 ? notice_->heightForWidth(width) : notice_->sizeHint().height();
    const QRect area((this->width() - width) / 2, this->height() - kNoticeMargin - height, width, height);
    notice_->setGeometry(area);
    // Input reaches the layers beneath everywhere but on the notice.
    setMask(QRegion(area));
}

// Under a lock the layers beneath stay visible but take no focus and no input.
void AppUpdateBarrier::holdLayersBeneath(bool hold) {
    if (!hold) {
        for (const QPointer<QWidget>& widget : held_)
            if (widget) widget->setEnabled(true);
        held_.clear();
        return;
    }
    QWidget* stack = parentWidget();
    if (!stack) return;
    for (QObject* child : stack->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Skipping disabled widgets keeps those disabled for other reasons from being enabled on
        // release. It also makes repeated calls harmless: held ones are not listed twice, and
        // siblings added since are caught.
        if (!widget || widget == this || !widget->isEnabled()) continue;
        widget->setEnabled(false);
        held_ << widget;
    }
}

void AppUpdateBarrier::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (locked_) screen_->setGeometry(rect());
    else placeNotice();
}

void AppUpdateBarrier::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) {
        // The held widgets belong to the former parent, so they are released before rebuild holds
        // the new siblings.
        holdLayersBeneath(false);
        rebuild();
    }
}

// Keyboard focus stays on the barrier while it locks.
bool AppUpdateBarrier::focusNextPrevChild(bool next) {
    // Under a lock, Tab returns to the screen instead of moving on to a widget outside.
    if (!locked_) return QWidget::focusNextPrevChild(next);
    screen_->takeFocus();
    return true;
}

}  // namespace quorvalen

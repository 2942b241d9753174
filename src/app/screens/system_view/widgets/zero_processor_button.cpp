/*
 * Draws a square button that zeroes the processor after a hold and a confirmation, or shows a
 * locked tile in its place. Everything visible comes from rebuild(), which reads the lock flag and
 * the controller's state and runs again on each controller change, lock change, or language,
 * palette or parent change. A confirmed hold calls zero(), which starts a detached coroutine: it
 * first asks whether a session is open, then hands the same check to the controller along with the
 * request. The coroutine may outlive the button, so it works on its own copies and a guarded
 * pointer.
 */
#include "screens/system_view/widgets/zero_processor_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>

#include "core/async/detach.h"
#include "core/motion/motion_settings.h"
#include "screens/device_control/input_equalizer/input_equalizer_texts.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/system_view/widgets/framed_target.h"
#include "screens/system_view/widgets/held_target.h"
#include "services/haptic_feedback.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "widgets/line_icon.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace texts = input_equalizer_texts;

namespace {
constexpr int kZeroSide = 56;
constexpr int kFace = 28;

// A bold zero in the text colour; with withLock a small lock overlaps its top-right corner by 6.
class ZeroGlyph : public QWidget {
public:
    ZeroGlyph(bool withLock, QWidget* parent = nullptr) : QWidget(parent), withLock_(withLock) {
        // With the lock the widget is 28 + 8 = 36 px square, leaving room above and to the right
        // of the face for the lock to stick out.
        setFixedSize(kFace + (withLock ? 8 : 0), kFace + (withLock ? 8 : 0));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!findThemeData(this)) return;
        const QuorvalenTheme& theme = QuorvalenTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The face sits at the bottom left. With the lock it spans y 8 to 36, and the 14 px lock
        // spans x 22 to 36 and y 0 to 14, so they share a 6 px corner.
        const QRectF face(0, height() - kFace, kFace, kFace);
        painter.setPen(QPen(theme.textPrimary, 2.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawEllipse(face.adjusted(7, 3, -7, -3));
        painter.drawLine(QPointF(face.center().x() + 4, face.top() + 7), QPointF(face.center().x() - 4, face.bottom() - 7));
        if (withLock_) {
            const QRectF lock(face.right() - 6, 0, 14, 14);
            paintLineIcon(painter, LineIconKind::lock, lock, theme.dim);
        }
    }

private:
    bool withLock_;
};

// Turns "is a session open" into "may send". An open session is also noted in seen, which is never
// reset, so the caller can tell afterwards that one of possibly several checks found one.
QCoro::Task<bool> clearOfSessions(ZeroProcessorButton::SessionCheck isSessionOpenNow, std::shared_ptr<bool> seen) {
    auto asking = isSessionOpenNow();
    const bool open = co_await std::move(asking);
    if (open) *seen = true;
    co_return !open;
}
}  // namespace

ZeroProcessorButton::ZeroProcessorButton(std::shared_ptr<DeviceControlController> controller, Scheduler& scheduler,
                                         bool locked, SessionCheck isSessionOpenNow,
                                         std::function<void()> onSessionFound, QWidget* parent)
    : QWidget(parent),
      controller_(std::move(controller)),
      isSessionOpenNow_(std::move(isSessionOpenNow)),
      onSessionFound_(std::move(onSessionFound)),
      locked_(locked) {
    lockedSign_ = new ZeroGlyph(true);
    lockedSign_->setObjectName("processor_zero_locked");
    lockedTile_ = new FramedTarget(scheduler, texts::zeroLocked(this), {}, {}, lockedSign_, kZeroSide, false, this);

    auto* face = new QWidget;
    face->setFixedSize(kFace, kFace);
    // Presses pass through the face and its signs to the widget beneath, so they cannot swallow
    // the hold.
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* faceLayout = new QHBoxLayout(face);
    faceLayout->setContentsMargins(0, 0, 0, 0);
    auto* ring = new ProgressRing(scheduler, 22);
    zeroingRing_ = ring;
    zeroingStill_ = new LineIcon(LineIconKind::sync, 22);
    warning_ = new LineIcon(LineIconKind::warning, 24);
    warning_->setObjectName("processor_zero_not_confirmed");
    zeroSign_ = new ZeroGlyph(false);
    zeroSign_->setObjectName("processor_zero_sign");
    // All four signs share one layout; rebuild() keeps exactly one of them unhidden, so that one
    // is centred.
    for (QWidget* sign : {zeroingRing_, static_cast<QWidget*>(zeroingStill_), static_cast<QWidget*>(warning_), zeroSign_})
        faceLayout->addWidget(sign, 0, Qt::AlignCenter);
    held_ = new HeldTarget(scheduler, texts::zeroProcessorHold(this), texts::zeroProcessorQuestion(this),
                           texts::zeroProcessorConfirm(this), [this] { zero(); }, face, HeldTarget::kHoldFor, this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lockedTile_);
    layout->addWidget(held_);
    setFixedSize(kZeroSide, kZeroSide);
    watch_ = connect(controller_.get(), &DeviceControlController::changed, this, &ZeroProcessorButton::rebuild);
    rebuild();
}

// Disconnects before the members and child widgets go, so no change can reach rebuild() on a
// half-destroyed button.
ZeroProcessorButton::~ZeroProcessorButton() { QObject::disconnect(watch_); }

void ZeroProcessorButton::setLocked(bool locked) {
    if (locked == locked_) return;
    locked_ = locked;
    rebuild();
}

void ZeroProcessorButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ParentChange)
        rebuild();
}

// Safe to repeat at any time, as it derives everything from current state. The animation setting
// is read here only, so a change to it shows at the next rebuild.
void ZeroProcessorButton::rebuild() {
    lockedTile_->setVisible(locked_);
    held_->setVisible(!locked_);
    lockedTile_->setTooltipText(texts::zeroLocked(this));
    held_->setTexts(texts::zeroProcessorHold(this), texts::zeroProcessorQuestion(this),
                    texts::zeroProcessorConfirm(this));
    const bool zeroing = controller_->isZeroingProcessor();
    const bool moving = MotionSettings::animationsEnabled();
    zeroingRing_->setVisible(zeroing && moving);
    zeroingStill_->setVisible(zeroing && !moving);
    // A running zeroing hides the warning left by an incomplete earlier one.
    warning_->setVisible(!zeroing && controller_->lastZeroingIncomplete());
    zeroSign_->setVisible(!zeroing && !controller_->lastZeroingIncomplete());
    // Only the indicator that fits the motion setting carries the name, so a lookup by name finds
    // a single widget.
    zeroingRing_->setObjectName(moving ? "processor_zeroing" : "");
    zeroingStill_->setObjectName(moving ? "" : "processor_zeroing");
    // While zeroing runs the tile stays unfaded, even if canZeroProcessor() is false.
    held_->tile()->setFaded(!(controller_->canZeroProcessor() || zeroing));
    if (findThemeData(this)) {
        const QuorvalenTheme& theme = QuorvalenTheme::of(this);
        static_cast<ProgressRing*>(zeroingRing_)->setColor(theme.processorAccent);
        zeroingStill_->setColor(theme.processorAccent);
        warning_->setColor(theme.warning);
    }
    // The glyphs store no colours; they read the theme when painting, so a repaint is enough.
    zeroSign_->update();
    lockedSign_->update();
}

void ZeroProcessorButton::zero() {
    // Checked again here because the lock or the controller's state may have changed between the
    // start of the hold and the confirmation.
    if (locked_ || !controller_->canZeroProcessor()) return;
    // The lambda captures nothing and takes all it needs as parameters, which are kept in the
    // coroutine's frame. Captures would die with the temporary lambda at the first suspension. The
    // shared pointer keeps the controller alive until the end.
    detach(
        [](QPointer<ZeroProcessorButton> self, std::shared_ptr<DeviceControlController> controller,
           SessionCheck isSessionOpenNow, std::function<void()> onSessionFound) -> QCoro::Task<void> {
            auto seen = std::make_shared<bool>(false);
            DeviceControlController::MaySend check = [isSessionOpenNow, seen] {
                return clearOfSessions(isSessionOpenNow, seen);
            };
            auto first = check();
            const bool clear = co_await std::move(first);
            // Stays empty when the first check finds a session; nothing is then requested, and the
            // haptic below is the heavy one.
            std::optional<ProcessorZeroing> result;
            if (clear) {
                auto zeroing = controller->zeroProcessor(check);
                result = co_await std::move(zeroing);
            }
            // The callback is skipped once the button is gone, but the haptic still reports the
            // outcome.
            if (*seen && self && onSessionFound) onSessionFound();
            HapticFeedback::impact(result && result->isDone() ? HapticImpact::light : HapticImpact::heavy);
        }(QPointer<ZeroProcessorButton>(this), controller_, isSessionOpenNow_, onSessionFound_),
        "processor_zero");
}

}  // namespace quorvalen

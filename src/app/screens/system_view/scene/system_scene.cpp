/*
 * Widget that shows the speaker system in 3D and turns mouse input into turning or pointing. The
 * model feeds a SceneMotion, whose frames go into frame_; a listener there asks for a repaint, and
 * the painter draws from that same holder. showMotion publishes a frame and starts or stops the
 * ticker, so code that changes the motion calls it afterwards. Until surroundingsChanged has run,
 * animationsOff_ is unset and the scene counts as not animated.
 */
#include "screens/system_view/scene/system_scene.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "core/motion/motion_settings.h"
#include "l10n/app_localizations.h"
#include "screens/system_view/system_view_colors.h"

namespace quorvalen {

// The order of the steps counts: the motion needs the stack, the frame holder needs the motion's
// first frame, and the painter needs the holder.
SystemScene::SystemScene(Scheduler& scheduler, SystemViewModel model, std::optional<QString> pointedWayId,
                         PointAction onPoint, DelayFormat formatDelay, bool ambient, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), model_(std::move(model)), pointedWayId_(std::move(pointedWayId)),
      onPoint_(std::move(onPoint)), formatDelay_(std::move(formatDelay)), ambient_(ambient) {
    setObjectName(QStringLiteral("system_scene_canvas"));
    applyTexts();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    stack_ = std::make_shared<const SpeakerStack>(SpeakerStack::of(model_.vias));
    motion_ = std::make_unique<SceneMotion>(model_, pointedWayId_, *stack_);
    frame_ = std::make_unique<SceneFrameHolder>(motion_->frame(false));
    frame_->addListener([this] { update(); });
    refreshPainter();
}

// The ticker stops first, so no tick can write to the frame holder once it is disposed.
SystemScene::~SystemScene() {
    ticker_.cancel();
    frame_->dispose();
}

void SystemScene::applyTexts() {
    setAccessibleName(pickFor(this, "The system in 3D. Each way's numbers are on its card.",
                              "El sistema en 3D. Los números de cada vía están en las tarjetas.",
                              "O sistema em 3D. Os números de cada via estão nos cartões."));
}

// An unset animationsOff_ does not equal false, so ambient motion waits until the setting is
// known.
bool SystemScene::isAmbient() const { return ambient_ && animationsOff_ == false; }

QList<SceneTag> SystemScene::tags() const {
    QList<SceneTag> tags;
    for (const SystemVia& via : model_.vias) {
        SceneTag tag;
        if (via.delayMs && *via.delayMs > 0.0) tag.delayText = formatDelay_(*via.delayMs);
        tag.inverted = via.polarityInverted.value_or(false);
        tag.muted = via.allMuted;
        tags.append(tag);
    }
    return tags;
}

// Compares what decides the boxes, in order: id, transducer class and count. Changes to delay,
// polarity or muting leave the boxes the same, so the running motion can go on.
bool SystemScene::hasSameBoxes(const SystemViewModel& a, const SystemViewModel& b) {
    if (a.vias.size() != b.vias.size()) return false;
    for (qsizetype i = 0; i < a.vias.size(); ++i) {
        const SystemVia& x = a.vias[i];
        const SystemVia& y = b.vias[i];
        const auto classId = [](const SystemVia& v) { return v.transducerClass ? std::optional(v.transducerClass->id) : std::nullopt; };
        if (x.id != y.id || classId(x) != classId(y) || x.transducerCount != y.transducerCount) return false;
    }
    return true;
}

// Uses the frame now in the holder, so a click is tested against the boxes as they currently
// stand, even in mid-turn.
SceneGeometry SystemScene::geometryIn(const QSizeF& size) const {
    return SceneGeometry(SceneCamera::fitting(*stack_, size.width(), size.height()), frame_->value(), *stack_);
}

void SystemScene::refreshPainter() {
    QList<QColor> colours;
    for (const SystemVia& via : model_.vias) colours.append(viaColorOf(via.role));
    auto next = std::make_unique<SystemScenePainter>(stack_, std::move(colours), tags(), font(), frame_.get(),
                                                     &QuorvalenTheme::of(this));
    // The new painter is compared with the old one before it takes its place. It is kept even when
    // no repaint is needed.
    const bool repaint = !painter_ || next->shouldRepaint(*painter_);
    painter_ = std::move(next);
    if (repaint) update();
}

void SystemScene::setConfiguration(SystemViewModel model, std::optional<QString> pointedWayId) {
    // The comparison needs the old model, so model_ is replaced only after this. The same boxes
    // move on to their new targets, or jump there when animations are off or undecided; different
    // boxes get a new stack and motion.
    if (hasSameBoxes(model_, model)) {
        motion_->retarget(model, pointedWayId);
        if (animationsOff_ != false) motion_->settle();
    } else {
        stack_ = std::make_shared<const SpeakerStack>(SpeakerStack::of(model.vias));
        motion_ = std::make_unique<SceneMotion>(model, pointedWayId, *stack_);
    }
    model_ = std::move(model);
    pointedWayId_ = std::move(pointedWayId);
    refreshPainter();
    showMotion();
}

void SystemScene::surroundingsChanged() {
    const bool off = !MotionSettings::animationsEnabled();
    // The first call decides between the entrance and the settled state. Later calls act only when
    // the setting has changed, and the entrance is not staged again.
    if (!animationsOff_) {
        animationsOff_ = off;
        if (off) motion_->settle();
        else motion_->stageEntrance();
        showMotion();
        return;
    }
    if (*animationsOff_ == off) return;
    animationsOff_ = off;
    if (off) motion_->settle();
    showMotion();
}

void SystemScene::showMotion() {
    frame_->setValue(motion_->frame(isAmbient()));
    const bool shouldRun = isAmbient() || motion_->isMoving();
    if (shouldRun && !ticker_.active()) {
        // Ticks measure time from the ticker's start, so both marks go back to zero with each new
        // start. Old values would make the first step negative.
        lastTickAt_ = 0;
        lastFrameAt_ = 0;
        tickerStartedAt_ = scheduler_.now();
        ticker_ = scheduler_.repeating(kTick, [this] {
            onTick(std::chrono::duration_cast<std::chrono::microseconds>(scheduler_.now() - tickerStartedAt_).count());
        });
    } else if (!shouldRun && ticker_.active()) {
        ticker_.cancel();
    }
}

void SystemScene::onTick(qint64 elapsedMicros) {
    const double dt = (elapsedMicros - lastTickAt_) / 1'000'000.0;
    lastTickAt_ = elapsedMicros;
    // Remembered before advancing, so that the tick in which the motion comes to rest still
    // publishes its final frame. The ticker stops one tick later if nothing ambient is left.
    const bool wasMoving = motion_->isMoving();
    motion_->advance(dt);
    if (!wasMoving && !motion_->isMoving()) {
        if (!isAmbient()) {
            ticker_.cancel();
            return;
        }
        // With only ambient motion left, time advances on each tick but frames are published no
        // more often than kAmbientFrameMicros allows.
        if (elapsedMicros - lastFrameAt_ < kAmbientFrameMicros) return;
    }
    lastFrameAt_ = elapsedMicros;
    frame_->setValue(motion_->frame(isAmbient()));
}

void SystemScene::turnBy(double pixels) {
    if (animationsOff_ != false) return;
    motion_->turnBy(kTurnPerPixel * pixels);
    showMotion();
}

void SystemScene::letGo() {
    motion_->releaseTurn();
    showMotion();
}

void SystemScene::pointAt(const QPointF& point, const QSizeF& size) {
    std::optional<QString> way = geometryIn(size).viaAt(point);
    // Pointing at the way already pointed at clears the choice, as does a click beside the boxes.
    // The result goes only to the callback; pointedWayId_ changes when a new configuration
    // arrives.
    if (way && way == pointedWayId_) way.reset();
    if (onPoint_) onPoint_(way);
}

void SystemScene::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter_->paint(painter, QSizeF(size()));
}

void SystemScene::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressAt_ = event->position();
    dragX_ = event->position().x();
    dragging_ = false;
    event->accept();
}

void SystemScene::mouseMoveEvent(QMouseEvent* event) {
    if (!pressAt_) return;
    const QPointF at = event->position();
    if (!dragging_) {
        const QPointF moved = at - *pressAt_;
        // A drag begins once the pointer has moved far enough sideways, and at least as far as up
        // or down. With a start distance of 10, a move of (12, 5) begins one and (12, 20) does
        // not. dragX_ still holds the press position, so the first turn covers all 12.
        if (std::abs(moved.x()) < QApplication::startDragDistance() || std::abs(moved.x()) < std::abs(moved.y())) return;
        dragging_ = true;
    }
    turnBy(at.x() - dragX_);
    dragX_ = at.x();
    event->accept();
}

void SystemScene::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressAt_) return;
    pressAt_.reset();
    // A press that never became a drag counts as a click.
    if (dragging_) {
        dragging_ = false;
        letGo();
    } else {
        pointAt(event->position(), QSizeF(size()));
    }
    event->accept();
}

void SystemScene::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first showing takes this path, as the setting is known afterwards.
    if (!animationsOff_) surroundingsChanged();
}

void SystemScene::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) applyTexts();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange)
        refreshPainter();
}

}  // namespace quorvalen

/*
 * Runs a stage of cards that turn around a fractional position, with a dock, a top bar and a
 * sign-in veil. Pointer, wheel, key and timer input changes the position, the lean or a flag;
 * rebuild then hands the derived state to the cards, doors, nodes, dock and room, while relayout
 * computes the rectangles they depend on. Both raise sceneGeneration_, which tells painting
 * whether its kept picture still holds. One paintEvent draws the frame: pictures are prepared in
 * ordered stages, then room, carousel, veil and dock are laid over each other. quiet() is the
 * shared switch that ends the stage's own motion.
 */
#include "screens/initial/stage/home_stage.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMatrix4x4>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QPointingDevice>
#include <QRadialGradient>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/motion/motion_settings.h"
#include "screens/initial/home_door.h"
#include "screens/initial/stage/stage_curves.h"
#include "screens/initial/stage/stage_paint.h"
#include "screens/initial/stage/stage_dock.h"
#include "screens/initial/stage/stage_preview.h"
#include "screens/initial/stage/stage_room.h"
#include "theme/quorvalen_theme.h"
#include "widgets/banded_paint.h"
#include "widgets/frame_animation.h"
#include "widgets/image_blur.h"
#include "widgets/painted_layer.h"
#include "widgets/pool_thread_painting.h"
#include "widgets/projected_image.h"

namespace quorvalen {

namespace {

// The tick of the spin and lean timers. The spin works from elapsed time, but the lean moves a
// fixed share per tick, so another value here would change the lean's speed.
constexpr Millis kFrame{16};
// Over the room, rows without a card cost about this much of a row with one.
constexpr qreal kLightRow = 0.1;
// A dock whose ink begins below this part of the stage's height is painted in the last band, where it costs
// about as much as this many rows with a card.
constexpr qreal kDockBandFrom = 0.6;
constexpr qreal kDockWork = 50;

// What a child asks for, never less than its minimum.
QSize wantedSize(const QWidget* widget) { return widget->sizeHint().expandedTo(widget->minimumSize()); }
// Horizontal pixels a press must exceed to become a drag: 6 is still a tap, 7 is a drag. Vertical
// travel is not measured.
constexpr double kDragSlop = 6;

// The sign-in veil: the page colour, lighter at the edges, under the logo and the sign-in door.
class StageVeil : public QWidget {
public:
    explicit StageVeil(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("initial_stage_veil")); }

    // Made once per size and colour: a full-size gradient costs more than drawing a picture.
    void prepare() {
        const QColor page = QuorvalenTheme::of(this).stageBackground;
        // paintInto calls this again after prepareStages has done so; with an unchanged size and
        // colour that costs just this comparison.
        if (picture_.size() != size() || pictureColor_ != page) {
            picture_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
            picture_.fill(Qt::transparent);
            QPainter still(&picture_);
            still.fillRect(rect(), faded(page, 0.3));
            // The radius is half the diagonal, so the gradient runs out in the corners, where the
            // flat fill below it is what remains.
            QRadialGradient gradient(QRectF(rect()).center(), std::hypot(width(), height()) / 2);
            gradient.setColorAt(0, faded(page, 0.6));
            gradient.setColorAt(1, faded(page, 0));
            still.fillRect(rect(), gradient);
            pictureColor_ = page;
        }
    }

    void paintInto(QPainter& painter) {
        prepare();
        painter.save();
        painter.translate(pos());
        drawImageInBands(painter, QPoint(0, 0), picture_, picture_.rect());
        painter.restore();
    }

protected:
    // The stage paints the veil with the rest of its frame.
    void paintEvent(QPaintEvent*) override {}

private:
    QImage picture_;
    QColor pictureColor_;
};

// The node of one card for focus, keys and assistive technology; the carousel takes its pointer.
class CardNode : public QWidget {
public:
    // Lives inside the carousel, so parentWidget() below is the carousel and the keys not handled
    // here reach its keyPressEvent.
    CardNode(HomeStage& stage, int index, QWidget* parent) : QWidget(parent), stage_(stage), index_(index) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setIndex(int index) { index_ = index; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            // The stage decides what this means: the front card opens its door, another card is
            // turned to the front.
            stage_.activate(index_);
            return;
        }
        // The arrows turn the stage from any card.
        if (parentWidget()) QApplication::sendEvent(parentWidget(), event);
    }
    void paintEvent(QPaintEvent*) override {}

private:
    HomeStage& stage_;
    int index_;
};

}  // namespace

// The carousel area: the floor glow and the cards, and every pointer, wheel and key of the stage.
class StageCarousel : public QWidget {
public:
    explicit StageCarousel(HomeStage& stage) : QWidget(&stage), stage_(stage) {
        setObjectName(QStringLiteral("initial_stage_carousel"));
        // Tracking delivers moves with no button held, which the hover branch of mouseMoveEvent
        // needs.
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(QStringLiteral("Home stage"));
    }

protected:
    // The widget covers the whole stage so that the cards' glows are not cut; its pointer area and
    // its coordinates are the carousel's. The stage paints the carousel with the rest of its frame.
    void paintEvent(QPaintEvent*) override {}
    // The stage's pointer methods take carousel coordinates and add the corner again where they
    // need stage coordinates for a card or its door.
    QPointF local(const QPointF& at) const { return at - stage_.carouselRect().topLeft(); }
    void mousePressEvent(QMouseEvent* event) override {
        // An ignored press travels on to the parent, so the part of the widget outside the
        // carousel area does not swallow it.
        if (!stage_.carouselRect().contains(event->position())) {
            event->ignore();
            return;
        }
        if (event->button() == Qt::LeftButton) stage_.pointerDown(local(event->position()));
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // A move with the button held is not tested against the carousel area, so a drag goes on
        // outside it. pointerMove drops the move if no press was taken.
        if (event->buttons() & Qt::LeftButton) stage_.pointerMove(local(event->position()));
        else if (fromMouse(event) && stage_.carouselRect().contains(event->position())) stage_.hover(local(event->position()));
        else if (fromMouse(event)) stage_.hoverLeft();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release is passed on wherever it happens; otherwise a drag ending outside the area
        // would leave the stage with its pointer down.
        if (event->button() == Qt::LeftButton) stage_.pointerUp(local(event->position()), false);
    }
    void leaveEvent(QEvent*) override { stage_.hoverLeft(); }
    void wheelEvent(QWheelEvent* event) override {
        if (!stage_.canInteract()) {
            event->ignore();
            return;
        }
        // Devices that report pixels are read in pixels, others by wheel angle. The larger axis
        // decides, the vertical one on a tie. The sign is turned, so a wheel delta of +120 arrives
        // as -120 and counts towards the previous card.
        const QPointF pixels = event->pixelDelta();
        const QPointF source = pixels.isNull() ? QPointF(event->angleDelta()) : pixels;
        const double dominant = std::abs(source.x()) > std::abs(source.y()) ? source.x() : source.y();
        stage_.wheel(-dominant);
        event->accept();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // A key the stage does not use goes to the base class, which lets it travel on to the
        // parent.
        if (!stage_.key(event->key())) QWidget::keyPressEvent(event);
    }

private:
    HomeStage& stage_;
};

HomeStage::HomeStage(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent),
      scheduler_(scheduler),
      intro_(new FrameAnimation(scheduler, Millis(int(kIntroMs)), this)),
      room_(new StageRoom(scheduler, stageEntryTint(StageEntryKind::alignment), true, this)),
      carousel_(new StageCarousel(*this)),
      veil_(new StageVeil(this)),
      topBar_(new QWidget(this)),
      dock_(new StageDock(scheduler, this)) {
    setObjectName(QStringLiteral("initial_stage"));
    // The paint event fills the whole stage with the opaque page colour: nothing under it needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    topBar_->setObjectName(QStringLiteral("initial_stage_top_bar"));
    dock_->setLayerParent(this);
    // Room and dock are drawn from this widget's paintEvent through paintInto, paintGlass and
    // paintLayer.
    room_->setPaintedByOwner(true);
    dock_->setPaintedByOwner(true);
    // A second way to the glass picture: paintDock hands the dock one read from the frame where it
    // can, while this callback renders the area anew.
    dock_->setBackdropSource([this] { return dockBackdrop(); });
    dock_->setOnPick([this](int index) { pick(index); });
    connect(intro_, &FrameAnimation::ticked, this, &HomeStage::rebuild);
    // The drift alone is as slow as the room: it moves on the room's frames, so both paint as one frame.
    connect(&room_->clock(), &StageRoomClock::changed, this, [this] {
        // The front card's drawing moves on the room's frames too.
        for (StagePreview* preview : previews_) preview->ownerFrame();
        // While the lean's ticker runs, ambientTick does the drifting and rebuilding, so doing it
        // here as well would repeat the work.
        if (!drifting_ || ambient_.active()) return;
        drift();
        rebuild();
    });
    veil_->hide();
    animationsOff_ = !MotionSettings::animationsEnabled();
}

HomeStage::~HomeStage() {
    // Both timers call back into this object and must be stopped before its members go.
    spin_.cancel();
    ambient_.cancel();
}

int HomeStage::front() const {
    // position_ is not kept within the count: drift, steps and drags let it run on in either
    // direction, and wrapping turns it into an index. Without entries a count of 1 keeps the wrap
    // defined, but the result must not be used as an index then.
    const int n = std::max(count(), 1);
    return int(wrap(n, stageRound(position_)));
}

bool HomeStage::quiet() const {
    // Until a lifecycle state has been reported, the app counts as being in front.
    const bool inFront = !lifecycle_ || *lifecycle_ == AppLifecycleState::resumed;
    return animationsOff_ || !onShow_ || !inFront;
}

// A quiet stage is seen with its intro finished, whatever the animation's own value is at that
// moment.
double HomeStage::introValue() const { return quiet() ? 1.0 : easeOut(intro_->value()); }

// Runs ahead of the cards' intro: at an intro value of 0.5 it is already 1 - 0.3^3 = 0.973, and it
// is complete from about 0.714 on.
double HomeStage::reveal() const { return 1 - std::pow(1 - std::clamp(1.4 * introValue(), 0.0, 1.0), 3); }

bool HomeStage::turning() const { return spin_.active(); }
bool HomeStage::introRunning() const { return intro_->isRunning(); }

QWidget* HomeStage::carousel() const { return carousel_; }
StageCard* HomeStage::card(int index) const { return cards_.at(size_t(index)); }
StagePreview* HomeStage::preview(int index) const { return previews_.at(size_t(index)); }
HomeDoor* HomeStage::door(int index) const { return doors_.at(size_t(index)); }
QWidget* HomeStage::cardNode(int index) const { return nodes_.at(size_t(index)); }

void HomeStage::setEntries(const std::vector<StageEntry>& entries) {
    // An empty list is ignored, so once entries have been set there is always a front entry.
    // rebuild and the painting of the carousel check for the time before that.
    if (entries.empty()) return;
    std::vector<StageEntryKind> oldKinds;
    for (const auto& e : entries_) oldKinds.push_back(e.kind);
    std::vector<StageEntryKind> newKinds;
    for (const auto& e : entries) newKinds.push_back(e.kind);
    // Compared by kind and order alone: a new title, fact or tag leaves the turn, a running spin
    // and a drag as they are.
    if (!entries_.empty() && oldKinds != newKinds) {
        // Read before entries_ is replaced, because front() names an index into the old list. The
        // card in front stays in front at its new place; if its kind is gone, the first card takes
        // over.
        const StageEntryKind kept = entries_[size_t(front())].kind;
        const auto it = std::find(newKinds.begin(), newKinds.end(), kept);
        position_ = it == newKinds.end() ? 0 : double(it - newKinds.begin());
        stopSpin();
        // The target has to follow the new position, or a later settling would refer to a place in
        // the old order.
        turnTarget_ = position_;
        pointerDown_ = false;
        dragging_ = false;
    }
    const bool countChanged = entries.size() != entries_.size();
    entries_ = entries;
    // Needs the new entries_ in place, and has to run before rebuild, which indexes cards,
    // previews, doors and nodes by entry.
    if (countChanged) rebuildCards();
    syncMotion();
    rebuild();
}

void HomeStage::setRoutes(const QHash<StageEntryKind, QString>& routes) {
    // Kept as well as handed out, because rebuildCards gives each new door its route from here.
    routes_ = routes;
    for (size_t i = 0; i < doors_.size(); ++i) doors_[i]->setRouteName(routes_.value(entries_[i].kind));
}

void HomeStage::setLogo(QWidget* logo) {
    logo_ = logo;
    relayout();
}

void HomeStage::setActions(const std::vector<QWidget*>& actions) {
    actions_.clear();
    for (QWidget* action : actions) {
        action->setParent(topBar_);
        action->show();
        actions_.emplace_back(action);
    }
    relayout();
}

void HomeStage::setSignInDoor(QWidget* door) {
    signInDoor_ = door;
    // As a child of the veil the door appears and disappears with it. Changing a widget's parent
    // hides it, so relayout shows it again.
    if (door) door->setParent(veil_);
    relayout();
}

void HomeStage::setPill(QWidget* pill) {
    pill_ = pill;
    // The change of parent hides the pill; relayout makes it visible again when signed in.
    if (pill) pill->setParent(topBar_);
    relayout();
}

void HomeStage::setSignedIn(bool signedIn) {
    if (signedIn_ == signedIn) return;
    const bool justSignedIn = signedIn && !signedIn_;
    signedIn_ = signedIn;
    // Reads the new signedIn_, so the drift is off before the turn below is started.
    syncMotion();
    // The signed-out drift can leave the position between two cards, so signing in turns the stage
    // to the nearest one.
    if (justSignedIn) settleNearest();
    relayout();
    rebuild();
}

void HomeStage::setReady(bool ready) {
    if (ready_ == ready) return;
    ready_ = ready;
    rebuild();
}

void HomeStage::setKivoPlaying(bool playing) {
    kivoPlaying_ = playing;
    for (auto* preview : previews_) preview->setKivoPlaying(playing);
}

void HomeStage::setOnShow(bool onShow) {
    if (onShow_ == onShow) return;
    onShow_ = onShow;
    syncMotion();
    rebuild();
    // Has to follow syncMotion and rebuild: the picture taken when leaving must show the finished
    // intro and the ended spin, not a moment in between.
    coverWhileAway();
}

void HomeStage::coverWhileAway() {
    // Away from show (a page above, or one sliding over it) the stage is only ever seen still: its last
    // picture stands for the room, the cards and the dock, which then paint nothing.
    if (!onShow_ && isVisible() && awayFrame_.isNull()) {
        // awayFrame_ is still null during the grab, so paintEvent draws the real stage into it.
        // The children are hidden after that, or they would be missing from the picture.
        awayFrame_ = grab();
        hiddenWhileAway_.clear();
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible()) {
                // Just the children visible now are noted, so that one hidden for another reason,
                // such as the veil while signed in, is not shown on return.
                hiddenWhileAway_.push_back(child);
                child->hide();
            }
        update();
    } else if (onShow_ && !awayFrame_.isNull()) {
        awayFrame_ = QPixmap();
        // The guarded pointers skip children deleted in the meantime, as rebuildCards does when
        // the number of entries changes.
        for (const QPointer<QWidget>& child : hiddenWhileAway_)
            if (child) child->show();
        hiddenWhileAway_.clear();
        update();
    }
}

void HomeStage::setSafePadding(const QMargins& padding) {
    safe_ = padding;
    relayout();
}

void HomeStage::setVideoPlayers(std::shared_ptr<platform::VideoPlayerFactory> players) {
    // The cards' callback reads this member when it runs, so a factory set after the cards were
    // built still serves their later requests.
    videoPlayers_ = std::move(players);
}

void HomeStage::setTextScale(double scale) {
    textScale_ = scale;
    rebuild();
}

void HomeStage::refreshMotion() {
    animationsOff_ = !MotionSettings::animationsEnabled();
    syncMotion();
    rebuild();
}

void HomeStage::setLifecycleState(AppLifecycleState state) {
    lifecycle_ = state;
    syncMotion();
    rebuild();
}

void HomeStage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The intro belongs to the first show; a later one finds it done and just brings motion and
    // layout up to date.
    if (!introStarted_) {
        introStarted_ = true;
        animationsOff_ = !MotionSettings::animationsEnabled();
        // On a quiet stage the value is set to the end at once, with no ticks.
        if (!quiet()) intro_->animateTo(1);
        else intro_->setValue(1);
    }
    syncMotion();
    relayout();
}

void HomeStage::syncMotion() {
    // Going quiet carries each motion to its end instead of freezing it: the intro to 1, a spin to
    // its target, the lean to the middle. Without this a card could stay halfway through a turn.
    if (quiet()) {
        if (intro_->isRunning() || intro_->value() < 1) intro_->setValue(1);
        if (spin_.active()) {
            spin_.cancel();
            position_ = turnTarget_;
        }
        lean_ = leanTarget_ = QPointF();
    }
    syncAmbient();
}

void HomeStage::syncAmbient() {
    const QPointF gap = lean_ - leanTarget_;
    // The same limit as in ambientTick, which snaps the lean to its target below it; the ticker
    // therefore stops after the snap.
    const bool leaning = std::hypot(gap.x(), gap.y()) > 0.002;
    // The lean moves a tenth of the way per 16 ms tick, so it keeps a ticker of its own.
    const bool wanted = !quiet() && leaning;
    const bool drifting = !quiet() && !signedIn_;
    // When a ticker or the drift begins, the clock starts from now, so the time the stage stood
    // still is not counted as drift.
    if ((wanted && !ambient_.active()) || (drifting && !drifting_)) lastDriftAt_ = scheduler_.now();
    drifting_ = drifting;
    if (wanted && !ambient_.active()) {
        // Started for the lean alone. The drift without a lean is moved by the room clock's
        // handler in the constructor.
        ambient_ = scheduler_.repeating(kFrame, [this] { ambientTick(); });
    } else if (!wanted && ambient_.active()) {
        ambient_.cancel();
    }
}

void HomeStage::drift() {
    const Millis now = scheduler_.now();
    const double dt = double((now - lastDriftAt_).count());
    // Renewed even when signed in, where nothing drifts, so that the next step measures just its
    // own interval.
    lastDriftAt_ = now;
    // A late tick counts for 64 ms at most: after a stall of 500 ms the stage moves on by 64 ms
    // worth of drift instead of jumping.
    if (!signedIn_) position_ += std::min(dt, 64.0) * kDriftPerMs;
}

void HomeStage::ambientTick() {
    drift();
    // Each tick closes a tenth of the gap: 1 becomes 0.9, then 0.81. A gap of 1 falls below 0.002
    // after 59 ticks, a little under a second at 16 ms each.
    lean_ += (leanTarget_ - lean_) * 0.1;
    const QPointF gap = lean_ - leanTarget_;
    // The approach alone would not reach the target exactly; the snap makes the gap zero, which
    // lets syncAmbient cancel this ticker.
    if (std::hypot(gap.x(), gap.y()) < 0.002) lean_ = leanTarget_;
    syncAmbient();
    rebuild();
}

// Leaves position_ wherever the spin has brought it; the callers set the target that fits.
void HomeStage::stopSpin() { spin_.cancel(); }

// Starts from the present position, so a turn that interrupts another goes on from where the cards
// are. The duration must be above 0, since advanceSpin divides by it.
void HomeStage::turnTo(double target, double durationMs) {
    stopSpin();
    turnTarget_ = target;
    // Without motion the target is reached in one step and no timer is started.
    if (quiet()) {
        position_ = target;
        rebuild();
        return;
    }
    turnFrom_ = position_;
    spinStart_ = scheduler_.now();
    spinDuration_ = durationMs;
    spin_ = scheduler_.repeating(kFrame, [this] { advanceSpin(); });
}

void HomeStage::advanceSpin() {
    // The progress comes from the clock and not from a count of ticks, so late or lost ticks do
    // not make the turn longer.
    const double v = std::min(1.0, double((scheduler_.now() - spinStart_).count()) / spinDuration_);
    position_ = turnFrom_ + (turnTarget_ - turnFrom_) * easeOutExpo(v);
    if (v >= 1) {
        // Sets the exact target, so rounding in the easing cannot leave the position beside a
        // whole card.
        position_ = turnTarget_;
        spin_.cancel();
    }
    rebuild();
}

// The helper's result is used as a position to turn to, not as a distance.
void HomeStage::settleNearest() { turnTo(shortestWayTo(count(), front(), position_)); }

void HomeStage::pick(int index) {
    // Answers both the dock and a tap on a side card, so the index is checked here.
    if (!canInteract() || index < 0 || index >= count()) return;
    turnTo(shortestWayTo(count(), index, position_));
}

// Counts from the front card's own position and not from position_, so a step taken in the middle
// of a turn still aims at a whole card. Whether input is allowed is checked by the callers, wheel
// and key.
void HomeStage::step(int delta) { turnTo(delta + shortestWayTo(count(), front(), position_), kStepMs); }

void HomeStage::wheel(double delta) {
    if (!canInteract()) return;
    // Small deltas add up across events until they reach the threshold, and opposite ones cancel
    // each other.
    wheelSum_ += delta;
    if (std::abs(wheelSum_) < kWheelThreshold) return;
    const Millis now = scheduler_.now();
    // Too soon after the last step the sum is kept, so the next wheel event after the pause can
    // step at once if the sum still reaches the threshold.
    if (lastWheelStep_ && double((now - *lastWheelStep_).count()) < kWheelSpacingMs) return;
    step(wheelSum_ > 0 ? 1 : -1);
    // The whole sum is dropped, not just the threshold's worth, so one large delta turns the stage
    // by one card.
    wheelSum_ = 0;
    lastWheelStep_ = now;
}

bool HomeStage::key(int key) {
    // The result tells the carousel whether the key was used; with false it is passed on.
    if (!canInteract()) return false;
    if (key == Qt::Key_Right) step(1);
    else if (key == Qt::Key_Left) step(-1);
    else return false;
    return true;
}

void HomeStage::activate(int index) {
    // A press that became a drag leaves dragging_ set until a zero-delay callback has run, which
    // keeps the release from also opening a card.
    if (dragging_ || !signedIn_ || !onShow_ || !ready_) return;
    if (index < 0 || index >= count()) return;
    if (index == front()) {
        // The door opens from where the card is seen now: the card's own corner (0, 0), taken
        // through its present transform and on to the screen. The size handed over is the card's
        // flat size, without perspective or scale.
        const QTransform t = cardTransform(index);
        const QPointF topLeft = mapToGlobal(t.map(QPointF(0, 0)));
        const StageCardSize size = cardSize();
        doors_[size_t(index)]->open(this, topLeft, QSizeF(size.width, size.height));
    } else {
        pick(index);
    }
}

void HomeStage::pointerDown(QPointF position) {
    // While one press is down a second one is ignored, so the values stored below belong to a
    // single gesture.
    if (!canInteract() || pointerDown_) return;
    carousel_->setFocus(Qt::MouseFocusReason);
    // A press catches a turning stage where it is. The target is set to that place, and a plain
    // tap is settled later in pointerUp.
    if (spin_.active()) {
        spin_.cancel();
        turnTarget_ = position_;
    }
    pointerDown_ = true;
    dragStartX_ = lastX_ = position.x();
    dragStartPosition_ = position_;
    lastMoveTime_ = scheduler_.now();
    velocity_ = 0;
    dragging_ = false;
    const QPointF stagePoint = position + carouselRect_.topLeft();
    // cardAt and the doors work in stage coordinates. The result is -1 where no card is hit, and
    // the later steps test for that before they index a door.
    pressedCard_ = cardAt(stagePoint);
    if (pressedCard_ >= 0) doors_[size_t(pressedCard_)]->pointerDown(stagePoint);
}

void HomeStage::pointerMove(QPointF position) {
    if (!pointerDown_) return;
    const double dx = position.x() - dragStartX_;
    // Once set it stays set for the gesture, even if the pointer comes back to its start.
    if (std::abs(dx) > kDragSlop) dragging_ = true;
    const Millis now = scheduler_.now();
    double dt = double((now - lastMoveTime_).count());
    // Two moves within the same millisecond would otherwise divide by zero.
    if (dt <= 1) dt = 1;
    // Each move is averaged with the value so far, in pixels per millisecond. A steady 1 pixel per
    // ms gives 0.5, then 0.75, then 0.875, so a single jerky move has limited weight.
    velocity_ = (velocity_ + (position.x() - lastX_) / dt) / 2;
    lastX_ = position.x();
    lastMoveTime_ = now;
    if (pressedCard_ >= 0) doors_[size_t(pressedCard_)]->pointerMove(position + carouselRect_.topLeft());
    if (dragging_) {
        // Dragging across 0.8 of the carousel's width turns by one card, and leftwards raises the
        // position. At a width of 1000, a move of -400 pixels gives +0.5. It is measured from the
        // start of the drag, so rounding does not add up.
        position_ = dragStartPosition_ - dx / (0.8 * carouselRect_.width());
        turnTarget_ = position_;
        rebuild();
    }
}

void HomeStage::pointerUp(QPointF position, bool cancelled) {
    if (!pointerDown_) return;
    pointerDown_ = false;
    // The door is told before pressedCard_ is cleared, or its press would not be ended.
    if (pressedCard_ >= 0) doors_[size_t(pressedCard_)]->pointerUp();
    pressedCard_ = -1;
    if (dragging_) {
        // Cleared after this frame, so the tap ending the drag finds it set.
        scheduler_.singleShot(Millis(0), [self = QPointer<HomeStage>(this)] {
            if (self) self->dragging_ = false;
        });
        turnTo(settleTargetOf(carouselRect_.width(), position_, dragStartPosition_, velocity_));
        return;
    }
    // Reached without a drag: the press may have stopped a spin between two cards, so the stage is
    // brought to rest even if the gesture was cancelled.
    if (position_ != shortestWayTo(count(), front(), position_)) settleNearest();
    if (cancelled) return;
    // The card is looked up at the point of release, with the cards as they stand now.
    const int index = cardAt(position + carouselRect_.topLeft());
    if (index >= 0) activate(index);
}

void HomeStage::hover(QPointF position) {
    if (quiet()) return;
    const double W = carouselRect_.width();
    const double H = carouselRect_.height();
    if (W <= 0 || H <= 0) return;
    // Maps the pointer to -1..1 on each axis, with 0 in the middle: x = 750 in a width of 1000
    // gives 0.5. Just the target is set here; the ticker moves the lean and rebuilds. The check
    // above keeps an empty carousel from dividing by zero.
    leanTarget_ = QPointF(std::clamp(2 * position.x() / W - 1, -1.0, 1.0), std::clamp(2 * position.y() / H - 1, -1.0, 1.0));
    syncAmbient();
}

void HomeStage::hoverLeft() {
    // The lean eases back to the middle through the ticker instead of jumping there.
    leanTarget_ = QPointF();
    syncAmbient();
}

StageCardSize HomeStage::cardSize() const { return StageCardSize::of(carouselRect_.size()); }

StageCardPose HomeStage::poseOfCard(int index) const {
    return poseOf(cardSize(), count(), index, introValue(), position_);
}

QRectF HomeStage::carouselRect() const { return carouselRect_; }

// Takes a card's own flat coordinates, from (0, 0) to its width and height, to stage coordinates.
// Painting, hit testing, the focus nodes and the opening door share it, so they agree on where a
// card is.
QTransform HomeStage::cardTransform(int index) const {
    const StageCardSize size = cardSize();
    const StageCardPose pose = poseOfCard(index);
    const double w = size.width;
    const double h = size.height;
    const double H = carouselRect_.height();
    const bool isFront = index == front();
    // A card without a door yet counts as unscaled, so the transform can be asked for before the
    // doors exist.
    const double doorScale = doors_.size() > size_t(index) ? doors_[size_t(index)]->scale() : 1.0;
    QMatrix4x4 perspective;
    // Makes the divisor 1 - z / 1400: a depth of -1400 doubles it and halves the card's size,
    // while a positive depth enlarges the card.
    perspective(3, 2) = float(-1.0 / 1400);
    QMatrix4x4 m;
    // The two moves around the perspective put its vanishing point over the card's middle, raised
    // by 4 percent of the carousel's height.
    m.translate(float(w / 2), float(h / 2 - 0.04 * H));
    m *= perspective;
    m.translate(float(-w / 2), float(-(h / 2 - 0.04 * H)));
    // These steps act on a point from the last to the first: the card's middle goes to the origin,
    // is scaled, tilted and turned there, and is then moved to its shift and depth. Turning before
    // centring would swing the card around its corner.
    m.translate(float(w / 2 + pose.shift), float(h / 2), float(pose.depth));
    m.rotate(float(pose.turn + (isFront ? 7 * lean_.x() : 0)), 0, 1, 0);
    m.rotate(float(isFront ? -5 * lean_.y() : 0), 1, 0, 0);
    m.scale(float(pose.scale * doorScale));
    m.translate(float(-w / 2), float(-h / 2));
    // A card is flat, so z is 0 for each of its points and the matrix's z row and column can be
    // left out. QTransform multiplies row vectors, hence the swapped indices.
    const QTransform plane(m(0, 0), m(1, 0), m(3, 0), m(0, 1), m(1, 1), m(3, 1), m(0, 3), m(1, 3), m(3, 3));
    const QPointF place(carouselRect_.left() + (carouselRect_.width() - w) / 2,
                        carouselRect_.top() + (carouselRect_.height() - h) / 2);
    return plane * QTransform::fromTranslate(place.x(), place.y());
}

int HomeStage::cardAt(QPointF stagePoint) const {
    if (!signedIn_ || !onShow_) return -1;
    const StageCardSize size = cardSize();
    int best = -1;
    int bestLayer = std::numeric_limits<int>::min();
    for (int i = 0; i < count(); ++i) {
        const StageCardPose pose = poseOfCard(i);
        // On equal layers the later index wins, which matches paintCards, where a stable sort
        // draws it on top.
        if (!pose.touchable || pose.layer < bestLayer) continue;
        bool invertible = false;
        // The point is taken back into the card's flat coordinates, so a plain rectangle test fits
        // the projected shape. A card seen edge-on has no inverse and cannot be hit.
        const QTransform inverse = cardTransform(i).inverted(&invertible);
        if (!invertible) continue;
        const QPointF local = inverse.map(stagePoint);
        if (QRectF(0, 0, size.width, size.height).contains(local)) {
            best = i;
            bestLayer = pose.layer;
        }
    }
    return best;
}

// Lets paintEvent choose a single thread. The movement of the room, the previews and the dock's
// mark does not count here, unlike in anythingTicks.
bool HomeStage::onlyAmbientMoves() const {
    const bool cards = std::any_of(cards_.begin(), cards_.end(), [](StageCard* c) { return c->animating(); });
    return !cards && !spin_.active() && !ambient_.active() && !intro_->isRunning() && !pointerDown_;
}

bool HomeStage::anythingTicks() const {
    bool previews = std::any_of(previews_.begin(), previews_.end(), [](StagePreview* p) { return p->ticking(); });
    bool cards = std::any_of(cards_.begin(), cards_.end(), [](StageCard* c) { return c->animating(); });
    return previews || cards || spin_.active() || ambient_.active() || intro_->isRunning() || room_->ticking() ||
           dock_->markPulsing();
}

void HomeStage::rebuildCards() {
    for (auto* node : nodes_) delete node;
    // Cards are deleted before the previews that were handed to them. The four vectors are then
    // filled in the same order, so one index names the same entry in each.
    for (auto* card : cards_) delete card;
    for (auto* preview : previews_) delete preview;
    for (auto* door : doors_) delete door;
    nodes_.clear();
    cards_.clear();
    previews_.clear();
    doors_.clear();
    for (size_t i = 0; i < entries_.size(); ++i) {
        auto* preview = new StagePreview(scheduler_, entries_[i].kind, this);
        preview->setPacedByOwner(true);
        preview->hide();
        preview->setKivoPlaying(kivoPlaying_);
        auto* card = new StageCard(
            scheduler_, preview,
            [this](const QString& asset) { return StageCard::buildLoopController(videoPlayers_.get(), asset); }, this);
        auto* door = new HomeDoor(scheduler_, routes_.value(entries_[i].kind), 28, this);
        auto* node = new CardNode(*this, int(i), carousel_);
        node->show();
        // The top card is drawn live over the kept picture, so its own changes leave that picture
        // valid and need just a repaint.
        connect(card, &StageCard::changed, this, [this, card] {
            // A change of a card under the top one renews the picture of the cards under it.
            if (cards_.empty() || cards_[size_t(std::max(topCard(), 0))] != card) ++sceneGeneration_;
            carousel_->update();
        });
        connect(preview, &StagePreview::timeChanged, carousel_, qOverload<>(&QWidget::update));
        // A door's scale is part of cardTransform, so a change of it moves the card and the whole
        // derived state is renewed.
        connect(door, &HomeDoor::changed, this, &HomeStage::rebuild);
        previews_.push_back(preview);
        cards_.push_back(card);
        doors_.push_back(door);
        nodes_.push_back(node);
    }
}

// Hands each card, preview, door and node the state that follows from position, lean and flags. It
// relies on the vectors having one element per entry and on carouselRect_ being current.
void HomeStage::updateCards() {
    const int f = front();
    const bool q = quiet();
    const StageCardSize size = cardSize();
    for (int i = 0; i < count(); ++i) {
        const StageEntry& entry = entries_[size_t(i)];
        const StageCardPose pose = poseOfCard(i);
        const bool isFront = i == f;
        StageCard::Inputs inputs;
        inputs.entry = entry;
        inputs.size = QSizeF(size.width, size.height);
        inputs.front = isFront;
        inputs.standing = size.standing;
        inputs.onLeft = pose.onLeft;
        inputs.dim = pose.dim;
        // The sheen follows the lean on the front card; for other cards and a quiet stage the
        // inputs keep their default.
        if (isFront && !q) inputs.sheenCenter = QPointF(0.8 * lean_.x(), 0.8 * lean_.y() - 0.2);
        inputs.label = entry.title;
        inputs.quiet = q;
        inputs.loopsAllowed = false;
        inputs.textScale = textScale_;
        cards_[size_t(i)]->setInputs(inputs);
        // A preview moves just for the front card of a signed-in stage that is not quiet; the
        // others stand still.
        previews_[size_t(i)]->setFrozen(!(isFront && !q && signedIn_));
        doors_[size_t(i)]->setEnabled(isFront && signedIn_ && onShow_ && ready_);

        QWidget* node = nodes_[size_t(i)];
        node->setObjectName(stageEntryCardKey(entry.kind));
        const QString tag = isFront && entry.tag ? QStringLiteral(" ") + *entry.tag : QString();
        node->setAccessibleName(entry.title + tag);
        node->setAccessibleDescription(isFront ? entry.detail.value_or(entry.fact.value_or(QString())) : QString());
        node->setEnabled(ready_);
        node->setFocusPolicy(signedIn_ && onShow_ && ready_ ? Qt::TabFocus : Qt::NoFocus);
        // The node gets the upright bounds of the projected card. The carousel covers the whole
        // stage, so stage coordinates also fit its children.
        const QRect bounds = cardTransform(i).mapRect(QRectF(0, 0, size.width, size.height)).toAlignedRect();
        node->setGeometry(bounds);
        node->setVisible(pose.opacity > 0 && signedIn_);
    }
}

void HomeStage::updateDock() {
    const bool flat = layout_.flat;
    dock_->setEntries(entries_);
    dock_->setFrontIndex(front());
    dock_->setAxis(flat ? Qt::Vertical : Qt::Horizontal);
    dock_->setLarge(layout_.large);
    // The side padding is at least 16 on each side, as in relayout: a width of 330 without safe
    // margins leaves 298, which is below 306 and makes the dock compact.
    const double across = width() - std::max(safe_.left(), 16) - std::max(safe_.right(), 16);
    dock_->setCompact(across < 306);
    // The 6, 8 and 48 are relayout's margins and bar height for a flat stage and have to change
    // with them. A height of 400 without safe margins leaves 338 for the rail.
    if (flat)
        dock_->setRailRows(StageDock::railRowsForHeight(height() - safe_.top() - safe_.bottom() - 6 - 8 - 48));
    else dock_->setRailRows(std::nullopt);
    dock_->setQuiet(quiet() || !signedIn_);
    dock_->setReveal(reveal());
    dock_->setVisible(signedIn_);
}

void HomeStage::relayout() {
    // The kept picture of the lower cards was made for the old rectangles and must not be used
    // again.
    ++sceneGeneration_;
    const QSizeF usable(width() - safe_.left() - safe_.right(), height() - safe_.top() - safe_.bottom());
    layout_ = StageLayout::of(usable);
    const bool flat = layout_.flat;
    const double left = std::max(safe_.left(), 16);
    const double right = std::max(safe_.right(), 16);
    const double top = safe_.top() + (flat ? 6 : 8);
    const double bottom = safe_.bottom() + (flat ? 8 : 12);
    const double barHeight = flat ? 48 : (layout_.tall ? 68 : 56);
    topBarRect_ = QRectF(left, top, width() - left - right, barHeight);
    room_->setGeometry(rect());
    veil_->setGeometry(rect());

    // Comes before the size hint is asked for, because the axis, the compact form and the rail
    // rows set here belong to the dock being measured.
    updateDock();
    const QSize dockSize = dock_->sizeHint();
    const QRectF body(left, top + barHeight, width() - left - right, height() - top - barHeight - bottom);
    QRectF dockRect;
    if (flat) {
        // The dock's size and a gap are taken from the carousel, beside it when flat and below it
        // otherwise. The limit of 0 keeps a very small stage from giving a negative size.
        carouselRect_ = QRectF(body.left(), body.top(), std::max(body.width() - dockSize.width() - 12, 0.0), body.height());
        dockRect = QRectF(body.right() - dockSize.width(), body.center().y() - dockSize.height() / 2.0, dockSize.width(),
                          dockSize.height());
    } else {
        carouselRect_ = QRectF(body.left(), body.top(), body.width(), std::max(body.height() - dockSize.height() - 10, 0.0));
        dockRect = QRectF(body.center().x() - dockSize.width() / 2.0, body.bottom() - dockSize.height(),
                          dockSize.width(), dockSize.height());
    }
    carousel_->setGeometry(rect());
    // During the reveal the dock rises by 26 pixels to its place, while the top bar comes down by
    // 18. The unshifted rectangles are the ones the layout is built on.
    dock_->setGeometry(dockRect.translated(0, (1 - reveal()) * 26).toRect());

    // The top bar: the logo box filling the free width, the pill, then the actions.
    const double gap = layout_.narrow ? 6 : 8;
    topBar_->setGeometry(topBarRect_.translated(0, -(1 - reveal()) * 18).toRect());
    // The right edge still free, in the top bar's own coordinates. The actions are placed from
    // right to left in reverse order, so the last one ends up outermost, and each item moves the
    // edge on.
    double x = topBarRect_.width();
    for (auto it = actions_.rbegin(); it != actions_.rend(); ++it) {
        // An action deleted by its owner leaves an empty pointer and takes no room.
        if (!*it) continue;
        const QSize hint = wantedSize(*it);
        x -= hint.width();
        (*it)->setGeometry(QRect(int(x), int((barHeight - hint.height()) / 2), hint.width(), hint.height()));
        x -= gap;
    }
    if (pill_) {
        const int k = int(actions_.size());
        // Keeps 48 for each action, the gaps and another 48 free, but grants the pill at least 48.
        // A bar of 360 with two actions and gaps of 6 leaves 360 - 96 - 18 - 48 = 198.
        const double maxWidth = std::max(topBarRect_.width() - 48 * k - gap * (k + 1) - 48, 48.0);
        const QSize hint = wantedSize(pill_);
        const double pillWidth = std::min(double(hint.width()), maxWidth);
        x -= pillWidth;
        pill_->setGeometry(QRect(int(x), int((barHeight - hint.height()) / 2), int(pillWidth), hint.height()));
        pill_->setVisible(signedIn_);
        x -= gap;
    }
    if (logo_) {
        if (signedIn_) {
            // The logo moves between the top bar and the veil with the sign-in state. A change of
            // parent hides a widget, so show() follows below.
            logo_->setParent(topBar_);
            const QSize hint = logo_->sizeHint();
            const double logoHeight = std::min(barHeight, double(hint.height()));
            // Keeps the logo's proportions unless the free width is smaller; a hint without height
            // gives a width of 0 instead of a division by zero.
            const double logoWidth = std::min(x, hint.height() > 0 ? hint.width() * logoHeight / hint.height() : 0.0);
            logo_->setGeometry(QRect(0, int((barHeight - logoHeight) / 2), int(logoWidth), int(logoHeight)));
        } else {
            logo_->setParent(veil_);
        }
        logo_->show();
    }

    // The veil's column: the logo, a gap and the sign-in door.
    veil_->setVisible(!signedIn_);
    if (!signedIn_) {
        const QRectF area = QRectF(rect()).adjusted(safe_.left() + 24, safe_.top() + 24, -safe_.right() - 24,
                                                    -safe_.bottom() - 24);
        const double columnWidth = std::min(area.width(), 560.0);
        const double logoWidth = std::min(0.86 * std::min(width() - safe_.left() - safe_.right() - 48.0, 560.0), 520.0);
        const double gapBelow = std::clamp(0.05 * std::min(width(), height()), 20.0, 44.0);
        double logoHeight = 0;
        if (logo_) {
            const QSize hint = logo_->sizeHint();
            // The height follows from the wanted width but stops at 0.3 of the area, so a tall
            // logo leaves room for the door.
            logoHeight = hint.width() > 0 ? std::min(logoWidth * hint.height() / hint.width(), 0.3 * area.height()) : 0;
        }
        double doorHeight = signInDoor_ ? wantedSize(signInDoor_).height() : 0;
        const double doorWidth = std::min(columnWidth, 380.0);
        const double total = logoHeight + gapBelow + doorHeight;
        // Logo, gap and door are centred as one column, so both heights have to be known first.
        double y = area.center().y() - total / 2;
        if (logo_) {
            // Worked out again from the final height, since the limit above may have shrunk it and
            // the old width would distort the logo.
            const double w = logoHeight * logo_->sizeHint().width() / std::max(1, logo_->sizeHint().height());
            logo_->setGeometry(QRect(int(area.center().x() - w / 2), int(y), int(w), int(logoHeight)));
        }
        y += logoHeight + gapBelow;
        if (signInDoor_) {
            signInDoor_->setGeometry(QRect(int(area.center().x() - doorWidth / 2), int(y), int(doorWidth), int(doorHeight)));
            signInDoor_->show();
        }
    }

    // Stacking: room, carousel, top bar (above the veil when signed out), veil, dock and its layer.
    room_->lower();
    // Each raise puts a widget on top of those before it, so the order of these calls is the
    // stacking order.
    carousel_->raise();
    veil_->raise();
    topBar_->raise();
    dock_->raise();
    if (dock_->layer()) dock_->layer()->raise();
    // Signed out, pointer events pass through the carousel and it takes no focus, since the cards
    // are just a backdrop then.
    carousel_->setAttribute(Qt::WA_TransparentForMouseEvents, !signedIn_);
    carousel_->setFocusPolicy(signedIn_ ? Qt::StrongFocus : Qt::NoFocus);
    // Takes the focus only if no child of the stage has been given it, so a new layout does not
    // pull it away from a card node or a button.
    if (signedIn_ && isVisible() && !carousel_->hasFocus() && !focusWidget()) carousel_->setFocus(Qt::OtherFocusReason);
    updateCards();
    update();
}

// The common end of a state change: it renews what follows from position, flags and entries, but
// leaves the rectangles to relayout. A change that affects the layout has to call relayout as
// well.
void HomeStage::rebuild() {
    if (entries_.empty()) return;
    ++sceneGeneration_;
    room_->setTint(stageEntryTint(entries_[size_t(front())].kind));
    room_->setFrozen(quiet());
    updateCards();
    updateDock();
    const double r = reveal();
    topBar_->move(topBarRect_.translated(0, -(1 - r) * 18).topLeft().toPoint());
    // The cards behind the glass may have moved, so the dock is told that its picture is out of
    // date; paintDock then looks for a new one.
    dock_->backdropChanged();
    carousel_->update();
}

// Renders what lies behind the dock at a quarter of its size and blurs that. The blur radius
// shrinks by the same factor, from 18 to 4.5, so it looks the same once enlarged.
QImage HomeStage::dockBackdrop() {
    if (dock_->width() <= 0 || dock_->height() <= 0) return {};
    constexpr double kReduce = 0.25;
    const QSize small(std::max(1, int(dock_->width() * kReduce)), std::max(1, int(dock_->height() * kReduce)));
    QImage picture(small, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QuorvalenTheme::of(this).stageBackground);
    QPainter painter(&picture);
    painter.scale(kReduce, kReduce);
    // Puts the dock's corner at the picture's origin, so just the part of the stage behind it
    // falls into the picture.
    painter.translate(-QPointF(dock_->pos()));
    room_->paintInto(painter, QSizeF(size()));
    painter.translate(carouselRect_.topLeft());
    paintCarousel(painter, true);
    painter.end();
    return blurImage(picture, 18 * kReduce);
}

QImage HomeStage::dockBackdropFromFrame(const QPainter& painter) const {
    // What the frame has just painted behind the dock, read back from the picture painted on.
    const QPaintDevice* device = painter.device();
    // An empty result means that the frame cannot be read back: the target is no image, or the
    // dock has no size.
    if (!device || device->devType() != QInternal::Image || dock_->width() <= 0 || dock_->height() <= 0) return {};
    const QTransform toDevice = painter.deviceTransform();
    // With a rotation or a perspective the dock would not be an upright rectangle in the picture,
    // and rows could not be copied straight out of it.
    if (toDevice.type() > QTransform::TxScale) return {};
    const QImage& frame = *static_cast<const QImage*>(device);
    const QRect area = toDevice.mapRect(QRectF(dock_->geometry())).toAlignedRect();
    // The picture painted on may hold just some rows of the stage, so the dock's whole area must
    // lie inside it.
    if (!frame.rect().contains(area)) return {};
    // Outside what this paint renews, the picture still holds the last frame's glass.
    const QRegion renewed = painter.paintEngine() ? painter.paintEngine()->systemClip() : QRegion();
    if (!renewed.isEmpty() && !QRegion(area).subtracted(renewed).isEmpty()) return {};
    constexpr double kReduce = 0.25;
    const QSize small(std::max(1, int(dock_->width() * kReduce)), std::max(1, int(dock_->height() * kReduce)));
    // Wraps the frame's own memory without copying, starting at the area's first pixel: with 32
    // bits per pixel a left edge of 100 begins 400 bytes into the row. It is valid only while the
    // frame is, and is read before the dock is painted over it.
    const QImage behind(frame.constScanLine(area.top()) + area.left() * (frame.depth() / 8), area.width(), area.height(),
                        frame.bytesPerLine(), frame.format());
    return blurImage(behind.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 18 * kReduce);
}

void HomeStage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new theme's page lies behind the dock's glass from the next frame on.
    if (event->type() == QEvent::PaletteChange && dock_) {
        dock_->backdropChanged();
        update();
    }
}

void HomeStage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ++sceneGeneration_;
    // The rectangles come first, since rebuild places the cards by them. rebuild then also marks
    // the dock's glass as out of date.
    relayout();
    rebuild();
}

void HomeStage::paintEvent(QPaintEvent*) {
    ++paints_;
    QPainter painter(this);
    // The whole frame on threads of the pool where it can: the room, the carousel, the veil and the dock are
    // this widget's pictures, their widgets only take input.
    if (!awayFrame_.isNull()) {
        // Away from show the taken picture is the whole frame, so no card, room or dock is
        // prepared.
        paintPreferringPool(painter, [&](QPainter& p) {
            p.fillRect(rect(), QuorvalenTheme::of(this).stageBackground);
            p.drawPixmap(0, 0, awayFrame_);
        });
        return;
    }
    // What the frame reads is made first (the room and each card at once), then what is made of the cards; then
    // everything under the dock in bands of rows at once; then the dock, whose glass reads what lies behind it.
    constexpr int kBands = 8;
    constexpr int kRoomBands = 4;
    // A frame of the slow ambient motion alone, or of the signed-out stage (its cards drawn small, blurred once),
    // has time enough on one thread: waking the pool's threads and their waits between stages would cost more
    // processor time than the frame itself. It runs on one thread of the pool, where the engine fills each call
    // itself instead of handing its spans to the other threads.
    if (onlyAmbientMoves() || !signedIn_) {
        // A false result means the pool did not paint, and the same frame is then drawn on this
        // thread.
        if (!paintOnPoolThread(painter, [this](QPainter& p) { paintStage(p); })) paintStage(painter);
        return;
    }
    PoolFrame frame(painter);
    // Three lists that build on each other. The room's bands join the second one, since the first
    // composes the glow they read. The lists are added in that order, and the bands over the room
    // come after them.
    auto stages = prepareStages(devicePixelRatioF());
    // The room lies under everything else: it is painted while the cards' pictures are made.
    for (auto& task : frame.bandTasks(kRoomBands, [this](QPainter& p) { paintRoom(p); })) stages[1].push_back(std::move(task));
    for (auto& stage : stages) frame.addTasks(std::move(stage));
    // The bands over the room share the cards' rows, where the work is.
    const int bands = frame.bandsFor(kBands);
    // The rows the cards may touch get narrower bands than the rest, so the bands take about the
    // same time.
    const QRectF busy = carouselInk();
    const qreal bottom = height();
    const auto overRoom = [this](QPainter& p) { paintOverRoom(p); };
    // A dock across the bottom rows shares the last band: its glass reads only its own rows, painted there first.
    const QRectF dockArea = dock_->isHidden() ? QRectF() : QRectF(dock_->geometry()) | dock_->layerInk().translated(dock_->pos());
    if (bands > 1 && !dockArea.isEmpty() && dock_->axis() == Qt::Horizontal && dockArea.top() >= kDockBandFrom * bottom &&
        dockArea.bottom() <= bottom) {
        std::vector<qreal> edges = balancedBandEdges(0, bottom, bands, busy.top(), busy.bottom(), kLightRow, kDockWork);
        // The last band begins above the dock, whatever its share.
        const qreal dockTop = std::floor(dockArea.top());
        // For edges 0, 200, 400, 600, 700 and a dock beginning at 560, the 600 becomes 560. The
        // last band then holds all the rows that the glass reads.
        for (size_t k = 1; k + 1 < edges.size(); ++k) edges[k] = std::min(edges[k], dockTop);
        // The last band is split off from the list, because its task also paints the dock. Within
        // that task the dock follows the rows behind it, so no other band has to be waited for.
        const std::vector<qreal> last{edges[edges.size() - 2], edges.back()};
        edges.pop_back();
        auto over = frame.bandTasksBetween(edges, overRoom);
        for (auto& task : frame.bandTasksBetween(last, [this](QPainter& p) {
                 paintOverRoom(p);
                 paintDock(p);
             }))
            over.push_back(std::move(task));
        frame.addTasks(std::move(over));
    } else {
        // Here the dock may span several bands, so it is painted in a step of its own after they
        // are done.
        frame.addTasks(frame.bandTasksBetween(balancedBandEdges(0, bottom, bands, busy.top(), busy.bottom(), kLightRow), overRoom));
        frame.addBands(1, [this](QPainter& p) { paintDock(p); });
    }
    // If the pool could not run the frame, the whole of it is prepared and painted on this thread.
    if (!frame.run()) paintStage(painter);
}

// Finds the area the cards can mark, margins included, to spread the bands by. Signed out the
// whole stage is returned, since the veil covers it.
QRectF HomeStage::carouselInk() const {
    const QRectF whole(QPointF(0, 0), QSizeF(size()));
    if (!signedIn_ || !veil_->isHidden()) return whole;
    const StageCardSize card = cardSize();
    const double m = StageCard::kMargin;
    const QRectF picture(-m, -m, card.width + 2 * m, card.height + 2 * m);
    QRectF ink;
    for (int i = 0; i < count(); ++i) {
        if (poseOfCard(i).opacity <= 0) continue;
        const QTransform map = cardTransform(i);
        // A corner at or behind the eye has no meaningful place on screen, so the whole stage is
        // assumed instead of a wrong rectangle.
        if (!inFrontOfEye(map, picture)) return whole;
        ink |= map.mapRect(picture);
    }
    return ink.translated(carouselRect_.topLeft()) & whole;
}

// Paints in carousel coordinates and needs at least one entry, which both prepareCarousel and
// paintCarousel check before they paint.
void HomeStage::paintFloor(QPainter& painter) {
    const StageCardSize size = cardSize();
    const double W = carouselRect_.width();
    const double H = carouselRect_.height();
    const QColor tint = stageEntryTint(entries_[size_t(front())].kind);
    const double glowWidth = 1.1 * size.width;
    const QPointF centre(W / 2, H / 2 + size.height / 2 - 18 + 30);
    painter.save();
    painter.translate(centre);
    // A circle stretched sideways gives the flat glow. For a card 300 wide the factor is 330 / 60
    // = 5.5, and since the colour has faded out at 0.7 of the radius of 44, the light reaches
    // about 169 pixels to each side.
    painter.scale(glowWidth / 60, 1);
    QRadialGradient glow(QPointF(0, 0), 30 + 14);
    glow.setColorAt(0, faded(tint, 0.385));
    glow.setColorAt(0.7, faded(tint, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(QPointF(0, 0), 44, 44);
    painter.restore();
}

// Draws the cards from the lowest layer to the highest. skip leaves one card out, only restricts
// the drawing to one, and -1 switches either off. The painter's origin must be the carousel's
// corner.
void HomeStage::paintCards(QPainter& painter, int skip, int only, bool reduced) {
    std::vector<int> order(static_cast<size_t>(count()));
    std::iota(order.begin(), order.end(), 0);
    std::vector<StageCardPose> poses;
    for (int i = 0; i < count(); ++i) poses.push_back(poseOfCard(i));
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return poses[size_t(a)].layer < poses[size_t(b)].layer; });
    const QTransform base = painter.transform();
    // cardTransform ends in stage coordinates, while this painter starts at the carousel's corner,
    // so that offset is taken off again.
    const QTransform toCarousel = QTransform::fromTranslate(-carouselRect_.left(), -carouselRect_.top());
    // A card whose picture lies wholly off the device (the dock's small backdrop sees little of the carousel)
    // is not drawn.
    const QRect device = painter.device() ? QRect(0, 0, painter.device()->width(), painter.device()->height()) : QRect();
    // Isolates what the painter adds after its own transform, such as the pixel ratio, by removing
    // the transform from the full mapping.
    const QTransform worldToDevice = base.inverted() * painter.deviceTransform();
    const auto onDevice = [&](int i) {
        if (device.isEmpty()) return true;
        const QRect ink = cards_[size_t(i)]->pictureInk().translated(-StageCard::kMargin, -StageCard::kMargin);
        const QTransform toDevice = cardTransform(i) * toCarousel * base * worldToDevice;
        const QRectF s(ink);
        // A card reaching behind the eye cannot be measured by its mapped bounds, so it is drawn
        // rather than dropped by mistake.
        return !inFrontOfEye(toDevice, s) || toDevice.mapRect(s).intersects(QRectF(device));
    };
    const auto drawn = [&](int i) {
        return poses[size_t(i)].opacity > 0 && i != skip && (only < 0 || i == only) && onDevice(i);
    };
    // The opaque body of the card drawn last, in device pixels: what it covers of the cards before it needs no
    // resampling. Inset so that every sample there reads opaque pixels only (a reduced pixel stands for four).
    QPolygonF covered;
    const double inset = reduced ? 8 : 1.5;
    const auto last = std::find_if(order.rbegin(), order.rend(), drawn);
    // A translucent last card lets the ones below shine through, so the covered area stays empty
    // and they are drawn in full.
    if (last != order.rend() && poses[size_t(*last)].opacity >= 1 && painter.opacity() >= 1) {
        const QRect opaque = cards_[size_t(*last)]->pictureOpaque();
        bool invertible = false;
        const QTransform toDevice = cardTransform(*last) * toCarousel * base * base.inverted(&invertible) *
                                    painter.deviceTransform();
        const QRectF body = QRectF(opaque).translated(-StageCard::kMargin, -StageCard::kMargin).adjusted(inset, inset, -inset, -inset);
        const QPointF corners[] = {body.topLeft(), body.topRight(), body.bottomRight(), body.bottomLeft()};
        if (invertible && !opaque.isEmpty() && body.isValid() && inFrontOfEye(toDevice, body))
            for (const QPointF& c : corners) covered << toDevice.map(c);
    }
    for (int i : order) {
        const StageCardPose& pose = poses[size_t(i)];
        if (!drawn(i)) continue;
        StageCard* card = cards_[size_t(i)];
        painter.save();
        painter.setTransform(cardTransform(i) * toCarousel * base);
        painter.setOpacity(pose.opacity);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect ink = reduced ? card->reducedInk() : card->pictureInk();
        // A reduced picture has a quarter of the size, so its ink corner is multiplied by 4 before
        // the margin comes off: a left edge of 10 stands for 40.
        const QPointF at = QPointF(ink.topLeft()) * (reduced ? 4.0 : 1.0) - QPointF(StageCard::kMargin, StageCard::kMargin);
        // The last card itself gets no covered area, or its own body would be left out. Reading
        // last is valid here, because a card that passed drawn() means the search above found one.
        drawImageProjected(painter, at, reduced ? card->reducedPicture() : card->picture(), ink,
                           i == *last ? QPolygonF() : covered);
        card->paintOverlay(painter);
        painter.restore();
    }
}

// Gives -1 when no card has any opacity; a caller that indexes with the result has to allow for
// that.
int HomeStage::topCard() const {
    int top = -1;
    int topLayer = std::numeric_limits<int>::min();
    for (int i = 0; i < count(); ++i) {
        const StageCardPose pose = poseOfCard(i);
        if (pose.opacity > 0 && pose.layer > topLayer) {
            top = i;
            topLayer = pose.layer;
        }
    }
    return top;
}

void HomeStage::prepareCarousel() {
    if (entries_.empty()) return;
    if (!signedIn_) {
        // Signed out: the carousel blurred at half opacity, drawn at a quarter of its size.
        constexpr double kReduce = 0.25;
        const QSize small(std::max(1, int(carouselRect_.width() * kReduce)),
                          std::max(1, int(carouselRect_.height() * kReduce)));
        QImage picture(small, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the picture is blurred.
            QPainter inner(&picture);
            inner.scale(kReduce, kReduce);
            paintFloor(inner);
            paintCards(inner, -1, -1, true);
        }
        blurred_ = blurImage(picture, 10 * kReduce);
        // Only the part that holds ink, with a pixel of its clear edge, is drawn: the same scale and samples.
        blurredInk_ = inkBounds(blurred_).adjusted(-1, -1, 1, 1) & blurred_.rect();
        return;
    }
    // While nothing but the top card changes, the floor and the cards under it come from one picture made once
    // the stage has stood still for a frame.
    frameTop_ = topCard();
    // Still means that nothing raised the generation since the last paint. A turning stage raises
    // it on each step, so it does not pay for a picture that would be used once.
    frameStill_ = sceneGeneration_ == lastPaintedGeneration_;
    lastPaintedGeneration_ = sceneGeneration_;
    if (!frameStill_) {
        underLayer_ = QImage();
        return;
    }
    // The same generation and size mean that the floor and the lower cards have not changed, so
    // the picture made in an earlier frame serves again.
    if (!underLayer_.isNull() && underLayerGeneration_ == sceneGeneration_ && underLayer_.size() == size()) return;
    underLayer_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    underLayer_.fill(Qt::transparent);
    QPainter under(&underLayer_);
    under.translate(carouselRect_.topLeft());
    paintFloor(under);
    // The top card is left out here because paintCarousel draws it afresh over this picture.
    paintCards(under, frameTop_);
    under.end();
    underLayerGeneration_ = sceneGeneration_;
    underInk_ = inkBounds(underLayer_);
}

void HomeStage::paintCarousel(QPainter& painter, bool forGlass) {
    if (entries_.empty()) return;
    if (signedIn_) {
        // The glass is painted at its own small scale, so it draws the floor and the cards
        // directly instead of using the kept picture.
        if (forGlass || !frameStill_) {
            paintFloor(painter);
            paintCards(painter);
            return;
        }
        // Only the part that holds ink, in bands (the same pixels; Qt hands a whole-stage blit to its pool), in
        // the stage's coordinates.
        painter.save();
        // The kept picture covers the whole stage, so the shift to the carousel's corner made by
        // the caller is undone for it.
        painter.translate(-carouselRect_.topLeft());
        if (!underInk_.isEmpty()) drawImageInBands(painter, underInk_.topLeft(), underLayer_, underInk_);
        painter.restore();
        // If no card is visible, frameTop_ is -1, which asks for all cards; each of them then
        // fails the opacity test and nothing is drawn.
        paintCards(painter, -1, frameTop_);
        return;
    }
    if (forGlass || blurred_.isNull()) return;
    const QRect ink = blurredInk_;
    if (ink.isEmpty()) return;
    // The reduced size was cut to whole pixels, so the factor is worked out instead of taken as 4:
    // a width of 1001 gives a picture of 250 and a factor of 4.004.
    const double sx = carouselRect_.width() / blurred_.width(), sy = carouselRect_.height() / blurred_.height();
    painter.save();
    painter.setOpacity(0.5);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(ink.left() * sx, ink.top() * sy, ink.width() * sx, ink.height() * sy), blurred_, QRectF(ink));
    painter.restore();
}

std::vector<std::vector<std::function<void()>>> HomeStage::prepareStages(qreal ratio) {
    // Here the room's shapes, floor levels and the veil; then the room's glow is composed in parts while each card
    // shown begins its picture; then the cards' pictures and their flat panels are made in parts at once; then
    // they finish and the carousel makes what it makes of the cards. Signed out the cards are drawn into a
    // picture at a pixel ratio of 1.
    constexpr int kCardParts = 3;
    constexpr int kRoomParts = 4;
    std::vector<std::function<void()>> begin;
    std::vector<std::function<void()>> parts;
    // The room's glow is marked made for the tint now; nothing reads it before its parts are composed.
    if (room_->beginPrepare(QSizeF(size()))) {
        for (int k = 0; k < kRoomParts; ++k) begin.push_back([this, k] { room_->composePart(k, kRoomParts); });
        room_->finishPrepare();
    }
    if (!veil_->isHidden()) static_cast<StageVeil*>(veil_)->prepare();
    room_->prepareFloor();
    std::vector<StageCard*> made;
    const qreal cardRatio = signedIn_ ? ratio : 1.0;
    for (int i = 0; i < count(); ++i) {
        // A card with no opacity is not drawn by paintCards, so neither its picture nor its panel
        // is prepared.
        if (poseOfCard(i).opacity <= 0) continue;
        const bool projective = cardTransform(i).type() == QTransform::TxProject;
        StageCard* card = cards_[size_t(i)];
        const bool needed = card->needsPicture();
        if (needed) begin.push_back([card] { card->beginPicture(); });
        // Queued even when the picture is still good, since the panel also depends on the
        // projection and the pixel ratio of this frame.
        parts.push_back([card, projective, cardRatio] { card->preparePanel(projective, cardRatio); });
        if (!needed) continue;
        made.push_back(card);
        // A card that cannot paint its picture in rows gets a single part, number 0 of 1, that
        // makes all of it.
        const int pieces = card->paintsPictureInRows() ? kCardParts : 1;
        for (int k = 0; k < pieces; ++k)
            parts.push_back([card, k, pieces] { card->paintPicturePart(k, pieces); });
    }
    // The third list is one task on purpose: the pictures must be finished before prepareCarousel
    // draws the cards into its own.
    return {std::move(begin), std::move(parts), {[this, made] {
                for (StageCard* card : made) card->finishPicture();
                prepareCarousel();
            }}};
}

void HomeStage::paintRoom(QPainter& painter) {
    // The room's glow picture is opaque and covers the whole stage: no page is filled under it.
    room_->paintInto(painter, QSizeF(size()));
}

void HomeStage::paintOverRoom(QPainter& painter) {
    painter.save();
    // paintCarousel works from the carousel's corner; the veil is painted after the restore
    // because it applies its own position.
    painter.translate(carouselRect_.topLeft());
    paintCarousel(painter, false);
    painter.restore();
    if (!veil_->isHidden()) static_cast<StageVeil*>(veil_)->paintInto(painter);
}

void HomeStage::paintDock(QPainter& painter) {
    if (dock_->isHidden()) return;
    // The backdrop is read before the glass is drawn, while the frame still shows what lies behind
    // the dock. If it cannot be read, none is set here.
    if (dock_->backdropStale()) {
        QImage backdrop = dockBackdropFromFrame(painter);
        if (!backdrop.isNull()) dock_->setBackdrop(std::move(backdrop));
    }
    painter.save();
    painter.translate(dock_->pos());
    dock_->paintGlass(painter);
    painter.restore();
    // The layer is given the dock's position instead of a moved painter, so it is called after the
    // restore.
    dock_->paintLayer(painter, dock_->pos());
}

// Does the work of the pooled frame in the same order on one thread: each list of tasks is
// finished before the next, since later ones read what earlier ones made.
void HomeStage::paintStage(QPainter& painter) {
    for (const auto& stage : prepareStages(painter.device() ? painter.device()->devicePixelRatioF() : 1.0))
        for (const std::function<void()>& task : stage) task();
    paintRoom(painter);
    paintOverRoom(painter);
    paintDock(painter);
}

}  // namespace quorvalen

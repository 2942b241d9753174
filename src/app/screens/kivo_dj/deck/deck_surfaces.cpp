/*
 * Holds the touch surfaces of a deck: a scratch layer over the waveform, an overview strip with
 * the elapsed time, and the lane that stacks both. Who gets a gesture depends on whether the
 * scratch is armed. Armed, the scratch layer takes the pointer and reports a rate; unarmed, it
 * ignores the mouse, and the event climbs to the parent lane, which turns it into a relative seek.
 * The strip handles its own presses as taps, drags or long presses and leaves them to its parent
 * while the scratch is armed.
 */
#include "screens/kivo_dj/deck/deck_surfaces.h"

#include <QMouseEvent>
#include <QTouchEvent>
#include <QPainter>
#include <cmath>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/kivo_dj/deck/deck_seek_controller.h"
#include "screens/kivo_dj/deck/scratch_controller.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_output_names.h"
#include "theme/app_typography.h"
#include "utils/minutes_and_seconds.h"

namespace quorvalen {

namespace {

// The armed lane's outline, painted over the lane and letting every touch through.
class LaneBorder : public QWidget {
public:
    LaneBorder(QColor colour, QWidget* parent) : QWidget(parent), colour_(std::move(colour)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(colour_, 3));
        // Half the 3-pixel pen lies on each side of the line, so the 1.5 inset keeps the whole
        // stroke inside the widget.
        painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }

private:
    QColor colour_;
};

}  // namespace

ScratchLayer::ScratchLayer(ScratchController& scratch, QWidget* child, QWidget* parent)
    : QWidget(parent), scratch_(&scratch), child_(child) {
    child_->setParent(this);
    setAttribute(Qt::WA_AcceptTouchEvents);
    connect(&scratch, &ScratchController::changed, this, [this] { rebuild(); });
    rebuild();
}

// A scratch still held when the layer goes away is ended, so the controller is not left in one.
ScratchLayer::~ScratchLayer() { end(); }

// Disarming drops the held pointer, so its later moves and release are ignored.
void ScratchLayer::rebuild() {
    const bool armed = scratch_ && scratch_->armed();
    if (!armed) {
        activePointer_.reset();
        lastTime_.reset();
    }
    // Unarmed, the child's touches go on to whoever is under it.
    child_->setAttribute(Qt::WA_TransparentForMouseEvents, !armed);
}

void ScratchLayer::resizeEvent(QResizeEvent*) { child_->setGeometry(rect()); }

// Does nothing without an active pointer, so each begun scratch is ended here at most once. The
// pointer is cleared before the controller is told.
void ScratchLayer::end() {
    if (!activePointer_) return;
    activePointer_.reset();
    lastTime_.reset();
    if (scratch_) scratch_->end();
}

// Only one pointer scratches at a time. After a second one has ended the scratch, moves of the
// first no longer match activePointer_, and it takes a new press to start again.
void ScratchLayer::down(int pointer, double x, qulonglong time) {
    if (activePointer_) {
        end();  // a second finger ends the scratch
        return;
    }
    activePointer_ = pointer;
    lastTime_ = time;
    lastX_ = x;
    detach(scratch_->begin(), "scratch_layer");
}

// Reports speed as track seconds per second, negative for a move to the right. With a width of
// 400, 40 pixels in 20 ms give -(40 / 400) * kWidthSeconds / 0.02, or -5 * kWidthSeconds.
void ScratchLayer::moved(int pointer, double x, qulonglong time) {
    if (activePointer_ != pointer || !scratch_) return;
    const std::optional<qulonglong> previous = lastTime_;
    const double dx = x - lastX_;
    lastTime_ = time;
    lastX_ = x;
    if (!previous || width() <= 0) return;
    // Converted before subtracting, because the unsigned timestamps would wrap if the newer one
    // were smaller. A zero or negative interval reports no rate.
    const double dt = (double(time) - double(*previous)) / 1000.0;
    if (dt > 0 || std::isnan(dt)) scratch_->rate(-(dx / width()) * kWidthSeconds / dt);
}

void ScratchLayer::up(int pointer) {
    if (activePointer_ == pointer) end();
}

bool ScratchLayer::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: {
            if (!scratch_ || !scratch_->armed()) return QWidget::event(event);
            auto* touch = static_cast<QTouchEvent*>(event);
            for (const QEventPoint& point : touch->points()) {
                // A cancelled sequence releases every point, whatever its own state says.
                if (event->type() == QEvent::TouchCancel) {
                    up(point.id());
                    continue;
                }
                switch (point.state()) {
                    case QEventPoint::Pressed: down(point.id(), point.position().x(), touch->timestamp()); break;
                    case QEventPoint::Updated: moved(point.id(), point.position().x(), touch->timestamp()); break;
                    case QEventPoint::Released: up(point.id()); break;
                    default: break;
                }
            }
            // Qt makes mouse events out of touches nobody accepts, so accepting keeps the same
            // finger from arriving again as the mouse.
            event->accept();
            return true;
        }
        default: return QWidget::event(event);
    }
}

void ScratchLayer::mousePressEvent(QMouseEvent* event) {
    if (!scratch_ || !scratch_->armed()) {
        // An ignored press goes on to the parent widgets, which is how DeckSeekLane receives its
        // drag while the scratch is unarmed.
        event->ignore();
        return;
    }
    down(kMouse, event->position().x(), event->timestamp());
}

void ScratchLayer::mouseMoveEvent(QMouseEvent* event) {
    if (activePointer_ != kMouse) {
        // Moves reach the widget under the press first, so they have to be ignored too for the
        // parent to follow the drag.
        event->ignore();
        return;
    }
    moved(kMouse, event->position().x(), event->timestamp());
}

void ScratchLayer::mouseReleaseEvent(QMouseEvent* event) {
    if (activePointer_ != kMouse) {
        event->ignore();
        return;
    }
    up(kMouse);
}

ScratchLane::ScratchLane(ScratchController& scratch, QWidget* content, QWidget* parent) : QWidget(parent) {
    layer_ = new ScratchLayer(scratch, content, this);
    border_ = new LaneBorder(KivoPalette::deck(scratch.deck()), this);
    border_->setVisible(scratch.armed());
    connect(&scratch, &ScratchController::changed, this, [this, s = &scratch] { border_->setVisible(s->armed()); });
}

void ScratchLane::resizeEvent(QResizeEvent*) {
    layer_->setGeometry(rect());
    border_->setGeometry(rect());
    // The border has to stay above the layer to be seen; it lets the mouse through.
    border_->raise();
}

DeckOverviewTouch::DeckOverviewTouch(DeckSeekController& seek, ListenableValue<KivoWavePositions>& positions,
                                     Scheduler& scheduler, QWidget* child, QWidget* parent)
    : QWidget(parent), seek_(seek), positions_(positions), scheduler_(scheduler), child_(child) {
    child_->setParent(this);
    child_->setAttribute(Qt::WA_TransparentForMouseEvents);
    elapsed_ = new QLabel(this);
    elapsed_->setObjectName(elapsedKey(seek.deck()));
    elapsed_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = KivoTextStyles::semibold12().font(elapsed_->font());
    font.setFamily(AppTypography::tabularFamily());
    elapsed_->setFont(font);
    elapsed_->setStyleSheet(QStringLiteral("color: white; background: rgba(0,0,0,0.72); border-radius: 4px; padding: 0 4px;"));
    // The clock depends on two sources: the positions move the time, and the snapshots tell
    // whether there is a track at all.
    positionsKey_ = positions_.addListener([this] { refreshClock(); });
    snapshotsKey_ = seek_.snapshots().addListener([this] { refreshClock(); });
    connect(&seek.scratch(), &ScratchController::changed, this, [this] {
        // Arming the scratch in the middle of a press must not let the pending long press fire a
        // seek.
        if (seek_.scratchArmed()) longPress_.cancel();
    });
    refreshClock();
    refreshAccess();
}

DeckOverviewTouch::~DeckOverviewTouch() {
    // The timer and both listeners refer to this widget, so they have to go before it does.
    longPress_.cancel();
    positions_.removeListener(positionsKey_);
    seek_.snapshots().removeListener(snapshotsKey_);
}

QString DeckOverviewTouch::elapsedKey(DeckId deck) { return QStringLiteral("kivoDjDeckElapsed-") + deckName(deck); }

QString DeckOverviewTouch::clock(int seconds) {
    return minutesAndSeconds(std::chrono::seconds(seconds));
}

void DeckOverviewTouch::refreshAccess() {
    const QString deck = deckName(seek_.deck()).toUpper();
    setAccessibleName(kivoTextsOf(this).pick(
        QStringLiteral("Track position of deck %1. Tap the strip to jump; while the deck plays, press and hold.").arg(deck),
        QStringLiteral("Posición de la música del deck %1. Toca la franja para saltar; con el deck sonando, mantén pulsado.").arg(deck),
        QStringLiteral("Posição da música do deck %1. Toque na faixa para pular; com o deck tocando, segure.").arg(deck)));
}

void DeckOverviewTouch::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) refreshAccess();
    QWidget::changeEvent(event);
}

void DeckOverviewTouch::showEvent(QShowEvent* event) {
    refreshAccess();
    QWidget::showEvent(event);
}

// Hidden without a track. Otherwise the time is rounded down and never negative: 83.9 seconds
// shows as 83, and -2 as 0.
void DeckOverviewTouch::refreshClock() {
    if (seek_.durationSeconds() <= 0) {
        elapsed_->hide();
        return;
    }
    const double seconds = std::max(0.0, positions_.value().of(seek_.deck()));
    elapsed_->setText(clock(int(std::floor(seconds))));
    elapsed_->adjustSize();
    elapsed_->move(4, (height() - elapsed_->height()) / 2);
    elapsed_->show();
}

void DeckOverviewTouch::resizeEvent(QResizeEvent*) {
    child_->setGeometry(rect());
    refreshClock();
}

double DeckOverviewTouch::fractionAt(double x) const { return width() > 0 ? x / width() : 0.0; }

// Starts a press that can become one of three gestures. If the timer fires first it is a long
// press, which may also seek a playing deck; a move of 4 pixels makes it a drag; a release before
// either is a tap.
void DeckOverviewTouch::mousePressEvent(QMouseEvent* event) {
    if (seek_.scratchArmed()) {
        event->ignore();
        return;
    }
    pressX_ = event->position().x();
    dragging_ = false;
    held_ = false;
    QPointer<DeckOverviewTouch> self(this);
    longPress_ = scheduler_.singleShot(kLongPress, [self] {
        if (!self || !self->pressX_ || self->dragging_) return;
        self->held_ = true;
        self->seek_.holdOverview(self->fractionAt(*self->pressX_));
    });
}

void DeckOverviewTouch::mouseMoveEvent(QMouseEvent* event) {
    if (!pressX_ || held_) return;
    const double x = event->position().x();
    // The threshold applies only until the drag begins: pressed at 100, a move to 103 is still a
    // tap and 104 starts the drag, after which every move seeks.
    if (!dragging_ && std::abs(x - *pressX_) < 4) return;
    dragging_ = true;
    longPress_.cancel();
    seek_.touchOverview(fractionAt(x));
}

void DeckOverviewTouch::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressX_) return;
    longPress_.cancel();
    // A drag or long press has already done its seek, so only a plain tap jumps on release.
    if (!dragging_ && !held_) seek_.touchOverview(fractionAt(event->position().x()));
    pressX_.reset();
    dragging_ = false;
    held_ = false;
}

DeckSeekLane::DeckSeekLane(DeckSeekController& seek, double spanSeconds, ScratchLane* lane, DeckOverviewTouch* strip,
                           QWidget* parent)
    : QWidget(parent), seek_(seek), span_(spanSeconds), lane_(lane), strip_(strip) {
    lane_->setParent(this);
    if (strip_) strip_->setParent(this);
}

// The span counts to each side, so the usable width shows twice as many seconds. With a width of
// 436 and a span of 8, that is 16 / 400 = 0.04 seconds per pixel. A lane too narrow gives 0, and
// dragging then moves nothing.
double DeckSeekLane::secondsPerPixel() const {
    const double usable = width() - 28 - 8;
    return usable > 0 ? 2 * span_ / usable : 0.0;
}

void DeckSeekLane::resizeEvent(QResizeEvent*) {
    lane_->setGeometry(rect());
    if (strip_) {
        strip_->setGeometry(36, height() - 24, std::max(0, width() - 36), 24);
        // The strip overlaps the bottom of the lane and must lie on top to get its touches.
        strip_->raise();
    }
}

void DeckSeekLane::mousePressEvent(QMouseEvent* event) {
    dragOffset_ = 0;
    lastX_ = event->position().x();
    seek_.dragStart();
}

void DeckSeekLane::mouseMoveEvent(QMouseEvent* event) {
    if (!lastX_) return;
    dragOffset_ += event->position().x() - *lastX_;
    lastX_ = event->position().x();
    // The sum of all moves is passed, since dragBy() counts from the origin. Dragging right goes
    // back in the track: 50 pixels at 0.04 seconds each ask for -2 seconds.
    seek_.dragBy(-dragOffset_ * secondsPerPixel());
}

void DeckSeekLane::mouseReleaseEvent(QMouseEvent*) {
    lastX_.reset();
    seek_.dragEnd();
}

}  // namespace quorvalen

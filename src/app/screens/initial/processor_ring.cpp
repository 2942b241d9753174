/*
 * Paints a pulsing ring whose colour, symbol and movement follow the current look. One
 * FrameAnimation at a time supplies a phase: the ring's own paint turns it into a halo or a glow,
 * and a child widget turns it into the angle of an arc. followLook replaces that animation when
 * the look changes, while the show and hide events start and stop it. A tick renews the moving
 * part, and the face with its symbol is drawn through a keyed KeptPaint.
 */
#include "screens/initial/processor_ring.h"

#include <QPainter>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

#include "core/motion/motion_settings.h"
#include "widgets/animated_drawing.h"
#include "widgets/frame_animation.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

constexpr double kBorder = 3;
constexpr double kArcMargin = 3;

LineIconKind symbolOf(ProcessorLook look) {
    switch (look) {
        case ProcessorLook::connected: return LineIconKind::bluetoothConnected;
        case ProcessorLook::connecting: return LineIconKind::bluetoothSearching;
        case ProcessorLook::notConnected: break;
    }
    return LineIconKind::bluetoothOff;
}

// The quarter arc that turns around the ring while connecting; only its rotation changes.
class RingArc : public QWidget {
public:
    // Keeps a reference to the ring, which is also its owner, and asks it for the phase at paint
    // time instead of holding a copy.
    RingArc(const ProcessorRing& ring, QWidget* parent) : QWidget(parent), ring_(ring) {
        setObjectName(QStringLiteral("initial_processor_arc"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        // Rotation turns about the origin, so the centre is moved there first and back afterwards.
        // A phase of 0.25 turns the arc by 90 degrees clockwise.
        painter.translate(c);
        painter.rotate(ring_.motion() * 360.0);
        painter.translate(-c);
        // Half the 3-pixel pen lies outside the outline, so an inset of 1.5 keeps the whole stroke
        // inside the widget.
        const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        painter.setPen(QPen(QColor::fromRgba(0xFFDEDEDE), 3, Qt::SolidLine, Qt::FlatCap));
        // From -3/4 pi (clockwise on screen), sweeping a quarter turn.
        painter.drawArc(box, int(135 * 16), int(-90 * 16));
    }

private:
    const ProcessorRing& ring_;
};

}  // namespace

QColor processorLookColor(ProcessorLook look) {
    return QColor::fromRgba(look == ProcessorLook::connected ? 0xFF00FF88 : 0xFFFF4444);
}

ProcessorRing::ProcessorRing(Scheduler& scheduler, double diameter, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), diameter_(diameter) {
    setObjectName(QStringLiteral("initial_processor_ring"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // For a diameter of 36 the side is 36 + 32 = 68 and the arc's side is 42, which puts the arc
    // at (68 - 42) / 2 = 13.
    const int side = int(std::ceil(diameter_)) + 2 * kOverflow;
    setFixedSize(side, side);
    arc_ = new RingArc(*this, this);
    const int arcSide = int(std::ceil(diameter_ + 2 * kArcMargin));
    arc_->setGeometry((side - arcSide) / 2, (side - arcSide) / 2, arcSide, arcSide);
    arc_->hide();
    // Comes last because followLook sets the arc's visibility and so needs arc_ to exist.
    followLook();
}

Millis ProcessorRing::periodOf(ProcessorLook look) {
    switch (look) {
        case ProcessorLook::connected: return Millis(3000);
        case ProcessorLook::connecting: return Millis(900);
        case ProcessorLook::notConnected: break;
    }
    return Millis(1400);
}

void ProcessorRing::setLook(ProcessorLook look) {
    // Setting the same look again must not replace the running animation, or the movement would
    // start over.
    if (look == look_) return;
    look_ = look;
    followLook();
}

double ProcessorRing::motion() const { return motion_ ? motion_->value() : 0.0; }
bool ProcessorRing::moving() const { return motion_ && motion_->isRunning(); }
Millis ProcessorRing::period() const { return periodOf(look_); }

void ProcessorRing::followLook() {
    // The period is fixed when the animation is built, so a new look needs a new object. Deleting
    // the old one also drops its connection.
    delete motion_;
    motion_ = new FrameAnimation(scheduler_, periodOf(look_), this);
    // While connecting, paintEvent draws neither halo nor glow, so a tick has to renew just the
    // arc.
    connect(motion_, &FrameAnimation::ticked, this, [this] {
        if (look_ == ProcessorLook::connecting)
            arc_->update();
        else
            backdrop_.repaintFrame(rect());
    });
    // In the constructor the ring is not visible yet; showEvent starts the movement then.
    if (MotionSettings::animationsEnabled() && isVisible()) motion_->repeat();
    arc_->setVisible(look_ == ProcessorLook::connecting);
    update();
}

void ProcessorRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (motion_ && MotionSettings::animationsEnabled()) motion_->repeat();
}

void ProcessorRing::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (motion_) motion_->stop();
}

void ProcessorRing::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    backdrop_.beginPaint(painter, *event);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = processorLookColor(look_);
    const double r = diameter_ / 2;
    const double v = motion();
    const QPointF c = centre();
    if (look_ == ProcessorLook::notConnected) {
        // A halo that spreads and fades.
        painter.setPen(Qt::NoPen);
        // With a diameter of 36 the halo grows from radius 18 to 34, exactly half the side of 68,
        // and its opacity falls from 0.6 to 0. At half phase it is 8 pixels wider at 0.3.
        painter.setBrush(withAlphaF(color, (1 - v) * 0.6));
        const double spread = 16 * v;
        painter.drawEllipse(c, r + spread, r + spread);
    } else if (look_ == ProcessorLook::connected) {
        // A glow that breathes: its spread and blur follow sin(pi v).
        const double wave = std::sin(std::numbers::pi * v);
        // For r = 18 at phase 0 the solid radius is 16 and the blur 10, so the glow ends at 21.
        // The lower limit of 0 keeps a very small diameter from giving a negative radius, and the
        // blur of at least 10 keeps the division for the middle stop away from zero.
        const double solid = std::max(r + 6 * wave - 2, 0.0);
        const double blur = 20 * wave + 10;
        QRadialGradient glow(c, solid + blur / 2);
        const QColor strong = withAlphaF(color, 0.6);
        glow.setColorAt(0, strong);
        glow.setColorAt(solid / (solid + blur / 2), withAlphaF(color, 0.3));
        glow.setColorAt(1, withAlphaF(color, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(c, solid + blur / 2, solid + blur / 2);
    }
    // The ring: a tinted face inside a 3-pixel border, the symbol at half the diameter.
    face_.paint(painter, *this, QString::number(int(look_)), [&](QPainter& p) {
        // The key passed above holds just the look's number, so nothing in this block may depend
        // on the phase v.
        p.setBrush(withAlphaF(color, 0.13));
        p.setPen(QPen(color, kBorder));
        // The pen is centred on the outline, so taking off half the border puts its outer edge at
        // r: for r = 18 the stroke covers 15 to 18.
        p.drawEllipse(c, r - kBorder / 2, r - kBorder / 2);
        const double symbol = diameter_ / 2;
        paintLineIcon(p, symbolOf(look_), QRectF(c.x() - symbol / 2, c.y() - symbol / 2, symbol, symbol), color);
    });
}

}  // namespace quorvalen

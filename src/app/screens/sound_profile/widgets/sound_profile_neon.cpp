/*
 * Supplies the colours, timing curves and filled-button look shared by the sound-profile views.
 * Colours are mixed along an evenly spaced list, and alpha changes or style-sheet text are derived
 * from a colour without altering the original. The timing functions each build their curve once
 * and evaluate it at a clamped time. Applying the button style sets a style sheet and a shadow
 * effect, then leaves an event filter on the button that adjusts the shadow when the enabled state
 * changes.
 */
#include "screens/sound_profile/widgets/sound_profile_neon.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "theme/quorvalen_theme.h"

namespace quorvalen {

const QColor ProfileNeon::low = QColor::fromRgba(0xFFE0AC12);
const QColor ProfileNeon::lowMid = QColor::fromRgba(0xFFF21CC0);
const QColor ProfileNeon::highMid = QColor::fromRgba(0xFF8A55F7);
const QColor ProfileNeon::high = QColor::fromRgba(0xFF1E96F5);

// The constants are copied on the first call, so that call must come after they are initialised;
// static initialisers in other source files have no such guarantee.
const std::vector<QColor>& ProfileNeon::spectrum() {
    static const std::vector<QColor> colors{low, lowMid, highMid, high};
    return colors;
}

// Finds the pair of neighbouring colours around t and mixes each channel, alpha included. With
// four colours, t = 0.5 gives c = 1.5, so the result lies midway between the second and third.
QColor ProfileNeon::along(const std::vector<QColor>& colors, double t) {
    const int n = int(colors.size());
    const double c = std::clamp(t, 0.0, 1.0) * (n - 1);
    // At t = 1 the floor would pick the last colour, which has no right neighbour; the limit n - 2
    // keeps the last pair and f becomes 1. With fewer than two colours the bounds would cross and
    // the reads below would leave the list.
    const int i = std::clamp(int(std::floor(c)), 0, n - 2);
    const double f = c - i;
    const QColor& a = colors[size_t(i)];
    const QColor& b = colors[size_t(i + 1)];
    const auto mix = [f](double x, double y) { return x + (y - x) * f; };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

// Same low-to-high order as spectrum(), so a given t falls between the corresponding pair in both
// lists.
std::vector<QColor> ProfileNeon::inkSpectrumOf(const QuorvalenTheme& theme) {
    return {theme.inkSub, theme.inkBass, theme.inkMid, theme.inkTweeter};
}

QColor ProfileNeon::edgeOf(const QuorvalenTheme& theme) {
    QColor edge = theme.highlight;
    edge.setAlpha(36);
    return edge;
}

// Alpha is written as a whole number from 0 to 255, not as a fraction.
QString ProfileNeon::css(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QColor ProfileNeon::withAlpha(QColor color, double a) {
    color.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return color;
}

namespace {
// The start (0, 0) is implied by QEasingCurve; the two arguments are the control points, and the
// end is fixed at (1, 1).
QEasingCurve bezier(QPointF first, QPointF second) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(first, second, QPointF(1, 1));
    return curve;
}

// Limits the time, not the result, so a curve that overshoots may still return more than 1.
double along(const QEasingCurve& curve, double t) { return curve.valueForProgress(std::clamp(t, 0.0, 1.0)); }

const auto rgba = &ProfileNeon::css;

// Follows the button's enabled state with its shadow.
class ElevationFollower : public QObject {
public:
    // The button is the parent, so the follower is destroyed with it.
    explicit ElevationFollower(QPushButton* button) : QObject(button) {
        setObjectName(QStringLiteral("neon_elevation_follower"));
        button->installEventFilter(this);
    }
    // Blur and offset both follow from the elevation: 8 gives a blur of 16 and a drop of 4, while
    // 0 switches the effect off. A button without a drop-shadow effect is left alone.
    static void sync(QPushButton* button) {
        auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(button->graphicsEffect());
        if (!shadow) return;
        const double elevation = NeonFilledButtonStyle::elevationFor(button->isEnabled());
        shadow->setEnabled(elevation > 0);
        shadow->setBlurRadius(2 * elevation);
        shadow->setOffset(0, elevation / 2);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends this event after the state has changed, so isEnabled() already returns the new
        // value. The cast relies on the filter being installed on its button alone.
        if (event->type() == QEvent::EnabledChange) sync(static_cast<QPushButton*>(watched));
        // The event is passed on, so the button still repaints for its new state.
        return false;
    }
};
}  // namespace

double NeonEasing::easeOut(double t) {
    static const QEasingCurve curve = bezier({0, 0}, {0.58, 1});
    return along(curve, t);
}

double NeonEasing::easeOutCubic(double t) {
    static const QEasingCurve curve = bezier({0.215, 0.61}, {0.355, 1});
    return along(curve, t);
}

double NeonEasing::easeInOutCubic(double t) {
    static const QEasingCurve curve = bezier({0.645, 0.045}, {0.355, 1});
    return along(curve, t);
}

double NeonEasing::backEaseOut(double t) {
    static const QEasingCurve curve = bezier({0.175, 0.885}, {0.32, 1.275});
    return along(curve, t);
}

NeonFilledButtonStyle neonFilledButtonStyle(const QColor& color, const QuorvalenTheme& theme) {
    // The values are matched to the fields by position; reordering the struct's fields would swap
    // colours without an error.
    return {color, theme.onButtonFill, theme.neonTrack, ProfileNeon::withAlpha(theme.highlight, 0.35), color};
}

QString NeonFilledButtonStyle::styleSheet() const {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %5px; "
                          "font-weight: 700; padding: 0 14px; }"
                          "QPushButton:disabled { background: %3; color: %4; }")
        .arg(rgba(background), rgba(foreground), rgba(disabledBackground), rgba(disabledForeground))
        .arg(int(kCornerRadius));
}

void NeonFilledButtonStyle::applyTo(QPushButton* button) const {
    button->setStyleSheet(styleSheet());
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(button->graphicsEffect());
    if (!shadow) {
        shadow = new QGraphicsDropShadowEffect(button);
        // The button takes ownership of the effect and deletes one of another kind that it had
        // before.
        button->setGraphicsEffect(shadow);
    }
    shadow->setColor(this->shadow);
    // The follower is found by object name, as its class has no Q_OBJECT and so no type of its own
    // to search for. The test keeps repeated calls from adding further filters.
    if (!button->findChild<QObject*>(QStringLiteral("neon_elevation_follower"), Qt::FindDirectChildrenOnly))
        new ElevationFollower(button);
    // The filter reacts to later changes only, so the current state is applied once here.
    ElevationFollower::sync(button);
}

}  // namespace quorvalen

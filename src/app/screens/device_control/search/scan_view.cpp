/*
 * Draws the running search: a turning radar, a title and a card for each processor found. ScanView
 * builds its cards once in its constructor, so a changed list needs a new ScanView, and
 * scanListKey() lets the owner notice that. The radar's own animation runs only while it is
 * visible and motion is allowed. Both widgets look up the theme again when their palette or parent
 * changes.
 */
#include "screens/device_control/search/scan_view.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "core/motion/motion_settings.h"
#include "screens/device_control/models/processor_profile.h"
#include "screens/device_control/search/device_card.h"
#include "screens/device_control/search/processor_search_texts.h"
#include "screens/device_control/search/search_styles.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"
#include "widgets/plain_text_label.h"

namespace quorvalen {

namespace {
constexpr int kScanMaxWidth = 560;
constexpr int kRadarSize = 96;
}  // namespace

// The order counts as well as the contents. A processor with id a, name Amp, strength -60 and no
// profile gives "/a|Amp|-60|", and an empty list gives an empty key.
QString scanListKey(const QList<DiscoveredProcessor>& processors) {
    QString key;
    for (const DiscoveredProcessor& p : processors)
        key += QLatin1Char('/') + p.remoteId + QLatin1Char('|') + p.name + QLatin1Char('|') + QString::number(p.rssi) +
               QLatin1Char('|') + (p.profile ? p.profile->modelName : QString());
    return key;
}

SearchRadar::SearchRadar(Scheduler& scheduler, QWidget* parent)
    : AnimatedDrawing(nullptr, 0, parent), cycle_(new FrameAnimation(scheduler, Millis(2200), this)) {
    // update() has several overloads, so the one without arguments has to be picked by hand.
    connect(cycle_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
    setObjectName("search_radar");
    setFixedSize(kRadarSize, kRadarSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool SearchRadar::isTurning() const { return cycle_->isRunning(); }

// Safe to call repeatedly: a radar that already turns is left alone, so a palette change does not
// throw the sweep back to its start.
void SearchRadar::refreshMotion() {
    if (!MotionSettings::animationsEnabled()) {
        cycle_->stop();
        // The still picture is the same one no matter where in the cycle the motion was stopped.
        cycle_->setValue(0);
        update();
    } else if (!cycle_->isRunning()) {
        cycle_->repeat();
    }
}

void SearchRadar::showEvent(QShowEvent* event) {
    AnimatedDrawing::showEvent(event);
    refreshMotion();
}

void SearchRadar::hideEvent(QHideEvent* event) {
    AnimatedDrawing::hideEvent(event);
    // Saves the ticks of a radar nobody sees; showEvent() starts it again through refreshMotion().
    cycle_->stop();
}

void SearchRadar::changeEvent(QEvent* event) {
    AnimatedDrawing::changeEvent(event);
    // A hidden radar is left out, as it would start turning unseen; the next show reads the
    // setting anyway.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && isVisible())
        refreshMotion();
}

// Takes its phase from cycle_ and ignores the one passed in.
void SearchRadar::draw(QPainter& painter, double) {
    if (!hasTheme(this)) return;
    const double phase = cycle_->value();
    const QColor accent = QuorvalenTheme::of(this).accent;
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double half = width() / 2.0;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (int ring = 0; ring < 3; ++ring) {
        // The rings are a third of a cycle apart and fade as they grow, so a ring is invisible
        // when it wraps back to the centre. At phase 0.5 on the 96 pixel radar the radii are 24,
        // 40 and 8, with opacities of about 0.25, 0.08 and 0.42.
        const double p = std::fmod(ring / 3.0 + phase, 1.0);
        painter.setPen(QPen(withAlphaF(accent, 0.5 * (1 - p)), 2));
        painter.drawEllipse(centre, p * half, p * half);
    }
    const double angle = phase * 2 * std::numbers::pi;
    painter.setPen(QPen(withAlphaF(accent, 0.6), 2, Qt::SolidLine, Qt::RoundCap));
    // The y axis points down, so the sweep turns clockwise: phase 0 points right and phase 0.25
    // straight down.
    painter.drawLine(centre, centre + QPointF(std::cos(angle), std::sin(angle)) * half);
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawEllipse(centre, 6, 6);
}

ScanView::ScanView(QList<DiscoveredProcessor> processors, ConnectAction onConnect, PasswordAction passwordAction,
                   Scheduler& scheduler, const QSet<QString>& shownBefore, QWidget* parent)
    : QWidget(parent), processors_(std::move(processors)), title_(new QLabel(this)) {
    setObjectName("scan_view");
    setMaximumWidth(kScanMaxWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    title_->setObjectName("scan_title");
    title_->setAlignment(Qt::AlignCenter);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(new SearchRadar(scheduler, this), 0, Qt::AlignHCenter);
    column->addWidget(title_);
    for (const DiscoveredProcessor& processor : processors_) {
        // Calling an empty std::function would throw, so a missing action simply gives a card
        // without a trailing widget.
        QWidget* trailing = passwordAction ? passwordAction(processor) : nullptr;
        // shownBefore is read only here and not kept, so the caller may add to its set once the
        // constructor has returned.
        column->addWidget(new DeviceCard(processor, onConnect, trailing, scheduler,
                                         !shownBefore.contains(processor.remoteId), this));
    }
    restyle();
}

void ScanView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) restyle();
}

void ScanView::restyle() {
    // Without a theme the title stays without text; a later palette or parent change comes back
    // here and fills it in.
    if (!hasTheme(this)) return;
    title_->setText(processors_.isEmpty() ? processor_search_texts::searching(this)
                                          : processor_search_texts::processorsFound(this));
    applyTextStyle(title_, AppTypography::cardTitle(QuorvalenTheme::of(this).textPrimary));
}

}  // namespace quorvalen

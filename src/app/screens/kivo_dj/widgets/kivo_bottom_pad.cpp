/*
 * Paints a pad and runs its two animations, the fade between fills and the shrinking countdown.
 * setLook is where every change enters: it stores the look, then starts or drops animations by
 * comparing it with the previous one. Fade ticks pass a mixed colour to setColours, while
 * countdown ticks only repaint the face. The face keeps no copy of the look and reads the pad's
 * current one on each paint, so look_ must be replaced before an update is asked for.
 */
#include "screens/kivo_dj/widgets/kivo_bottom_pad.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/landing/charts/landing_chart_builder.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

namespace {

// Moves each channel, alpha included, in a straight line: from 0.2 to 0.6 at t 0.25 gives 0.3. t
// is not clamped, so callers keep it between 0 and 1.
QColor mixed(const QColor& from, const QColor& to, double t) {
    const auto channel = [t](double a, double b) { return a + (b - a) * t; };
    return QColor::fromRgbF(float(channel(from.redF(), to.redF())), float(channel(from.greenF(), to.greenF())),
                            float(channel(from.blueF(), to.blueF())), float(channel(from.alphaF(), to.alphaF())));
}

}  // namespace

// The pad's inside: countdown bar, border, icon and label.
class KivoBottomPad::Face : public QWidget {
public:
    explicit Face(KivoBottomPad& pad) : pad_(pad) { setMinimumSize(48, 48); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        const Look& look = pad_.look_;
        if (const std::optional<double> left = pad_.countdownLeft(); left && *left > 0) {
            p.save();
            QPainterPath clip;
            // The bar is a plain rectangle, so this clip rounds its corners to stay within the
            // border. A pad 200 wide with 0.25 left gets a bar 50 wide, shrinking towards the left
            // edge.
            clip.addRoundedRect(box.adjusted(1, 1, -1, -1), 11, 11);
            p.setClipPath(clip);
            QColor bar = lit();
            bar.setAlphaF(0.35f);
            p.fillRect(QRectF(box.left(), box.top(), box.width() * *left, box.height()), bar);
            p.restore();
        }
        const qreal line = look.highlighted ? 2 : 1;
        p.setPen(QPen(look.highlighted ? lit() : edge(), line));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so insetting by half the line width keeps the whole stroke
        // inside the widget.
        p.drawRoundedRect(box.adjusted(line / 2, line / 2, -line / 2, -line / 2), 12, 12);

        // Taken from the look's final fill, not the colour in mid-fade, so icon and label switch
        // at once while the background is still changing.
        const QColor fg = pad_.foreground();
        const TextStyle style = KivoTextStyles::heavy14(fg);
        const QFont font = style.font(this->font());
        const QFontMetrics metrics(font);
        const int size = pad_.iconSize_;
        const int gap = 4;
        const int textHeight = look.label ? metrics.height() : 0;
        // Centres icon, gap and label as one block: a 24 icon, 4 gap and 17 text height make 45,
        // starting 22.5 above the middle. Without a label the icon alone is centred.
        const double top = box.center().y() - (size + (look.label ? gap + textHeight : 0)) / 2.0;
        paintLineIcon(p, look.icon, QRectF(box.center().x() - size / 2.0, top, size, size), fg);
        if (look.label) {
            p.setFont(font);
            p.setPen(fg);
            const int room = std::max(0, width() - 16);
            p.drawText(QRectF(8, top + size + gap, room, textHeight), Qt::AlignCenter,
                       metrics.elidedText(*look.label, Qt::ElideRight, room));
        }
    }

private:
    KivoBottomPad& pad_;
};

QColor KivoBottomPad::foregroundOn(const QColor& fill) {
    return LandingChartBuilder::relativeLuminance(fill) > 0.4 ? QColor::fromRgba(0xFF0A0A0C) : KivoTextStyles::light();
}

KivoBottomPad::KivoBottomPad(Scheduler& scheduler, const QString& key, int iconSize, Look look,
                             std::function<void()> onTap, std::function<void()> onPress,
                             std::function<void()> onRelease, QWidget* parent)
    : KivoPressable(
          [&] {
              Options options;
              options.key = key;
              options.fill = look.fill;
              options.border = Qt::transparent;
              options.borderWidth = 0;
              // Must be worked out before the moves below, which may leave the callbacks empty.
              options.enabled = bool(onTap) || bool(onPress);
              options.onTap = std::move(onTap);
              options.onPress = std::move(onPress);
              options.onRelease = std::move(onRelease);
              return options;
          }(),
          nullptr, parent),
      scheduler_(scheduler),
      iconSize_(iconSize),
      face_(new Face(*this)),
      fade_(new FrameAnimation(scheduler, kFillChange, this)) {
    // The face fills the whole pad, so without this it would take the presses meant for the pad.
    face_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->addWidget(face_);
    fade_->setValue(1);
    connect(fade_, &FrameAnimation::ticked, this, [this] {
        setColours(mixed(fadeFrom_, look_.fill, fade_->value()), Qt::transparent);
    });
    // Setting the fill beforehand makes setLook see no colour change, so the first look appears
    // without a fade. The countdown is left unset in look_, so one given at construction still
    // starts.
    fadeFrom_ = look_.fill = look.fill;
    setLook(std::move(look));
}

KivoBottomPad::~KivoBottomPad() = default;

std::optional<double> KivoBottomPad::countdownLeft() const {
    if (!look_.countdownSeconds) return std::nullopt;
    // No animation exists when the requested time rounded to zero, which reads as an empty
    // countdown rather than none.
    return countdown_ ? countdown_->value() : 0.0;
}

void KivoBottomPad::setLook(Look look) {
    const bool newFill = look.fill != look_.fill;
    // Both comparisons need the old look, so they come before it is overwritten. A different
    // number of seconds during a countdown does not restart it; a look without one has to come in
    // between.
    const bool countdownStarts = look.countdownSeconds && !look_.countdownSeconds;
    look_ = std::move(look);
    if (newFill) {
        // Starting from the current fill lets a change in mid-fade carry on without a jump.
        fadeFrom_ = fill();
        fade_->setValue(0);
        fade_->animateTo(1);
    }
    if (!look_.countdownSeconds || countdownStarts) {
        delete countdown_;
        countdown_ = nullptr;
    }
    if (countdownStarts) {
        // 2.5 seconds become 2500 ms; negative times, and those that round to 0 ms, create no
        // animation.
        const qint64 ms = std::llround(std::max(0.0, *look_.countdownSeconds) * 1000);
        if (ms > 0) {
            countdown_ = new FrameAnimation(scheduler_, Millis(ms), this);
            connect(countdown_, &FrameAnimation::ticked, face_, qOverload<>(&QWidget::update));
            countdown_->setValue(1);
            countdown_->animateTo(0);
        }
    }
    applyLabel();
    face_->update();
}

void KivoBottomPad::applyLabel() {
    // A semantics label that is present but empty still wins over the visible label.
    const QString spoken = look_.semanticsLabel.value_or(look_.label.value_or(QString()));
    setAccessibleName(spoken);
    setText(spoken);
}

}  // namespace quorvalen

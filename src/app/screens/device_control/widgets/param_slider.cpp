/*
 * Draws a labelled value line above a minus button, a slider and a plus button, all driven by one
 * set of inputs. The inputs are kept in inputs_, and apply() pushes them into the child widgets
 * after construction, setInputs(), a default nudge, and a palette or parent change. Drags, nudges
 * and keypad entries travel the other way, to the owner through callbacks, and the owner answers
 * with setInputs(). Nothing is styled until a theme can be found from the widget, so a slider
 * built outside a themed parent is filled in later by changeEvent().
 */
#include "screens/device_control/widgets/param_slider.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "core/async/detach.h"
#include "screens/device_control/widgets/nudge_button.h"
#include "screens/device_control/widgets/thumb_slider.h"
#include "screens/device_control/widgets/value_keypad.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/animated_drawing.h"
#include "widgets/frame_animation.h"
#include "widgets/line_icon.h"

namespace quorvalen {

// The value text with its pencil mark: a tappable area while enabled; the old text fades out as the
// new one fades in. The large form scales the text down to fit its width.
class ValueChip : public QWidget {
public:
    static constexpr Millis kFade{160};

    ValueChip(Scheduler& scheduler, QWidget* parent) : QWidget(parent), fade_(new FrameAnimation(scheduler, kFade, this)) {
        setObjectName("param_slider_value");
        fade_->setValue(1);
        connect(fade_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
    }

    // Unchanged text returns early, so rebuilds that repeat the same value neither restart the
    // fade nor lose the text that is fading out.
    void setText(const QString& text) {
        if (text == text_) return;
        previous_ = text_;
        text_ = text;
        setAccessibleName(text);
        playFromStart(*fade_, !previous_.isEmpty());
        updateGeometry();
    }
    void setLook(const QFont& font, const QColor& color, bool editable, bool large) {
        font_ = font;
        color_ = color;
        editable_ = editable;
        large_ = large;
        setCursor(editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        updateGeometry();
        update();
    }
    bool editable() const { return editable_; }
    std::function<void()> onTap;

    // The 12 px are the 6 px inset on both sides, and the 22 px hold the 16 px pencil plus a 6 px
    // gap. A 60 px text that is editable asks for 94 px; the large form caps that at 80 and relies
    // on paintEvent() to shrink the font.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font_);
        const int width = metrics.horizontalAdvance(text_) + (editable_ ? 22 : 0) + 12;
        return {large_ ? std::min(width, 80) : width, metrics.height() + 8};
    }
    QSize minimumSizeHint() const override { return large_ ? QSize(40, sizeHint().height()) : sizeHint(); }

protected:
    // Only a release inside the chip counts, so sliding off before letting go cancels the tap. In
    // the large form apply() makes the chip transparent to the mouse and ValueLine takes the
    // release instead.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (editable_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double pencil = editable_ ? 22 : 0;
        const double room = std::max(1.0, width() - 12 - pencil);
        QFont font = font_;
        const int natural = QFontMetrics(font).horizontalAdvance(text_);
        // Shrinks in proportion to the overflow, down to 8 px. An editable chip 80 px wide has 46
        // px of room, so a text measuring 92 px at size 32 is drawn at 16. The size is fitted to
        // the new text, and the outgoing text is drawn with the same font.
        if (natural > room && natural > 0) font.setPixelSize(std::max(8, int(font.pixelSize() * room / natural)));
        painter.setFont(font);
        // The large form reads from the left, the value right after its caption.
        const Qt::Alignment align = (large_ ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
        const QRectF textBox(6, 0, room, height());
        const double t = fade_->value();
        if (t < 1 && !previous_.isEmpty()) {
            painter.setOpacity(1 - t);
            painter.setPen(color_);
            painter.drawText(textBox, align, previous_);
        }
        painter.setOpacity(t);
        painter.setPen(color_);
        painter.drawText(textBox, align, text_);
        painter.setOpacity(1);
        const double drawn = std::min(room, double(QFontMetrics(font).horizontalAdvance(text_)));
        // The large form puts the pencil 6 px behind the drawn text: 46 px of text place it at 58.
        // The small form pins it 6 px from the right edge, where the right-aligned text ends just
        // before it.
        const double pencilLeft = large_ ? 6 + drawn + 6 : width() - 6 - 16;
        if (editable_)
            paintLineIcon(painter, LineIconKind::pencil, QRectF(pencilLeft, (height() - 16) / 2.0, 16, 16),
                          withAlphaF(color_, 0.7));
    }

private:
    FrameAnimation* fade_;
    QString text_;
    QString previous_;
    QFont font_;
    QColor color_;
    bool editable_ = true;
    bool large_ = false;
};

namespace {

// The large value line: one tappable area over caption, value and trailing component.
class ValueLine : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onTap;
    // Stays false in the small form: apply() sets it only with a readout, and otherwise the chip
    // handles the tap itself.
    bool tappable = false;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (tappable && event->button() == Qt::LeftButton && onTap) onTap();
    }
};


}  // namespace

// Whether a readout is present is decided here once, because it picks the layout of the line.
// apply() comes last since it touches every child created above it.
ParamSlider::ParamSlider(Scheduler& scheduler, ParamSliderInputs inputs, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), inputs_(std::move(inputs)) {
    setObjectName("param_slider");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* line = new ValueLine(this);
    line_ = line;
    lineLayout_ = new QHBoxLayout(line_);
    lineLayout_->setContentsMargins(0, 0, 0, 0);
    lineLayout_->setSpacing(0);
    caption_ = new QLabel(line_);
    caption_->setObjectName("param_slider_label");
    chip_ = new ValueChip(scheduler_, line_);
    chip_->onTap = [this] { openKeypad(); };
    trailingGap_ = new QWidget(line_);
    trailingGap_->setFixedWidth(8);
    lineLayout_->addWidget(caption_);
    if (inputs_.readout) {
        line_->setObjectName("param_slider_value_line");
        line->onTap = [this] { openKeypad(); };
        lineLayout_->addSpacing(8);
        lineLayout_->addWidget(chip_, 1);
    } else {
        lineLayout_->addStretch(1);
        lineLayout_->addWidget(chip_);
    }
    lineLayout_->addWidget(trailingGap_);
    column->addWidget(line_);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    minus_ = new NudgeButton(scheduler_, -1, inputs_.steadyRepeat, [this] { nudge(-1); }, this);
    slider_ = new ThumbSlider(this);
    plus_ = new NudgeButton(scheduler_, +1, inputs_.steadyRepeat, [this] { nudge(+1); }, this);
    // Callbacks are copied before they run: the owner rebuilds the slider from inside them.
    slider_->onChanged = [this](double v) {
        const auto call = inputs_.onChanged;
        if (inputs_.enabled && call) call(v);
    };
    slider_->onChangeEnd = [this](double v) {
        const auto call = inputs_.onChangeEnd;
        if (inputs_.enabled && call) call(v);
    };
    row->addWidget(minus_);
    row->addWidget(slider_, 1);
    row->addWidget(plus_);
    column->addLayout(row);
    apply();
}

// Keeps the form chosen at construction: a new readout is taken only if the slider was built with
// one, and a missing one leaves the old readout in place. steadyRepeat is carried over because the
// nudge buttons received it when they were made. Both must be settled before the move overwrites
// inputs_.
void ParamSlider::setInputs(ParamSliderInputs inputs) {
    inputs.readout = inputs.readout && inputs_.readout ? inputs.readout : inputs_.readout;
    inputs.steadyRepeat = inputs_.steadyRepeat;
    inputs_ = std::move(inputs);
    apply();
}

QColor ParamSlider::accent() const {
    return inputs_.accent ? *inputs_.accent : QuorvalenTheme::of(this).accent;
}

// Safe to repeat, as it derives everything from inputs_. The early return covers a widget that has
// no theme yet, since the colours below need one.
void ParamSlider::apply() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const bool enabled = inputs_.enabled;
    const QColor accentColor = accent();
    const QColor valueColor = enabled ? accentColor : colors.textMuted;
    const QColor labelColor = enabled ? colors.textSecondary : colors.textMuted;

    if (inputs_.readout) {
        caption_->setVisible(inputs_.readout->caption.has_value());
        caption_->setText(inputs_.readout->caption.value_or(QString()));
        applyTextStyle(caption_, AppTypography::labelNormal(labelColor));
        line_->setFixedHeight(int(inputs_.readout->lineHeight));
        line_->setAccessibleName(inputs_.label);
        auto* line = static_cast<ValueLine*>(line_);
        line->tappable = enabled;
        line->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        TextStyle style;
        style.size = inputs_.readout->valueFontSize;
        style.weight = 800;
        QFont font = style.font(chip_->font());
        chip_->setText(inputs_.valueText);
        chip_->setLook(font, valueColor, enabled, true);
        // Lets the release fall through to the line, so caption and value act as one tap area and
        // openKeypad() runs once.
        chip_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    } else {
        caption_->setText(inputs_.label);
        applyTextStyle(caption_, AppTypography::labelNormal(labelColor));
        chip_->setText(inputs_.valueText);
        chip_->setLook(AppTypography::cardTitle(valueColor).font(chip_->font()), valueColor, enabled, false);
    }

    // Reparents only when the widget really changed. The previous one is hidden, not deleted, and
    // the QPointer turns null if it is destroyed elsewhere. setParent() hides a widget, hence the
    // explicit show().
    if (trailing_ != inputs_.trailing) {
        if (trailing_) trailing_->hide();
        trailing_ = inputs_.trailing;
        if (trailing_) {
            trailing_->setParent(line_);
            lineLayout_->addWidget(trailing_);
            trailing_->show();
        }
    }
    trailingGap_->setVisible(trailing_ != nullptr);

    slider_->setRange(inputs_.min, inputs_.max, inputs_.step);
    slider_->setValue(inputs_.value);
    slider_->setAccent(accentColor);
    slider_->setEnabled(enabled);
    minus_->setAccent(accentColor);
    plus_->setAccent(accentColor);
    // Each button goes inactive at its own end of the range: with value equal to max only minus
    // can still be pressed.
    minus_->setActive(enabled && inputs_.value > inputs_.min);
    plus_->setActive(enabled && inputs_.value < inputs_.max);
}

void ParamSlider::nudge(int direction) {
    if (!inputs_.enabled) return;
    if (const auto onNudge = inputs_.onNudge) {
        onNudge(direction);
        return;
    }
    // With value 9.8, step 0.5 and max 10 the sum 10.3 is clamped to 10. std::clamp requires min
    // not to exceed max.
    const double target = std::clamp(inputs_.value + direction * inputs_.step, inputs_.min, inputs_.max);
    inputs_.value = target;
    apply();
    // Runs last, after the new value is stored and shown, because the owner may rebuild or replace
    // this widget from inside the callback.
    if (const auto commit = inputs_.onChangeEnd) commit(target);
}

// The keypad's limits and start value fall back to the slider's own when the owner gives no
// separate ones. The wait may outlast this widget, so the coroutine holds a QPointer and checks it
// before use.
void ParamSlider::openKeypad() {
    if (!inputs_.enabled) return;
    QPointer<ParamSlider> self(this);
    const ParamSliderInputs& in = inputs_;
    auto showing = ValueKeypad::show(this, in.decimals, in.label, in.unit, in.keypadMax.value_or(in.max),
                                     in.keypadMin.value_or(in.min), in.keypadValue.value_or(in.value));
    // The lambda captures nothing: its arguments are kept in the coroutine frame, while captures
    // would vanish with the temporary lambda at the first suspension.
    detach(
        [](QPointer<ParamSlider> self, QCoro::Task<std::optional<double>> showing) -> QCoro::Task<void> {
            const std::optional<double> value = co_await std::move(showing);
            if (!value || !self) co_return;
            // Read after the wait, so a callback replaced by setInputs() while the keypad was open
            // is the one that runs. No value means nothing is committed.
            if (const auto commit = self->inputs_.onKeypadValue) commit(*value);
        }(self, std::move(showing)),
        "param_slider");
}

// A parent change can bring a theme within reach for the first time; a palette change calls for
// new colours.
void ParamSlider::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) apply();
    QWidget::changeEvent(event);
}

}  // namespace quorvalen

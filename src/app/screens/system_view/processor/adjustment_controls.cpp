/*
 * Shows and edits one processor setting: a slider, with slope pieces under it for a cut or a
 * distance line for the delay. refresh() derives the display from inputs_, and setInputs() is the
 * way new values come in. Dragging calls the controller's preview methods for each output, while a
 * commit hands inputs_.write a closure that sets one output. A chosen piece goes the same way
 * through writeSlope(), and its marking changes only when a refresh calls set().
 */
#include "screens/system_view/processor/adjustment_controls.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/device_control/models/processor_profile.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/widgets/param_slider.h"
#include "screens/system_view/processor/adjustment_parts.h"
#include "screens/system_view/processor/setup_texts.h"
#include "theme/quorvalen_theme.h"
#include "widgets/flow_layout.h"
#include "widgets/frame_animation.h"
#include "widgets/line_icon.h"
#include "widgets/question_dialog.h"

namespace quorvalen {

QString shortSlopeName(const Slope& slope) {
    if (slope.isOff()) return QStringLiteral("Off");
    const QString family = slope.familyLabel();
    // A family without a short form here keeps its full label, so the text can outgrow a piece;
    // paintEvent() then shrinks the font.
    const QString shortFamily = family == QLatin1String("Linkwitz-Riley") ? QStringLiteral("LR")
                                : family == QLatin1String("Butterworth")  ? QStringLiteral("BW")
                                : family == QLatin1String("Elliptic")     ? QStringLiteral("EX")
                                                                          : family;
    return shortFamily + QLatin1Char(' ') + QString::number(slope.dbPerOctave());
}

// The clamp keeps zero and negative input away from log10: 0 Hz counts as 20 Hz and gives about
// 1.301, the slider's minimum.
double logOf(double hz) { return std::log10(std::clamp(hz, 20.0, 20000.0)); }

namespace {
// The hold bar along the bottom of a held piece.
class HoldRing : public QWidget {
public:
    HoldRing(const SlopePiece* piece, QWidget* parent) : QWidget(parent), piece_(piece) {
        setObjectName("processor_adjustment_hold_ring");
        // Presses on the bar must reach the piece below it, or a hold begun there would not start.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 0, width() * piece_->holdValue(), height()), themeFor(this).warning);
    }

private:
    const SlopePiece* piece_;
};
}  // namespace

SlopePiece::SlopePiece(Scheduler& scheduler, Slope slope, bool held, std::function<void()> onChosen, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), slope_(std::move(slope)), held_(held), onChosen_(std::move(onChosen)) {
    setObjectName(held_ ? QStringLiteral("processor_adjustment_held_choice")
                        : QStringLiteral("processor_adjustment_slope_") + slope_.wire());
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(shortSlopeName(slope_));
    hold_ = std::make_unique<FrameAnimation>(scheduler_, kHold);
    if (held_) {
        ring_ = new HoldRing(this, this);
        connect(hold_.get(), &FrameAnimation::ticked, this, [this] {
            ring_->update();
            // The hold counts only on reaching the end. The value is put back to 0 first, so the
            // bar is already empty while the callback runs.
            if (hold_->value() >= 1.0) {
                hold_->setValue(0);
                if (onChosen_) onChosen_();
            }
        });
    }
}

SlopePiece::~SlopePiece() {
    letGoTimer_.cancel();
    if (question_) question_->dismiss();
}

double SlopePiece::holdValue() const { return hold_->value(); }

void SlopePiece::set(double width, bool selected, bool onItsWay) {
    setFixedSize(int(width), 48);
    selected_ = selected;
    onItsWay_ = onItsWay;
    // Placed after the resize because it reads the new size: with a height of 48 the bar covers
    // the lowest 4 pixels, from y = 44.
    if (ring_) ring_->setGeometry(0, height() - 4, this->width(), 4);
    update();
}

void SlopePiece::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& theme = themeFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double border = onItsWay_ ? 2.0 : 1.5;
    QColor fill = theme.highlight;
    fill.setAlphaF(selected_ ? 0.16 : 0.0);
    painter.setBrush(fill);
    painter.setPen(QPen(onItsWay_ ? theme.info : selected_ ? theme.textPrimary : theme.frameOutline, border));
    painter.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 10, 10);
    QFont font = this->font();
    font.setPixelSize(14);
    font.setWeight(selected_ ? QFont::ExtraBold : QFont::DemiBold);
    const QString text = shortSlopeName(slope_);
    const double room = width() - 4;
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    // Text too wide for the piece is scaled down: 60 pixels of text in a piece 49 wide has 45 of
    // room, so the size becomes int(14 * 45 / 60) = 10. It never goes below 8.
    if (natural > room && natural > 0) font.setPixelSize(std::max(8, int(14 * room / natural)));
    painter.setFont(font);
    painter.setPen(selected_ ? theme.textPrimary : theme.textSecondary);
    painter.drawText(rect(), Qt::AlignCenter, text);
    if (held_) paintLineIcon(painter, LineIconKind::touch, QRectF(width() - 18, 2, 16, 16), theme.warning);
}

void SlopePiece::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (held_ && !selected_) startHolding();
}

// A held piece is chosen by its animation, not by the release, which only winds the bar back
// wherever the pointer is. Other pieces are chosen here, and releasing outside the piece drops the
// choice.
void SlopePiece::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (held_) {
        if (!selected_) letGo();
        return;
    }
    if (!selected_ && rect().contains(event->position().toPoint()) && onChosen_) onChosen_();
}

void SlopePiece::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space && event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (selected_) return;
    // A key press does not run the hold, so a held piece asks instead. A key kept down repeats
    // this call, and confirmByQuestion() ignores it while its question is open.
    if (held_) confirmByQuestion();
    else if (onChosen_) onChosen_();
}

void SlopePiece::startHolding() {
    // A pending wind-back has to be cancelled, or it would pull the new hold towards 0 midway.
    // Each press starts from an empty bar, whatever the last one left.
    letGoTimer_.cancel();
    hold_->setValue(0);
    hold_->animateTo(1);
}

void SlopePiece::letGo() {
    if (!hold_->isRunning() && hold_->value() == 0) return;
    hold_->stop();
    letGoTimer_.cancel();
    QPointer<SlopePiece> self(this);
    // The bar stays where it was released, say at 0.5, for kLetGo before it runs back. The piece
    // may be deleted meanwhile, hence the QPointer.
    letGoTimer_ = scheduler_.singleShot(kLetGo, [self] {
        if (self) self->hold_->animateTo(0);
    });
}

void SlopePiece::confirmByQuestion() {
    if (question_) return;
    const QString title = setup_texts::highPass(this) + QStringLiteral(" · ") + shortSlopeName(slope_);
    auto* dialog = new QuestionDialog(QStringLiteral("processor_adjustment_off"),
                                      {title, QString(), l10n(this).dialogCancel(), l10n(this).dialogOk()},
                                      QuestionDialog::Tone::accent);
    if (auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("processor_adjustment_off_confirm")))
        ok->setObjectName("processor_adjustment_confirm_off");
    question_ = dialog;
    // The coroutine gets its values as parameters, which are copied into its frame; captures would
    // die with the temporary lambda while the question is still open. The piece is passed as a
    // QPointer since it may be gone by the time the answer comes.
    detach(
        [](QPointer<SlopePiece> self, QWidget* context, ModalDialog* asked) -> QCoro::Task<void> {
            auto asking = ModalDialog::open(context, asked);
            const std::optional<QVariant> answer = co_await std::move(asking);
            // Only an explicit yes chooses the slope; a missing answer or a no changes nothing.
            if (self && answer && answer->toBool() && self->onChosen_) self->onChosen_();
        }(QPointer<SlopePiece>(this), this, dialog),
        "processor_adjustment");
}

// The setting decides here which widgets exist, and refresh() only updates them, so later inputs
// must keep the same setting. A gain control for outputs 1 and 2 is named
// processor_adjustment_gain_1_2.
SettingControl::SettingControl(Scheduler& scheduler, SettingControlInputs inputs, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), inputs_(std::move(inputs)) {
    QStringList joined;
    for (int o : inputs_.outputs) joined << QString::number(o);
    const char* prefix = inputs_.setting == SystemSetting::highPass  ? "processor_adjustment_high_pass_"
                         : inputs_.setting == SystemSetting::lowPass ? "processor_adjustment_low_pass_"
                         : inputs_.setting == SystemSetting::delay   ? "processor_adjustment_delay_"
                                                                     : "processor_adjustment_gain_";
    setObjectName(QString::fromLatin1(prefix) + joined.join('_'));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    sliderFade_ = new QWidget;
    auto* fadeLayout = new QVBoxLayout(sliderFade_);
    fadeLayout->setContentsMargins(0, 0, 0, 0);
    ParamSliderInputs first;
    first.steadyRepeat = inputs_.setting == SystemSetting::gain;
    first.readout = readoutOf(parent, inputs_.caption);
    slider_ = new ParamSlider(scheduler_, first, sliderFade_);
    slider_->setObjectName(objectName() + "_slider");
    fadeLayout->addWidget(slider_);
    auto* fade = new QGraphicsOpacityEffect(sliderFade_);
    fade->setOpacity(1.0);
    // An enabled effect draws the slider through an offscreen pixmap, so it stays off until
    // refresh() needs the fading.
    fade->setEnabled(false);
    sliderFade_->setGraphicsEffect(fade);
    column->addWidget(sliderFade_);
    if (isCut()) {
        const bool phone = isPhone(parent);
        column->addSpacing(phone ? 8 : 12);
        pieceBox_ = new QWidget;
        auto* flow = new FlowLayout(pieceBox_, phone ? 4 : 8, phone ? 4 : 8);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const Slope& slope : ProcessorProfile::standardSlopes()) {
            // Only the high-pass Off gets the hold; the low-pass Off is chosen by a plain click.
            const bool held = inputs_.setting == SystemSetting::highPass && slope.isOff();
            auto* piece = new SlopePiece(scheduler_, slope, held, [this, slope] { writeSlope(slope); }, pieceBox_);
            flow->addWidget(piece);
            pieces_ << piece;
        }
        column->addWidget(pieceBox_);
    }
    if (inputs_.setting == SystemSetting::delay) {
        column->addSpacing(4);
        distance_ = new QLabel;
        distance_->setObjectName(objectName() + "_distance");
        distance_->setAlignment(Qt::AlignCenter);
        QFont font = distance_->font();
        font.setPixelSize(12);
        distance_->setFont(font);
        column->addWidget(distance_);
    }
    refresh();
}

SettingControl::~SettingControl() = default;

bool SettingControl::isCut() const {
    return inputs_.setting == SystemSetting::highPass || inputs_.setting == SystemSetting::lowPass;
}

void SettingControl::setInputs(SettingControlInputs inputs) {
    inputs_ = std::move(inputs);
    refresh();
}

QString SettingControl::distanceText() const { return distance_ ? distance_->text() : QString(); }

// The closure holds the controller and the value itself and nothing of this control, so replacing
// inputs_ does not disturb a write still running. It takes the output as its argument, leaving the
// choice of outputs to inputs_.write.
void SettingControl::writeGain(double db) {
    auto d = inputs_.controller;
    inputs_.write([d, db](int output) { return d->setGain(output, db); });
}

void SettingControl::writeDelay(double ms) {
    auto d = inputs_.controller;
    inputs_.write([d, ms](int output) { return d->setDelay(output, ms); });
}

// Takes hertz, not the slider's logarithm. Any setting but highPass ends up at the low-pass, so
// only a cut may call it.
void SettingControl::writeFrequency(double hz) {
    auto d = inputs_.controller;
    if (inputs_.setting == SystemSetting::highPass) inputs_.write([d, hz](int output) { return d->setHpfFreq(output, hz); });
    else inputs_.write([d, hz](int output) { return d->setLpfFreq(output, hz); });
}

void SettingControl::writeSlope(const Slope& slope) {
    auto d = inputs_.controller;
    if (inputs_.setting == SystemSetting::highPass)
        inputs_.write([d, slope](int output) { return d->setHpfSlope(output, slope); });
    else inputs_.write([d, slope](int output) { return d->setLpfSlope(output, slope); });
}

void SettingControl::refresh() {
    const QuorvalenTheme& theme = themeFor(this);
    const SystemViewFormat format = formatOf(this);
    const QColor colour = stateColorOf(inputs_.state, theme);
    const bool onItsWay = inputs_.state == SettingState::onItsWay;
    // The sign is kept through refreshes in the same state, so its turning does not start over
    // each time.
    if (onItsWay && !sign_) sign_ = new OnItsWaySign(scheduler_, this);
    if (!onItsWay && sign_) {
        // Deleted later, not at once: the slider may still hold the sign as its trailing widget
        // until setInputs() below hands it the empty one.
        sign_->deleteLater();
        sign_ = nullptr;
    }
    auto d = inputs_.controller;
    const QList<int> outputs = inputs_.outputs;
    ParamSliderInputs in;
    in.label = inputs_.label;
    in.accent = colour;
    in.trailing = sign_;
    in.readout = readoutOf(this, inputs_.caption);
    in.enabled = true;
    const ChannelState& c = inputs_.first;
    switch (inputs_.setting) {
        case SystemSetting::gain:
            in.value = c.gainDb;
            in.min = kGainMin;
            in.max = kGainMax;
            in.step = 0.5;
            in.valueText = format.gain(c.gainDb);
            in.onChanged = [d, outputs](double v) {
                // Each preview rebuilds the panel and with it this closure: work on copies.
                const auto device = d;
                const QList<int> each = outputs;
                for (int o : each) device->previewGain(o, v);
            };
            in.onChangeEnd = [this](double v) { writeGain(v); };
            in.onKeypadValue = [this](double v) { writeGain(v); };
            in.keypadValue = c.gainDb;
            in.keypadMin = kGainMin;
            in.keypadMax = kGainMax;
            in.decimals = 1;
            in.unit = QStringLiteral("dB");
            in.steadyRepeat = true;
            break;
        case SystemSetting::delay:
            in.value = c.delayMs;
            in.min = 0;
            in.max = kDelayMax;
            // kDelayMax is 835 of these steps, about 17.4 ms, so the upper end falls on a step.
            in.step = 1.0 / 48.0;
            in.valueText = format.delay(c.delayMs);
            // Copied to locals for the same reason as in the gain preview: the call can replace
            // the closure that holds d and outputs.
            in.onChanged = [d, outputs](double v) {
                const auto device = d;
                const QList<int> each = outputs;
                for (int o : each) device->previewDelay(o, v);
            };
            in.onChangeEnd = [this](double v) { writeDelay(v); };
            in.onKeypadValue = [this](double v) { writeDelay(v); };
            in.keypadValue = c.delayMs;
            in.keypadMin = 0;
            in.keypadMax = kDelayMax;
            in.decimals = 2;
            in.unit = QStringLiteral("ms");
            break;
        default: {
            const bool high = inputs_.setting == SystemSetting::highPass;
            const double hz = high ? c.hpfFreqHz : c.lpfFreqHz;
            const Slope slope = high ? c.hpfSlope : c.lpfSlope;
            // The slider works in log10 of the frequency, so equal travel means an equal ratio:
            // 200 Hz is 2.301 in a range of 1.301 to 4.301, a third of the way. The keypad works
            // in plain hertz.
            in.value = logOf(hz);
            in.min = std::log10(20.0);
            in.max = std::log10(20000.0);
            in.step = 0;
            in.valueText = format.frequency(hz);
            // While the slope is Off the slider is disabled and dimmed to 0.4; the pieces stay
            // usable, so a slope can be picked again.
            in.enabled = !slope.isOff();
            in.onChanged = [d, outputs, high](double v) {
                const auto device = d;
                const QList<int> each = outputs;
                const bool highPass = high;
                for (int o : each) {
                    if (highPass) device->previewHpfFreq(o, std::pow(10.0, v));
                    else device->previewLpfFreq(o, std::pow(10.0, v));
                }
            };
            in.onChangeEnd = [this](double v) { writeFrequency(std::pow(10.0, v)); };
            // Steps from the hz of this refresh and writes at once, with no preview; the next
            // refresh installs a closure with the new value.
            in.onNudge = [this, hz](int direction) { writeFrequency(steppedCutHz(direction, hz)); };
            in.onKeypadValue = [this](double v) { writeFrequency(v); };
            in.keypadValue = hz;
            in.keypadMin = 20;
            in.keypadMax = 20000;
            in.decimals = 0;
            in.unit = QStringLiteral("Hz");
            auto* fade = static_cast<QGraphicsOpacityEffect*>(sliderFade_->graphicsEffect());
            fade->setOpacity(in.enabled ? 1.0 : 0.4);
            fade->setEnabled(!in.enabled);
            const double width = isPhone(this) ? 49 : 80;
            for (SlopePiece* piece : pieces_) {
                const bool selected = piece->slope() == slope;
                piece->set(width, selected, selected && onItsWay);
            }
            break;
        }
    }
    slider_->setInputs(std::move(in));
    if (distance_) {
        distance_->setStyleSheet(QStringLiteral("color:%1;").arg(theme.textSecondary.name()));
        // A delay of 10 ms passes 3449.9952 to format.distance().
        distance_->setText(format.distance(344.99952 * c.delayMs));
    }
}

}  // namespace quorvalen

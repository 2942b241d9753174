/*
 * Shows a row of input choices and keeps it in step with the controller. What the controller
 * reports is gathered into one Reading, from which usability, the hint, the row's opacity and the
 * options' looks are derived, together with the held flag and the phone's listenable value. A
 * change in any of these leads to rebuild, which hands each option a complete new Look. An option
 * blends from the colours on screen to the new ones and, when clicked, runs the action in its
 * Look; the result comes back through the controller's signals, not through the click.
 */
#include "screens/device_control/input_row/input_source_selector.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <cmath>

#include "core/async/detach.h"
#include "core/motion/motion_settings.h"
#include "screens/device_control/quick_panel/quick_panel_texts.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/widgets/input_source_label.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "theme/text_style.h"
#include "widgets/animated_drawing.h"
#include "widgets/frame_animation.h"
#include "widgets/line_icon.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace {
constexpr int kMark = 14;

// Drops the outcome so that detach gets a task without a result. The task is taken by value and so
// lives in this coroutine's frame until it ends.
QCoro::Task<void> settle(QCoro::Task<WriteOutcome> switching) { co_await std::move(switching); }
}  // namespace

AmberPulse::AmberPulse(Scheduler& scheduler, QWidget* option)
    : QWidget(option), pulse_(new FrameAnimation(scheduler, kHalfPeriod * 2, this)) {
    // The ring covers the whole option and would otherwise take its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(option->rect());
    // The overlay is in no layout, so it watches the option's resizes to keep covering it.
    option->installEventFilter(this);
    connect(pulse_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
    // Without animations the pulse rests at 0.5, where value() is 1 - |2 * 0.5 - 1| = 1: a steady
    // ring at full strength.
    if (MotionSettings::animationsEnabled()) pulse_->repeat();
    else pulse_->setValue(0.5);
}

double AmberPulse::value() const { return 1 - std::abs(2 * pulse_->value() - 1); }

bool AmberPulse::eventFilter(QObject* watched, QEvent* event) {
    // Uses the option's rect, not its geometry, because a child is placed in its parent's
    // coordinates.
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void AmberPulse::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withAlphaF(QuorvalenTheme::of(this).warning, 0.25 + 0.75 * value()), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

SourceOption::SourceOption(Scheduler& scheduler, InputSource source, QWidget* parent)
    : QAbstractButton(parent),
      scheduler_(scheduler),
      source_(source),
      change_(new FrameAnimation(scheduler, kChange, this)),
      ring_(new ProgressRing(scheduler, kMark, this)),
      warning_(new LineIcon(LineIconKind::warning, kMark, this)) {
    setObjectName(key());
    setText(inputSourceLabel(source));
    setCheckable(true);
    setFixedHeight(kHeight);
    setMinimumWidth(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    ring_->setObjectName(key() + QStringLiteral("_on_its_way"));
    warning_->setObjectName(key() + QStringLiteral("_not_confirmed"));
    ring_->setAttribute(Qt::WA_TransparentForMouseEvents);
    warning_->setAttribute(Qt::WA_TransparentForMouseEvents);
    ring_->hide();
    warning_->hide();
    // A value of 1 means the colour change is finished, so painting uses the target colours.
    change_->setValue(1);
    connect(change_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A checkable button toggles itself before clicked is emitted. Restoring the Look's state
        // keeps the mark on the source that was read until a new reading moves it.
        setChecked(look_.selected);
        if (look_.action) look_.action();
    });
}

QString SourceOption::key() const { return QStringLiteral("input_source_") + inputSourceName(source_); }

void SourceOption::set(Look look) {
    look_ = std::move(look);
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    const QColor fill = look_.selected ? withAlphaF(look_.color, 0.18) : QColor(Qt::transparent);
    // An unconfirmed switch wins over the selected and on-its-way frames.
    const QColor frame = look_.notConfirmed                        ? theme.warning
                         : (look_.selected || look_.onItsWay) ? withAlphaF(look_.color, 0.6)
                                                                   : withAlphaF(theme.highlight, 0.12);
    // Only a change of target colours starts a transition; a rebuild that gives the same ones
    // leaves a running transition alone.
    if (fill != fill_ || frame != frame_) {
        // A new transition starts from the blend now on screen: interrupted at 0.4, it begins 40 %
        // of the way between the old start and the old target, without a jump. This has to be
        // worked out before fill_ and frame_ are overwritten.
        const double t = change_->value();
        fromFill_ = first_ ? fill : lerpColor(fromFill_, fill_, t);
        fromFrame_ = first_ ? frame : lerpColor(fromFrame_, frame_, t);
        fill_ = fill;
        frame_ = frame;
        // The first Look has no earlier colours to come from, so it appears at once, as do later
        // ones with animations off.
        if (first_ || !MotionSettings::animationsEnabled()) change_->setValue(1);
        else {
            change_->setValue(0);
            change_->animateTo(1);
        }
    }
    first_ = false;
    setChecked(look_.selected);
    // An empty action disables the button, which is how rebuild makes the whole row unusable.
    setEnabled(bool(look_.action));
    ring_->setColor(look_.color);
    ring_->setVisible(look_.onItsWay);
    warning_->setColor(theme.warning);
    warning_->setVisible(look_.notConfirmed);
    // An existing pulse is kept across Looks, so frequent rebuilds don't restart its rhythm.
    if (look_.pulsing && !pulse_) {
        pulse_ = new AmberPulse(scheduler_, this);
        pulse_->setObjectName(key() + QStringLiteral("_hint"));
        // A child created after its parent is visible stays hidden until shown.
        pulse_->show();
    } else if (!look_.pulsing && pulse_) {
        // Deleting clears the QPointer, so a later pulsing Look makes a new overlay.
        delete pulse_;
    }
    // Selection changes the font weight and a mark takes up room, so the positions can move
    // without a resize.
    placeMarks();
    update();
}

void SourceOption::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    placeMarks();
}

// A mark takes 18 px, its 14 and a gap of 4. Rebuild does not set both on one option, but a Look
// with both would get 36.
int SourceOption::marksWidth() const {
    return (look_.onItsWay ? kMark + 4 : 0) + (look_.notConfirmed ? kMark + 4 : 0);
}

QFont SourceOption::labelFont() const {
    QFont font = this->font();
    font.setPixelSize(14);
    font.setWeight(look_.selected ? QFont::Bold : QFont::Medium);
    // Leaves 12 px of margin in total. At a width of 100 with one mark the room is 70; a label 100
    // wide at 14 px is then set at int(14 * 70 / 100) = 9 px. The size stops at 6 px, and a label
    // may still be too wide there.
    const double room = width() - 12 - marksWidth();
    const double natural = QFontMetricsF(font).horizontalAdvance(text());
    // Scaled down to fit.
    if (natural > room && room > 0) font.setPixelSize(std::max(6, int(14 * room / natural)));
    return font;
}

void SourceOption::placeMarks() {
    // Marks sit left of the label, the whole centred.
    const int marks = marksWidth();
    // Measured with the fitted font that paintEvent also uses. At a width of 100, with one mark
    // and a text of 40, the mark starts at (100 - 18 - 40) / 2 = 21.
    const int textWidth = int(QFontMetricsF(labelFont()).horizontalAdvance(text()));
    int x = (width() - marks - textWidth) / 2;
    const int y = (height() - kMark) / 2;
    if (look_.onItsWay) {
        ring_->move(x, y);
        x += kMark + 4;
    }
    if (look_.notConfirmed) warning_->move(x, y);
}

void SourceOption::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    const double t = change_->value();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(lerpColor(fromFrame_, frame_, t), 1));
    painter.setBrush(lerpColor(fromFill_, fill_, t));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

    const int marks = marksWidth();
    const QFont font = labelFont();
    painter.setFont(font);
    painter.setPen(look_.selected ? theme.highlight : withAlphaF(theme.highlight, 0.7));
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
    // Repeats the centring of placeMarks and then skips the marks, 21 + 18 = 39 in the same
    // example. The two calculations must change together, or marks and label drift apart.
    const double left = (width() - marks - textWidth) / 2 + marks;
    painter.drawText(QRectF(left, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

InputSourceSelector::InputSourceSelector(Scheduler& scheduler, QColor color, ListenableValue<bool>& phoneOnProcessor,
                                         QWidget* parent)
    : QWidget(parent),
      color_(std::move(color)),
      phoneOnProcessor_(phoneOnProcessor),
      caption_(new QLabel(this)),
      lock_(new LineIcon(LineIconKind::lock, 12, this)),
      opacity_(new QGraphicsOpacityEffect(this)) {
    setObjectName("input_source_selector");
    caption_->setObjectName("input_source_caption");
    lock_->setObjectName("input_source_held");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(caption_);
    row->addWidget(lock_);
    for (size_t i = 0; i < kOrder.size(); ++i) {
        options_[i] = new SourceOption(scheduler, kOrder[i], this);
        row->addWidget(options_[i], 1);
    }
    // One effect on the whole selector dims the caption, lock and options together.
    setGraphicsEffect(opacity_);
    phoneKey_ = phoneOnProcessor_.addListener([this] { rebuild(); });
    rebuild();
}

// The listener captures this widget and has to go before it does; the listenable value must
// therefore outlive the selector.
InputSourceSelector::~InputSourceSelector() { phoneOnProcessor_.removeListener(phoneKey_); }

void InputSourceSelector::setController(std::shared_ptr<DeviceControlController> controller) {
    // Without this, a former controller still held elsewhere would keep triggering rebuilds.
    disconnect(changed_);
    disconnect(lockChanged_);
    controller_ = std::move(controller);
    if (controller_) {
        changed_ = connect(controller_.get(), &DeviceControlController::changed, this, [this] { rebuild(); });
        // The lock has its own notifier, and a switch being under way is part of what the row
        // shows.
        lockChanged_ = connect(controller_->inputSourceLock().stateNotifier(), &AsyncMutexStateNotifier::changed, this,
                               [this] { rebuild(); });
    }
    rebuild();
}

void InputSourceSelector::setHeld(bool held) {
    if (held == held_) return;
    held_ = held;
    rebuild();
}

namespace {
// While shown is false the optional fields stay empty, so callers can test them without asking
// shown first.
struct Reading {
    bool shown = false;
    std::optional<InputSource> current;
    std::optional<InputSource> switching;
    std::optional<InputSource> unconfirmed;
};

Reading readOf(const DeviceControlController* controller) {
    Reading reading;
    if (!controller || !controller->snapshot() || !controller->snapshot()->profile().hasInputSource) return reading;
    reading.shown = true;
    reading.current = controller->snapshot()->inputSource();
    const auto& lock = controller->inputSourceActivity();
    // The target counts only while the lock is held; otherwise no switch is reported.
    if (lock.held) reading.switching = lock.target;
    reading.unconfirmed = controller->unconfirmedInputSource();
    return reading;
}
}  // namespace

bool InputSourceSelector::usable() const {
    const Reading reading = readOf(controller_.get());
    return reading.shown && !held_ && reading.current && !reading.switching;
}

// The hint needs a usable row, so it disappears while a switch runs or the row is held. A current
// source of custom or bluetooth gives no hint.
bool InputSourceSelector::hint() const {
    const Reading reading = readOf(controller_.get());
    return phoneOnProcessor_.value() && usable() &&
           (reading.current == InputSource::rca || reading.current == InputSource::optical);
}

double InputSourceSelector::rowOpacity() const {
    // A running switch makes the row unusable but does not dim it; being held or lacking a current
    // source does.
    return held_ || !readOf(controller_.get()).current ? 0.5 : 1.0;
}

SourceOption* InputSourceSelector::option(InputSource source) const {
    for (SourceOption* option : options_)
        if (option->source() == source) return option;
    return nullptr;
}

void InputSourceSelector::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The caption takes its colour and text when built.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange) rebuild();
}

void InputSourceSelector::rebuild() {
    const Reading reading = readOf(controller_.get());
    setVisible(reading.shown);
    // Hidden options keep their last Look. The theme is looked up after this return, so the
    // constructor's rebuild, which has no controller yet, does not need one.
    if (!reading.shown) return;
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    caption_->setText(quick_panel_texts::input(this));
    applyTextStyle(caption_, AppTypography::labelCompact(theme.dim));
    lock_->setColor(theme.dim);
    lock_->setVisible(held_);
    const bool enabled = usable();
    const bool pulsing = hint();
    for (SourceOption* option : options_) {
        const InputSource source = option->source();
        SourceOption::Look look;
        look.color = color_;
        // An empty optional equals no source, so nothing is selected while the current source is
        // unknown.
        look.selected = reading.current == source;
        look.onItsWay = reading.switching == source;
        // The warning gives way once the source is read as current or a new switch to it is
        // running.
        look.notConfirmed = reading.unconfirmed == source && reading.current != source && reading.switching != source;
        look.pulsing = pulsing && source == InputSource::bluetooth;
        if (enabled) {
            // The option stores the action, and a strong pointer there would keep the controller
            // alive; after its end a click does nothing.
            std::weak_ptr<DeviceControlController> weak = controller_;
            look.action = [weak, source] {
                // The outcome shows through the controller's state.
                if (auto controller = weak.lock()) detach(settle(controller->setInputSource(source)), "input_source");
            };
        }
        option->set(std::move(look));
    }
    opacity_->setOpacity(rowOpacity());
}

}  // namespace quorvalen

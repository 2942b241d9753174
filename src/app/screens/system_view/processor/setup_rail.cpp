/*
 * Lays out the strip of signs beside the processor setup, scrolls it when it is too long and fades
 * the far edge while more lies beyond. Inputs arrive through setInputs(), and rebuild() recreates
 * the signs only if the set of them or the connected controller changed; otherwise refresh()
 * updates them in place. Both paths end in arrange(), which places the signs in the order of
 * signs_ and then checks the scroll position. That check, also triggered by the scroll bars,
 * drives the fade.
 */
#include "screens/system_view/processor/setup_rail.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/services/processor_connection.h"
#include "screens/system_view/processor/setup_signs.h"
#include "screens/system_view/processor/setup_texts.h"
#include "screens/system_view/widgets/edge_fade.h"
#include "screens/system_view/widgets/framed_target.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {
constexpr int kSide = 56;

// Gives a controller only while the connection is ready; in any other state the rail behaves as if
// no processor were there.
std::shared_ptr<DeviceControlController> connectedOf(const ProcessorConnection& connection) {
    return connection.status() == ProcessorStatus::ready ? connection.controller() : nullptr;
}

}  // namespace

// The scroll area, the fade and its animation must exist before rebuild(), whose layout pass uses
// them.
Rail::Rail(Scheduler& scheduler, RailInputs inputs, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), inputs_(std::move(inputs)) {
    setObjectName("processor_setup_rail");
    strip_ = new QWidget;
    scroll_ = clearScrollArea(this, false, strip_);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fade_ = new EdgeFade(inputs_.axis, this);
    fade_->setObjectName("processor_setup_rail_more");
    fading_ = std::make_unique<FrameAnimation>(scheduler_, kFade);
    connect(fading_.get(), &FrameAnimation::ticked, this, [this] { fade_->setOpacity(fading_->value()); });
    // Both bars are watched because setInputs() can change the axis. The range signal catches
    // changes of size, when the position itself may stay the same.
    for (QScrollBar* bar : {scroll_->horizontalScrollBar(), scroll_->verticalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, this, [this] { seeWhatIsBeyond(); });
        connect(bar, &QScrollBar::rangeChanged, this, [this] { seeWhatIsBeyond(); });
    }
    rebuild();
}

// Defined where FrameAnimation is a complete type, which the unique_ptr needs in order to delete
// it.
Rail::~Rail() = default;

// The wide flag matters only for a vertical rail.
int Rail::thickness() const {
    if (inputs_.axis == Qt::Horizontal) return 56;
    return inputs_.wide ? 88 : 72;
}

QStringList Rail::signKeys() const {
    QStringList keys;
    for (QWidget* sign : signs_) keys << sign->objectName();
    return keys;
}

// Most handlers read inputs_ when tapped, so new callbacks take effect even when the signs are
// kept.
void Rail::setInputs(RailInputs inputs) {
    inputs_ = std::move(inputs);
    fade_->setAlong(inputs_.axis);
    rebuild();
}

// The shape holds what decides which signs exist: a back callback, the controller's address and an
// equalizer callback. For example "1|0|0" means back is offered and no processor is ready. The
// address is included because the equalizer sign and the zero button are built around one
// controller and must be remade for another.
void Rail::rebuild() {
    const auto device = connectedOf(*inputs_.connection);
    const QString shape = QStringLiteral("%1|%2|%3").arg(bool(inputs_.onBack)).arg(quintptr(device.get())).arg(
        bool(inputs_.onInputEqualizer));
    if (shape == shape_) {
        refresh();
        return;
    }
    shape_ = shape;
    // The signs are owned by the strip but deleted here at once. zero_ has to be cleared since it
    // is not always created again and refresh() tests it.
    qDeleteAll(signs_);
    signs_.clear();
    zero_ = nullptr;
    const QuorvalenTheme& theme = findThemeData(this) ? QuorvalenTheme::of(this) : QuorvalenTheme::darkColors();
    // The icon lets the mouse through so that the tile around it gets the tap. Appending to signs_
    // also fixes the tile's place in the rail.
    const auto iconTile = [&](LineIconKind kind, const QString& tooltip, std::function<void()> tap, const char* key) {
        auto* icon = new LineIcon(kind, 28);
        icon->setColor(theme.textPrimary);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* tile = new FramedTarget(scheduler_, tooltip, std::move(tap), {}, icon, kSide, false, strip_);
        tile->setObjectName(key);
        signs_ << tile;
        return tile;
    };
    if (inputs_.onBack)
        iconTile(LineIconKind::arrowBack, l10n(this).backTooltip(), [this] { inputs_.onBack(); },
                 "processor_setup_back");
    deviceSign_ = new DeviceSign(scheduler_, inputs_.connection);
    device_ = new FramedTarget(
        scheduler_, QString(), [this] { inputs_.onDevice(); }, [this] { inputs_.onDeviceHeld(); }, deviceSign_, kSide,
        false, strip_);
    device_->setObjectName("processor_setup_device");
    signs_ << device_;
    // Starts without a tap handler; refresh() sets or removes it to match the inputs.
    system_ = new FramedTarget(scheduler_, setup_texts::system(this), {}, {},
                               new SystemSign(SystemSign::Mark::edit, 26), kSide, false, strip_);
    system_->setObjectName("processor_setup_system");
    signs_ << system_;
    // Saved settings have their tile here only while no processor is ready; otherwise the
    // processor's own tools take the place.
    if (!device) {
        iconTile(LineIconKind::save, setup_texts::savedSettings(this), [this] { inputs_.onSavedSettings(); },
                 "processor_setup_saved_rail");
    } else {
        if (inputs_.onInputEqualizer) {
            auto* tile = new FramedTarget(scheduler_, setup_texts::inputEqualizer(this),
                                          [this] { inputs_.onInputEqualizer(); }, {}, new EqualizerSign(device), kSide,
                                          false, strip_);
            tile->setObjectName("processor_setup_equalizer");
            signs_ << tile;
        }
        zero_ = new ZeroProcessorButton(device, scheduler_, inputs_.sessionOpen, inputs_.isSessionOpenNow,
                                        inputs_.afterSessionFound, strip_);
        zero_->setObjectName("processor_setup_zero");
        signs_ << zero_;
    }
    // Children added to a parent that is already visible stay hidden until shown.
    for (QWidget* sign : signs_) sign->show();
    refresh();
}

// Updates what can change while the shape stays the same: the tooltip, the device sign, the system
// tap and the lock.
void Rail::refresh() {
    const bool connected = connectedOf(*inputs_.connection) != nullptr;
    device_->setTooltipText(connected ? setup_texts::disconnect(this) : setup_texts::processor(this));
    deviceSign_->refresh();
    if (inputs_.onSystem) system_->setOnTap([this] {
            if (inputs_.onSystem) inputs_.onSystem();
        });
    else system_->setOnTap({});
    if (zero_) zero_->setLocked(inputs_.sessionOpen);
    arrange();
}

void Rail::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The tiles' icons take their colours when built.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange) {
        // Colours and language are not part of the shape, so it is emptied to force a rebuild. A
        // computed shape contains separators and can never equal the empty one.
        shape_.clear();
        rebuild();
    }
}

void Rail::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Works in two directions, along the axis and across it, where each sign is centred. With a gap g,
// two signs 56 long start at g and 2g + 56, and the total comes to 3g + 112.
void Rail::arrange() {
    const bool across = inputs_.axis == Qt::Horizontal;
    int along = kGap;
    const int thick = across ? height() : width();
    for (QWidget* sign : signs_) {
        const QSize s = sign->sizeHint().expandedTo(sign->minimumSize());
        const int a = across ? s.width() : s.height();
        const int c = across ? s.height() : s.width();
        if (across) sign->setGeometry(along, (thick - c) / 2, a, c);
        else sign->setGeometry((thick - c) / 2, along, c, a);
        along += a + kGap;
    }
    along = along - kGap + kGap;
    // The strip is at least as long as the rail and grows past it when the signs need more, which
    // is what gives the scroll area something to scroll.
    if (across) strip_->setFixedSize(std::max(along, width()), thick);
    else strip_->setFixedSize(thick, std::max(along, height()));
    scroll_->setGeometry(rect());
    // The fade covers only the far end, right or bottom, and is raised to lie over the scroll
    // area.
    if (across) fade_->setGeometry(width() - kFadeDepth, 0, kFadeDepth, height());
    else fade_->setGeometry(0, height() - kFadeDepth, width(), kFadeDepth);
    fade_->raise();
    seeWhatIsBeyond();
}

void Rail::seeWhatIsBeyond() {
    const bool across = inputs_.axis == Qt::Horizontal;
    QScrollBar* bar = across ? scroll_->horizontalScrollBar() : scroll_->verticalScrollBar();
    // The strip ends in an empty gap, so a remainder of up to one gap hides no sign and doesn't
    // count.
    const bool beyond = std::max(0, bar->maximum() - bar->value()) > kGap;
    if (beyond == moreBeyond_) return;
    QPointer<Rail> self(this);
    // The change is applied from the scheduler rather than inside the layout or scroll signal. The
    // rail may be destroyed before then, hence the guarded pointer, and repeated requests for the
    // same state stop at the second test.
    scheduler_.singleShot(Millis(0), [self, beyond] {
        if (!self || beyond == self->moreBeyond_) return;
        self->moreBeyond_ = beyond;
        // With no motion time the fade jumps to its end value instead of animating.
        if (motionFor(self, kFade).count() == 0) {
            self->fading_->setValue(beyond ? 1 : 0);
        } else {
            self->fading_->animateTo(beyond ? 1 : 0);
        }
    });
}

}  // namespace quorvalen

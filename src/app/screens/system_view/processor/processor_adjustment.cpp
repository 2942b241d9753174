/*
 * Edits one setting of one way, with a single control for all its outputs or one control per
 * output. setInputs stores what the owner passes and calls refresh, which hides everything without
 * a snapshot, places the tabs and reads the way's channels. While the setting, the agreement flag
 * and the channel indexes stay the same, the existing controls are fed new values; otherwise
 * rebuildControls replaces them. Writes go out through onWrite together with the output they
 * concern, and closing or choosing a tab is left to the owner's callbacks.
 */
#include "screens/system_view/processor/processor_adjustment.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "screens/device_control/services/device_control_controller.h"
#include "screens/system_view/processor/adjustment_parts.h"
#include "screens/system_view/widgets/edge_fade.h"
#include "screens/system_view/processor/setup_texts.h"
#include "screens/system_view/system_view_colors.h"

namespace quorvalen {

namespace {
// Values are compared exactly, and a cut agrees only if frequency and slope both match: two high
// passes at 80 Hz with different slopes give false. Routing leaves the switch and reaches the
// throw.
bool sameOn(SystemSetting setting, const ChannelState& a, const ChannelState& b) {
    switch (setting) {
        case SystemSetting::gain: return a.gainDb == b.gainDb;
        case SystemSetting::highPass: return a.hpfFreqHz == b.hpfFreqHz && a.hpfSlope == b.hpfSlope;
        case SystemSetting::lowPass: return a.lpfFreqHz == b.lpfFreqHz && a.lpfSlope == b.lpfSlope;
        case SystemSetting::delay: return a.delayMs == b.delayMs;
        case SystemSetting::polarity: return a.polarityInverted == b.polarityInverted;
        case SystemSetting::mute: return a.muted == b.muted;
        case SystemSetting::routing: break;
    }
    throw std::invalid_argument("Invalid argument (setting): is not kept on a channel: see ProcessorSnapshot.routingOf");
}
}  // namespace

bool doOutputsAgreeOn(SystemSetting setting, const std::vector<ChannelState>& channels) {
    // Called only for its throw, and before the empty check, so routing is refused for an empty
    // list too.
    if (setting == SystemSetting::routing) sameOn(setting, {}, {});
    if (channels.empty()) return true;
    return std::all_of(channels.begin(), channels.end(),
                       [&](const ChannelState& c) { return sameOn(setting, channels.front(), c); });
}

QString ProcessorAdjustment::labelOf(const QWidget* context, SystemSetting setting) {
    switch (setting) {
        case SystemSetting::gain: return setup_texts::gain(context);
        case SystemSetting::highPass: return setup_texts::highPass(context);
        case SystemSetting::lowPass: return setup_texts::lowPass(context);
        case SystemSetting::delay: return setup_texts::delay(context);
        case SystemSetting::polarity:
        case SystemSetting::mute: throw std::invalid_argument("Invalid argument (setting): is changed on the card itself");
        case SystemSetting::routing:
            throw std::invalid_argument("Invalid argument (setting): has a control of its own: RoutingAdjustment");
    }
    throw std::invalid_argument("Invalid argument (setting)");
}

ProcessorAdjustment::ProcessorAdjustment(Scheduler& scheduler, ProcessorAdjustmentInputs inputs, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), inputs_(std::move(inputs)) {
    setObjectName("processor_adjustment");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    heading_ = new Heading(scheduler_, [this] {
        if (inputs_.onClose) inputs_.onClose();
    }, this);
    column->addWidget(heading_);
    column->addSpacing(8);
    tabs_ = new SettingTabs([this](SystemSetting setting) {
        if (inputs_.onSetting) inputs_.onSetting(setting);
    }, this);
    column->addWidget(tabs_);
    column->addSpacing(8);
    column_ = new QWidget;
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(0, 0, 0, 12);
    columnLayout_->setSpacing(12);
    scroll_ = clearScrollArea(this, true, column_);
    column->addWidget(scroll_, 1);
    refresh();
}

ProcessorAdjustment::~ProcessorAdjustment() = default;

void ProcessorAdjustment::setInputs(ProcessorAdjustmentInputs inputs) {
    inputs_ = std::move(inputs);
    refresh();
}

// The order is that of via.outputs, not of the snapshot, and an output without a channel is left
// out: outputs 3, 7, 2 with no channel 7 give channels 3 and 2. The controller must not be null,
// which refresh checks first.
std::vector<ChannelState> ProcessorAdjustment::channels() const {
    std::vector<ChannelState> list;
    const auto& snapshot = inputs_.controller->snapshot();
    if (!snapshot) return list;
    for (int output : inputs_.via.outputs)
        for (const ChannelState& channel : snapshot->channels())
            if (channel.index == output) list.push_back(channel);
    return list;
}

void ProcessorAdjustment::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (lying_ != isPhoneLying(this)) refresh();
}

void ProcessorAdjustment::refresh() {
    const bool hasSnapshot = inputs_.controller && inputs_.controller->snapshot();
    heading_->setVisible(hasSnapshot);
    tabs_->setVisible(hasSnapshot);
    scroll_->setVisible(hasSnapshot);
    if (!hasSnapshot) return;
    lying_ = isPhoneLying(this);
    const QuorvalenTheme& theme = themeFor(this);
    heading_->set(inputs_.via.label, viaInkOf(inputs_.via.role, theme),
                  inputs_.via.unverified || inputs_.state == SettingState::refused);
    tabs_->setSetting(inputs_.setting);
    // On a lying phone the tabs sit at the end of the heading.
    if (lying_ && tabs_->parentWidget() == this) {
        layout()->removeWidget(tabs_);
        heading_->setTrailing(tabs_);
    } else if (!lying_ && tabs_->parentWidget() != this) {
        heading_->setTrailing(nullptr);
        // Taking on a new parent hides a widget, hence the show below. Index 2 puts the tabs back
        // after the heading at 0 and the spacing at 1.
        tabs_->setParent(this);
        static_cast<QVBoxLayout*>(layout())->insertWidget(2, tabs_);
        tabs_->show();
    }
    const std::vector<ChannelState> list = channels();
    // The shape holds no values: with agreeing outputs 2 and 3 it ends in 1,2,3 whatever their
    // gain. A new gain thus reaches the control in place and does not replace it in the middle of
    // a drag.
    QStringList shape{QString::number(int(inputs_.setting)), inputs_.outputsAgree ? "1" : "0"};
    for (const ChannelState& c : list) shape << QString::number(c.index);
    if (shape.join(',') != controlsShape_) {
        controlsShape_ = shape.join(',');
        rebuildControls(list);
        return;
    }
    for (qsizetype i = 0; i < controls_.size(); ++i) controls_[i]->setInputs(controlInputs(list, i));
}

SettingControlInputs ProcessorAdjustment::controlInputs(const std::vector<ChannelState>& list, qsizetype index) const {
    SettingControlInputs in;
    in.controller = inputs_.controller;
    in.setting = inputs_.setting;
    in.state = inputs_.state;
    std::optional<int> output;
    if (inputs_.outputsAgree) {
        // One control writes to all outputs and shows the first one's values; an empty list leaves
        // in.first at its default.
        for (const ChannelState& c : list) in.outputs << c.index;
        if (!list.empty()) in.first = list.front();
        in.label = labelOf(this, inputs_.setting);
    } else {
        in.first = list.at(size_t(index));
        in.outputs = {in.first.index};
        output = in.first.index;
        // Indexes start at 0 and captions at 1: index 2 is shown as 3.
        in.caption = setup_texts::output(this) + QString::number(in.first.index + 1);
        in.label = *in.caption;
    }
    auto onWrite = inputs_.onWrite;
    in.write = [onWrite, output](PerOutputWrite write) {
        if (onWrite) onWrite(output, std::move(write));
    };
    return in;
}

void ProcessorAdjustment::rebuildControls(const std::vector<ChannelState>& list) {
    // The controls go first, as deleting a layout item does not delete its widget; the loop then
    // clears what remains, such as the old stretch.
    qDeleteAll(controls_);
    controls_.clear();
    while (QLayoutItem* item = columnLayout_->takeAt(0)) delete item;
    const qsizetype count = inputs_.outputsAgree ? 1 : qsizetype(list.size());
    for (qsizetype i = 0; i < count; ++i) {
        auto* control = new SettingControl(scheduler_, controlInputs(list, i), column_);
        columnLayout_->addWidget(control);
        controls_ << control;
    }
    columnLayout_->addStretch(1);
    // A selected slope starts in sight.
    QPointer<ProcessorAdjustment> self(this);
    // Runs from the event loop, when the new controls can have been laid out. The panel may be
    // gone by then, and controls_ is read at that time, so a rebuild in between does no harm.
    scheduler_.singleShot(Millis(0), [self] {
        if (!self) return;
        for (SettingControl* control : self->controls_)
            for (SlopePiece* piece : control->pieces())
                if (piece->isSelected()) self->scroll_->ensureWidgetVisible(piece, 0, 0);
    });
}

}  // namespace quorvalen

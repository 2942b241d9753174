/*
 * Shows the ways of the plan as cards on which the user picks output channels, with notes for
 * refused cuts and warnings and a button that builds the steps. The widgets are created once from
 * the plan and profile present at construction; refresh() then fills in texts, colors and
 * selection from the controller. A click on a chip does not alter the chip itself: it passes a new
 * channel list to the controller, and the next refresh() shows the result. The view therefore
 * keeps no mapping of its own. Theme, parent and language changes run the same refresh.
 */
#include "screens/device_control/widgets/auto_mapping_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>

#include "screens/device_control/search/search_styles.h"
#include "screens/device_control/services/zero_writes.h"
#include "screens/device_control/state/auto_apply_controller.h"
#include "screens/device_control/widgets/auto_texts.h"
#include "screens/device_control/widgets/channel_chip.h"
#include "screens/device_control/widgets/framed_card.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "theme/text_style.h"
#include "utils/fixed_decimals.h"
#include "widgets/flow_layout.h"
#include "widgets/line_icon.h"
#include "widgets/plain_text_label.h"
#include "widgets/slide_in_effect.h"

namespace quorvalen {

namespace {

// Takes the color by value, so the theme's own color stays as it is.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(alpha);
    return color;
}

// Plain text format makes Qt show characters such as < literally instead of reading them as rich
// text.
QLabel* plainLabel(QWidget* parent, const char* key = nullptr) {
    auto* label = new QLabel(parent);
    if (key) label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Channels count from 0 inside and from 1 on screen: channel 0 reads "Ch 1".
QString channelName(int channel) { return QStringLiteral("Ch ") + QString::number(channel + 1); }

// The targets of a way on one line: gain, cuts, delay and an inverted polarity.
QString targetsLine(const ViaTarget& via) {
    // A target that is not set leaves no gap, because the separator goes only between parts that
    // exist. The tests ask whether a value is present, so a gain of 0 is still listed.
    QStringList parts;
    if (via.gainDb) parts << gainWriteText(*via.gainDb);
    if (via.hpfHz) parts << QStringLiteral("HPF ") + fixedDecimals(*via.hpfHz, 0) + QStringLiteral(" Hz");
    if (via.lpfHz) parts << QStringLiteral("LPF ") + fixedDecimals(*via.lpfHz, 0) + QStringLiteral(" Hz");
    if (via.delayMs) parts << delayWriteText(*via.delayMs);
    if (via.polarityInverted) parts << QString::fromUtf8("180°");
    return parts.join(QString::fromUtf8("  ·  "));
}

}  // namespace

// One way's card: its label and channels, its targets and a chip per processor channel.
class ViaMappingCard : public FramedCard {
public:
    // Needs a controller that holds a plan, and a position below the number of its ways. Label
    // text, channel text and colors stay unset here until refresh().
    ViaMappingCard(std::shared_ptr<AutoApplyController> controller, int position, Scheduler& scheduler, QWidget* parent)
        : FramedCard(scheduler, Millis(200), parent),
          controller_(std::move(controller)),
          scheduler_(scheduler),
          label_(plainLabel(this)),
          channels_(plainLabel(this)),
          targets_(plainLabel(this)) {
        const ViaTarget& via = controller_->plan()->vias()[size_t(position)];
        viaId_ = via.viaId;
        setObjectName(QStringLiteral("dc_auto_via_") + viaId_);
        channels_->setObjectName(QStringLiteral("dc_auto_via_channels_") + viaId_);
        // Undoes the wrapping from plainLabel(), so the channel list stays on one line at the
        // right of the header.
        channels_->setWordWrap(false);
        channels_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 14, 16, 14);
        column->setSpacing(8);
        auto* header = new QHBoxLayout;
        header->addWidget(label_, 1);
        header->addWidget(channels_);
        column->addLayout(header);
        targets_->setText(targetsLine(via));
        // A way without targets hides the label, so the layout leaves no empty row.
        targets_->setVisible(!targets_->text().isEmpty());
        column->addWidget(targets_);
        auto* chipsHolder = new QWidget(this);
        auto* chips = new FlowLayout(chipsHolder, 8, 8);
        chips->setContentsMargins(0, 2, 0, 0);
        const ProcessorProfile* profile = controller_->profile();
        // Chips are added in channel order, so an index in chips_ is the channel number, which
        // refresh() relies on. Without a profile the card has no chips.
        for (int ch = 0; profile && ch < profile->channels; ++ch) {
            auto* chip = new ChannelChip(channelName(ch), scheduler, chipsHolder);
            chip->setObjectName(QStringLiteral("dc_auto_chip_%1_%2").arg(viaId_).arg(ch));
            // Captures ch by value, since the loop variable is gone by the time of a click.
            connect(chip, &QAbstractButton::clicked, this, [this, ch] { toggle(ch); });
            chips->addWidget(chip);
            chips_.push_back(chip);
        }
        column->addWidget(chipsHolder);
    }

    // Expects a plan to be present; MappingView::refresh() checks that before it calls the cards.
    void refresh() {
        label_->setText(planViaLabel(controller_->plan()->vias(), viaId_).toUpper());
        // A way without an entry in the mapping is treated like one with an empty list.
        const auto entry = controller_->mapping().find(viaId_);
        const std::vector<int> mine = entry == controller_->mapping().end() ? std::vector<int>{} : entry->second;
        QStringList names;
        for (int ch : mine) names << channelName(ch);
        const QString channelsText = names.isEmpty() ? auto_texts::noChannel(this) : names.join(QString::fromUtf8(" · "));
        // Replaces the text and slides it in only when it differs; otherwise a refresh for a mere
        // color change would replay the movement.
        if (channelsText != channels_->text()) {
            // The label is empty only before its first fill, which passes false as the last
            // argument of slideIn(); later changes pass true.
            const bool first = channels_->text().isEmpty();
            channels_->setText(channelsText);
            slideIn(channels_, scheduler_, Millis(200), SlideDistance{}, !first);
        }
        const std::set<int> taken = controller_->channelsTakenBy(viaId_);
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        // A way without channels is marked in the warning color, on both the frame and the channel
        // text.
        const QColor state = mine.empty() ? colors.warning : colors.accent;
        setFrame(withAlpha(state, 0.4), 1.2);
        setFill(colors.surface);
        applyTextStyle(label_, AppTypography::labelNormal(colors.textPrimary));
        applyTextStyle(channels_, AppTypography::labelNormal(state));
        applyTextStyle(targets_, AppTypography::bodySmall(colors.textSecondary));
        for (int ch = 0; ch < int(chips_.size()); ++ch) {
            ChannelChip* chip = chips_[size_t(ch)];
            const bool selected = std::find(mine.begin(), mine.end(), ch) != mine.end();
            // Selection wins over being taken, so the user can still remove a channel from this
            // way. With 1 selected here and 2 held by another way, chip 1 stays enabled and chip 2
            // is disabled.
            const bool isTaken = !selected && taken.contains(ch);
            chip->setEnabled(!isTaken);
            chip->setProperty("selected", selected);
            const QColor border = selected ? colors.accent : colors.border;
            const QColor fill = selected ? withAlpha(colors.accent, 0.14) : colors.surfaceRaised;
            const QColor ink = isTaken ? colors.textMuted : selected ? colors.accent : colors.textPrimary;
            chip->setLook({ink, fill, border});
        }
    }

private:
    // Works on a copy of the list, so the mapping changes only through the controller. From {0,
    // 2}, a click on 2 gives {0}, and a click on 1 gives {0, 2, 1}, which the controller sorts. A
    // channel held by another way returns early without storing anything.
    void toggle(int channel) {
        const auto entry = controller_->mapping().find(viaId_);
        std::vector<int> mine = entry == controller_->mapping().end() ? std::vector<int>{} : entry->second;
        const auto at = std::find(mine.begin(), mine.end(), channel);
        if (at != mine.end()) mine.erase(at);
        else if (!controller_->channelsTakenBy(viaId_).contains(channel)) mine.push_back(channel);
        else return;
        // An accepted change also empties the controller's steps, so they have to be built again
        // from the new mapping.
        controller_->setChannelsForVia(viaId_, mine);
    }

    std::shared_ptr<AutoApplyController> controller_;
    Scheduler& scheduler_;
    QString viaId_;
    QLabel* label_;
    QLabel* channels_;
    QLabel* targets_;
    std::vector<ChannelChip*> chips_;
};

// The controller must hold a plan here, as it is read without a check. The refusal and warning
// boxes are created only when the plan has such entries, which is why later code tests their
// pointers.
MappingView::MappingView(std::shared_ptr<AutoApplyController> controller, Scheduler& scheduler, QWidget* parent)
    : QScrollArea(parent), controller_(std::move(controller)), start_(new QPushButton) {
    QVBoxLayout* column = addScrollingColumn(this, QStringLiteral("dc_auto_mapping"));
    QWidget* content = widget();
    column->setContentsMargins(4, 8, 4, 16);
    column->setSpacing(12);
    title_ = plainLabel(content, "dc_auto_mapping_title");
    text_ = plainLabel(content);
    column->addWidget(title_);
    column->addWidget(text_);
    const AlignmentPlan& plan = *controller_->plan();
    for (int i = 0; i < int(plan.vias().size()); ++i) {
        // Qt deletes the cards along with content; cards_ merely points to them for refreshing.
        auto* card = new ViaMappingCard(controller_, i, scheduler, content);
        cards_.push_back(card);
        column->addWidget(card);
    }
    if (!plan.unrecognizedCuts().empty()) {
        refusal_ = new FramedCard(scheduler, Millis(0), content);
        refusal_->setObjectName("dc_auto_plan_refused");
        auto* box = new QVBoxLayout(refusal_);
        box->setContentsMargins(16, 14, 16, 14);
        auto* head = new QHBoxLayout;
        auto* icon = new LineIcon(LineIconKind::block, 20, refusal_);
        icon->setObjectName("dc_auto_refused_icon");
        refusalTitle_ = plainLabel(refusal_);
        head->addWidget(icon);
        head->addWidget(refusalTitle_, 1);
        box->addLayout(head);
        refusalNote_ = plainLabel(refusal_, "dc_auto_refused_note");
        box->addWidget(refusalNote_);
        column->addWidget(refusal_);
    }
    if (!plan.warnings().empty()) {
        warnings_ = new FramedCard(scheduler, Millis(0), content);
        warnings_->setObjectName("dc_auto_plan_warnings");
        auto* box = new QVBoxLayout(warnings_);
        box->setContentsMargins(16, 14, 16, 14);
        auto* head = new QHBoxLayout;
        auto* icon = new LineIcon(LineIconKind::info, 20, warnings_);
        icon->setObjectName("dc_auto_warnings_icon");
        warningsTitle_ = plainLabel(warnings_);
        head->addWidget(icon);
        head->addWidget(warningsTitle_, 1);
        box->addLayout(head);
        warningsList_ = plainLabel(warnings_, "dc_auto_warnings_list");
        box->addWidget(warningsList_);
        column->addWidget(warnings_);
    }
    // The button was created without a parent, so content takes ownership of it here.
    start_->setParent(content);
    start_->setObjectName("dc_auto_build_steps");
    start_->setMinimumHeight(46);
    start_->setCursor(Qt::PointingHandCursor);
    connect(start_, &QPushButton::clicked, this, [this] { controller_->buildSteps(); });
    column->addSpacing(4);
    column->addWidget(start_);
    // Takes up spare height at the bottom, so the cards stay together at the top of a tall window.
    column->addStretch(1);
}

// Lets the base class handle the event first, then redraws for the changes that can alter colors
// or texts.
void MappingView::changeEvent(QEvent* event) {
    QScrollArea::changeEvent(event);
    const QEvent::Type type = event->type();
    if (type == QEvent::PaletteChange || type == QEvent::ParentChange || type == QEvent::LanguageChange) refresh();
}

void MappingView::refresh() {
    // Without a theme there are no colors to apply, so the call does nothing and a later refresh
    // has to fill the view.
    if (!hasTheme(this) || !controller_->plan()) return;
    // Must come before restyle(), which picks the icon color from the button's enabled state.
    start_->setEnabled(controller_->canStart());
    restyle();
    for (ViaMappingCard* card : cards_) card->refresh();
    const AlignmentPlan& plan = *controller_->plan();
    // The lambda turns way ids into the labels shown on the cards, so the note uses the same
    // names. It borrows plan by reference and is meant for use within this call.
    if (refusalNote_)
        refusalNote_->setText(
            plan.unrecognizedCutsNote([&plan](const QString& id) { return planViaLabel(plan.vias(), id); }));
    if (warningsList_) {
        QStringList lines;
        for (const PlanWarning& warning : plan.warnings()) lines << QString::fromUtf8("• ") + warning.text;
        warningsList_->setText(lines.join(QLatin1Char('\n')));
    }
    // The caption depends on the mapping alone, while the enabled state follows canStart(). With
    // two ways unmapped, their labels follow the opening text, separated by a comma.
    if (controller_->isMappingComplete()) {
        start_->setText(auto_texts::start(this));
    } else {
        QStringList missing;
        for (const QString& id : controller_->unmappedVias()) missing << planViaLabel(plan.vias(), id);
        start_->setText(auto_texts::missingWays(this) + missing.join(QStringLiteral(", ")));
    }
}

// Sets the texts as well as the colors, so a language change needs no separate path.
void MappingView::restyle() {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    title_->setText(auto_texts::mappingTitle(this));
    text_->setText(auto_texts::mappingText(this));
    applyTextStyle(title_, AppTypography::cardTitle(colors.textPrimary));
    applyTextStyle(text_, AppTypography::bodySmall(colors.textSecondary));
    if (refusal_) {
        refusal_->setFrame(colors.danger, 1.2);
        refusal_->setFill(withAlpha(colors.danger, 0.08));
        // Relies on the box holding a single LineIcon, the one added in the constructor;
        // findChild() would return just one of several.
        refusal_->findChild<LineIcon*>()->setColor(colors.danger);
        refusalTitle_->setText(auto_texts::refusedTitle(this));
        applyTextStyle(refusalTitle_, AppTypography::body(colors.danger));
        applyTextStyle(refusalNote_, AppTypography::bodySmall(colors.textSecondary));
    }
    if (warnings_) {
        warnings_->setFrame(colors.warning, 1.2);
        warnings_->setFill(withAlpha(colors.warning, 0.08));
        warnings_->findChild<LineIcon*>()->setColor(colors.warning);
        warningsTitle_->setText(auto_texts::warningsTitle(this));
        applyTextStyle(warningsTitle_, AppTypography::body(colors.warning));
        applyTextStyle(warningsList_, AppTypography::bodySmall(colors.textSecondary));
    }
    // The stylesheet does not recolor the icon, so the color for the enabled or disabled state is
    // chosen here.
    start_->setIcon(lineIcon(LineIconKind::play, start_->isEnabled() ? colors.onButtonFill : colors.textMuted, 18));
    // The arguments fill %1 to %4 in order: text and background when enabled, then both when
    // disabled. QColor::name() gives #RRGGBB without alpha, so a translucent theme color would
    // appear opaque here.
    start_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 12px; "
                                         "padding: 0 18px; font-size: 15px; font-weight: 700; }"
                                         "QPushButton:disabled { color: %3; background: %4; }")
                              .arg(colors.onButtonFill.name(), colors.buttonFill.name(), colors.textMuted.name(),
                                   colors.trackInactive.name()));
}

}  // namespace quorvalen

/*
 * Shows one equalizer band's value and offers the actions that change it or move to a neighbouring
 * band. Each setInputs call rebuilds the button actions from the given state, and an action that
 * does not apply is set to null. Steps count from the standing value, which is the target on its
 * way if there is one and the known gain otherwise. The value display follows the same priority
 * and adds a retry when a requested value was not confirmed. Nothing here changes a gain itself;
 * requests go out through the callbacks in the inputs.
 */
#include "screens/device_control/input_equalizer/input_equalizer_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "screens/device_control/input_equalizer/equalizer_signs.h"
#include "screens/device_control/input_equalizer/equalizer_target.h"
#include "screens/device_control/input_equalizer/input_equalizer_texts.h"
#include "screens/device_control/services/device_control_controller.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen {

namespace texts = input_equalizer_texts;

namespace {
constexpr int kLowest = -120;
constexpr int kHighest = 120;

// Only the text colour is replaced in a copy of the label's palette, so its other colours stay as
// they are.
void paint(QWidget* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// The band's target on its way: the controller's, else 0 while zeroing a band not at 0.
std::optional<int> onTheWayOf(const ControlsInputs& in) {
    const auto onTheWay = in.controller->inputEqualizerOnTheWay();
    if (auto found = onTheWay.find(in.band); found != onTheWay.end()) return found->second;
    // While zeroing, a band already at 0 has nothing on its way and falls through to no target.
    if (in.controller->isZeroingInputEqualizer() && in.band < int(in.gains.size()) && in.gains[size_t(in.band)] != 0)
        return 0;
    return std::nullopt;
}

// With a gain of 20 and a target of 25 on its way this gives 25. A band beyond the known gains
// counts as 0.
int standingOf(const ControlsInputs& in) {
    if (auto way = onTheWayOf(in)) return *way;
    return in.band < int(in.gains.size()) ? in.gains[size_t(in.band)] : 0;
}
}  // namespace

EqualizerValue::EqualizerValue(Scheduler& scheduler, QWidget* parent) : QWidget(parent) {
    onTheWay_ = new Turning(scheduler, 18);
    onTheWay_->setObjectName("input_eq_on_the_way");
    retry_ = new QToolButton;
    retry_->setObjectName("input_eq_not_confirmed");
    retry_->setAutoRaise(true);
    retry_->setIconSize(QSize(22, 22));
    retry_->setCursor(Qt::PointingHandCursor);
    connect(retry_, &QToolButton::clicked, this, [this] {
        if (onRetry_) {
            // The copy keeps the function alive during the call, because the request may lead back
            // to setInputs, which clears onRetry_.
            auto retry = onRetry_;
            retry();
        }
    });
    number_ = new QLabel;
    number_->setObjectName("input_eq_value");
    QFont big(AppTypography::tabularFamily());
    big.setPixelSize(30);
    big.setWeight(QFont::Bold);
    number_->setFont(big);
    number_->setAlignment(Qt::AlignCenter);
    number_->setMinimumWidth(88);
    unit_ = new QLabel(QStringLiteral("dB"));
    asked_ = new QLabel;
    asked_->setObjectName("input_eq_asked");
    QFont struck = asked_->font();
    struck.setStrikeOut(true);
    struck.setPixelSize(12);
    asked_->setFont(struck);
    auto* sign = new QWidget;
    // The fixed slot holds either the turning sign or the retry button, so the number does not
    // shift when they appear or vanish.
    sign->setFixedSize(26, 26);
    auto* signLayout = new QHBoxLayout(sign);
    signLayout->setContentsMargins(0, 0, 0, 0);
    signLayout->addWidget(onTheWay_, 0, Qt::AlignCenter);
    signLayout->addWidget(retry_, 0, Qt::AlignCenter);
    auto* unitColumn = new QVBoxLayout;
    unitColumn->setSpacing(0);
    unitColumn->addStretch(1);
    unitColumn->addWidget(unit_);
    unitColumn->addWidget(asked_);
    unitColumn->addStretch(1);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);
    row->addWidget(sign);
    row->addWidget(number_);
    row->addLayout(unitColumn);
    setFixedHeight(56);
}

// A target on its way hides an unconfirmed value for the same band, so the two signs are not shown
// together. The large number is the target or else the known gain, while the unconfirmed request
// appears struck through beside it.
void EqualizerValue::setInputs(const ControlsInputs& in) {
    const std::optional<int> way = onTheWayOf(in);
    const auto notConfirmed = in.controller->inputEqualizerNotConfirmed();
    const auto asked = notConfirmed.find(in.band);
    const bool unconfirmed = !way && asked != notConfirmed.end();
    const int shown = way ? *way : (in.band < int(in.gains.size()) ? in.gains[size_t(in.band)] : 0);
    onTheWay_->setVisible(bool(way));
    retry_->setVisible(unconfirmed);
    retry_->setAccessibleName(texts::retry(this));
    retry_->setToolTip(texts::retry(this));
    asked_->setVisible(unconfirmed);
    if (unconfirmed) asked_->setText(in.gainLabel.number(asked->second));
    // Cleared first so that a retry from earlier inputs can't survive for another band or value.
    onRetry_ = {};
    if (unconfirmed && in.bandEditable && in.onSet) {
        const int value = asked->second;
        // The callback and value are captured by copy, so the retry does not depend on the inputs,
        // which are passed by reference and may be gone by the time of the click.
        auto set = in.onSet;
        onRetry_ = [set, value] { set(value); };
    }
    retry_->setEnabled(bool(onRetry_));
    number_->setText(in.gainLabel.number(shown));
    // Texts, visibility and the retry are already set at this point; without a theme just the
    // colours and the icon are left for a later call.
    if (!findThemeData(this)) return;
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    onTheWay_->setColor(theme.processorAccent);
    retry_->setIcon(lineIcon(LineIconKind::warning, theme.warning, 22));
    paint(number_, way ? theme.processorAccent : theme.textPrimary);
    paint(unit_, theme.textSecondary);
    paint(asked_, theme.textSecondary);
}

// The parts are created without a parent, because arrange places them once the first inputs tell
// which layout is wanted. Until then the destructor is responsible for them.
InputEqualizerControls::InputEqualizerControls(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent),
      previous_(new SquareButton(LineIconKind::chevronLeft, QString())),
      band_(new QLabel),
      next_(new SquareButton(LineIconKind::chevronRight, QString())),
      minus_(new StepButton(scheduler, LineIconKind::minus)),
      value_(new EqualizerValue(scheduler)),
      plus_(new StepButton(scheduler, LineIconKind::plus)),
      zero_(new SquareButton(std::nullopt, QStringLiteral("0"))),
      undo_(new SquareButton(LineIconKind::undo, QString())) {
    setObjectName("input_eq_controls");
    previous_->setObjectName("input_eq_prev");
    band_->setObjectName("input_eq_band");
    next_->setObjectName("input_eq_next");
    minus_->setObjectName("input_eq_minus");
    plus_->setObjectName("input_eq_plus");
    zero_->setObjectName("input_eq_zero_band");
    undo_->setObjectName("input_eq_undo");
    QFont bandFont(AppTypography::tabularFamily());
    bandFont.setPixelSize(17);
    bandFont.setWeight(QFont::DemiBold);
    band_->setFont(bandFont);
    band_->setAlignment(Qt::AlignCenter);
    band_->setMinimumWidth(92);
}

InputEqualizerControls::~InputEqualizerControls() {
    // Placed parts have this widget as parent and are deleted by Qt, so deleting just the
    // parentless ones frees each part once.
    for (QWidget* part : std::initializer_list<QWidget*>{previous_, band_, next_, minus_, value_, plus_, zero_, undo_})
        if (!part->parent()) delete part;
}

void InputEqualizerControls::arrange(bool wide) {
    // wide_ is empty at first, so the first call builds a layout for either value; later calls do
    // work only when the width class changes.
    if (wide_ == wide) return;
    wide_ = wide;
    // A widget holds one layout at a time, so the old one must go before the new one is installed.
    // Deleting a layout leaves its widgets alive as children, ready to be placed again.
    delete layout();
    auto rowOf = [](std::initializer_list<QWidget*> widgets) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addStretch(1);
        for (QWidget* w : widgets) row->addWidget(w);
        row->addStretch(1);
        return row;
    };
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(8, 4, 8, 8);
    rows_->setSpacing(8);
    if (wide) {
        rows_->addLayout(rowOf({previous_, band_, next_, minus_, value_, plus_, zero_, undo_}));
    } else {
        rows_->addLayout(rowOf({previous_, band_, next_, zero_, undo_}));
        rows_->addLayout(rowOf({minus_, value_, plus_}));
    }
}

void InputEqualizerControls::setInputs(ControlsInputs in) {
    // Stored before anything else because arrange, the standing value and the value display below
    // read from in_.
    in_ = std::move(in);
    arrange(in_.wide);
    const int band = in_.band;
    // Building on the target lets quick steps add up: with 20 known and 25 on its way, plus asks
    // for 26, not 21.
    const int standing = standingOf(in_);
    // Copies for the actions below, which capture them by value and so hold no reference into in_,
    // replaced at the next call.
    auto choose = in_.onChoose;
    auto set = in_.onSet;
    previous_->setLabel(texts::previousBand(this));
    next_->setLabel(texts::nextBand(this));
    minus_->setLabel(texts::lowerGain(this));
    plus_->setLabel(texts::raiseGain(this));
    zero_->setLabel(texts::zeroBand(this));
    undo_->setLabel(texts::backToOpening(this));
    // At band 0 there is no previous band, and with 10 bands index 9 has no next one; the action
    // is then null.
    previous_->setAction(band >= 1 && choose ? std::function<void()>([choose, band] { choose(band - 1); }) : nullptr);
    next_->setAction(band < in_.bandCount - 1 && choose ? std::function<void()>([choose, band] { choose(band + 1); })
                                                         : nullptr);
    band_->setText(in_.bandText);
    const bool editable = in_.bandEditable && set;
    minus_->setBand(band);
    plus_->setBand(band);
    // At -120 lowering gets no action and at 120 raising gets none, so a step can't ask for a gain
    // outside that range.
    minus_->setOnStep(editable && standing > kLowest ? std::function<void()>([set, standing] { set(standing - 1); })
                                                    : nullptr);
    plus_->setOnStep(editable && standing < kHighest ? std::function<void()>([set, standing] { set(standing + 1); })
                                                    : nullptr);
    zero_->setAction(editable && standing != 0 ? std::function<void()>([set] { set(0); }) : nullptr);
    const std::optional<int> opening = in_.openingGain;
    // Needs a known opening gain that differs from the standing value. The target is copied into
    // the action.
    undo_->setAction(editable && opening && standing != *opening
                         ? std::function<void()>([set, target = *opening] { set(target); })
                         : nullptr);
    // While a finding is held the editing buttons are hidden, but the band choice and the value
    // stay visible.
    for (QWidget* w : std::initializer_list<QWidget*>{minus_, plus_, zero_, undo_}) w->setVisible(!in_.findingHeld);
    value_->setInputs(in_);
    if (findThemeData(this)) paint(band_, QuorvalenTheme::of(this).textPrimary);
}

}  // namespace quorvalen

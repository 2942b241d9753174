/*
 * Lets a delay be typed or stepped in one line edit, then applied or reset through the two
 * callbacks. The field's text is parsed again whenever the value is needed, so typing, stepping
 * and outside updates all meet in the same parse, normalize and display functions. Each path
 * writes the text first and calls rebuild after it, because rebuild enables the buttons from what
 * the field then holds. Applying only reports the value; the applied delay kept for comparison
 * changes when setInputs brings a new one.
 */
#include "screens/landing/widgets/delay_manual_card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "screens/landing/dialogs/lab_dialog_styles.h"
#include "theme/app_theme.h"
#include "utils/landing_texts.h"
#include "widgets/hold_to_repeat_button.h"
#include "widgets/line_icon.h"

namespace quorvalen {

// Rounds by printing two decimals and reading them back, so 12.3456 becomes "12.35" and then the
// same double that typing 12.35 gives. That lets canApply compare with plain inequality. Positive
// infinity gives 1500; negative infinity and NaN give 0, since NaN > 0 is false.
double DelayManualCardState::normalizeManualDelayMs(double milliseconds) {
    if (!std::isfinite(milliseconds)) return milliseconds > 0 ? kMaxMs : 0.0;
    const double clamped = std::clamp(milliseconds, 0.0, kMaxMs);
    return QString::number(clamped, 'f', 2).toDouble();
}

// "12,5" and "12.5" both give 12.5, whatever the system locale, because from_chars knows only the
// point.
double DelayManualCardState::parseManualDelayMs(const QString& text) {
    const QString t = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed();
    if (t.isEmpty() || t == QLatin1String(".")) return 0.0;
    const QByteArray bytes = t.toLatin1();
    double value = 0.0;
    const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    // Parsing stops at the first character that doesn't fit, so "1.2.3" ends at the second point
    // and gives 0 rather than 1.2. An out-of-range number still gets past this test, as from_chars
    // then reports the end of the digits.
    if (end != bytes.constData() + bytes.size()) return 0.0;  // not a number as a whole
    // A number too large for a double is larger than any delay.
    if (error == std::errc::result_out_of_range) return t.startsWith(QLatin1Char('-')) ? 0.0 : kMaxMs;
    // from_chars also accepts "inf" and "nan"; they give 0 here, before normalizing could turn
    // infinity into 1500.
    if (error != std::errc() || !std::isfinite(value)) return 0.0;
    return normalizeManualDelayMs(value);
}

// With a comma as separator, "1.2,3" becomes "1,23": the first mark is rewritten and the second
// dropped while its digits stay. A minus sign goes too, so "-5" becomes "5".
QString DelayManualCardState::sanitize(const QString& text, QChar separator) {
    QString out;
    out.reserve(text.size());
    bool separated = false;
    for (QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            out.append(c);
        } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !separated) {
            out.append(separator);
            separated = true;
        }
    }
    return out;
}

QString DelayManualCardState::displayText(double milliseconds) {
    return LandingTexts::decimalValue(2, normalizeManualDelayMs(milliseconds));
}

// Both callbacks may be empty. A measureButton that is given becomes a child of the card when it
// is added to the column, and so is deleted with it.
DelayManualCard::DelayManualCard(Scheduler& scheduler, std::function<void(double)> onApplyManualDelayMs,
                                 std::function<void()> onResetDelay, QWidget* measureButton, QWidget* parent)
    : QWidget(parent),
      onApply_(std::move(onApplyManualDelayMs)),
      onReset_(std::move(onResetDelay)),
      title_(new QLabel(this)),
      field_(new QLineEdit(this)),
      unit_(new QLabel(QStringLiteral("ms"), this)),
      apply_(new QPushButton(this)),
      reset_(new QPushButton(this)) {
    setObjectName("delay_manual_card");
    setMinimumWidth(kMinWidth);
    field_->setObjectName("delay_manual_input");
    field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field_->setFrame(false);
    // This only suggests a keyboard to input methods and rejects nothing; onTextEdited does the
    // filtering.
    field_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    QFont digits = field_->font();
    digits.setPointSize(20);
    digits.setBold(true);
    field_->setFont(digits);
    // textEdited fires for the user's edits but not for setText, so the card can rewrite the field
    // without calling itself again.
    connect(field_, &QLineEdit::textEdited, this, &DelayManualCard::onTextEdited);
    // Return or loss of focus tidies the text but does not apply the delay.
    connect(field_, &QLineEdit::editingFinished, this, [this] { commitManualDelayInput(); });

    // The inner builder stores the button it makes through out, so it must have run before the
    // constructor's rebuild, which uses both button pointers.
    auto stepper = [this, &scheduler](double delta, LineIconKind icon, const char* key, QToolButton** out) {
        return new HoldToRepeatButton(
            scheduler, [this, delta] { step(delta); },
            [this, icon, key, out](std::function<void()> onPressed) {
                auto* button = new QToolButton;
                button->setObjectName(key);
                button->setFixedSize(56, 56);
                button->setIconSize(QSize(28, 28));
                // Kept on the button so that applyLook can draw the icon again whenever the
                // colours change.
                button->setProperty("stepIcon", int(icon));
                button->setCursor(Qt::PointingHandCursor);
                QObject::connect(button, &QToolButton::clicked, button, [onPressed] { onPressed(); });
                *out = button;
                return button;
            },
            {}, this);
    };
    decrease_ = stepper(-DelayManualCardState::kStepMs, LineIconKind::minus, "delay_manual_decrease", &decreaseButton_);
    increase_ = stepper(DelayManualCardState::kStepMs, LineIconKind::plus, "delay_manual_increase", &increaseButton_);

    apply_->setObjectName("delay_manual_apply_button");
    reset_->setObjectName("delay_manual_reset_button");
    // Committing first makes the field show exactly the value handed to the callback, even if the
    // typed text was unfinished.
    connect(apply_, &QPushButton::clicked, this, [this] {
        const double ms = commitManualDelayInput();
        if (onApply_) onApply_(ms);
    });
    connect(reset_, &QPushButton::clicked, this, [this] {
        if (onReset_) onReset_();
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* entry = new QHBoxLayout;
    entry->setSpacing(6);
    entry->addWidget(title_);
    entry->addWidget(field_, 1);
    entry->addWidget(unit_);
    column->addLayout(entry);
    auto* steps = new QHBoxLayout;
    steps->setSpacing(8);
    steps->addStretch(1);
    steps->addWidget(decrease_);
    steps->addWidget(increase_);
    steps->addStretch(1);
    column->addLayout(steps);
    if (measureButton) {
        measureButton->setFixedHeight(48);
        column->addWidget(measureButton);
    }
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addWidget(apply_, 1);
    actions->addWidget(reset_, 1);
    column->addLayout(actions);
    column->addStretch(1);
    setManualDelayText(0.0);
    rebuild();
}

void DelayManualCard::setInputs(const Inputs& inputs) {
    // The field is overwritten only on the first call or when the applied delay differs. If the
    // user has typed 15 and only isMeasuring or the scale changes, the 15 stays.
    const bool appliedChanged = !hasInputs_ || inputs.appliedDelaySeconds != inputs_.appliedDelaySeconds;
    inputs_ = inputs;
    hasInputs_ = true;
    if (appliedChanged) syncManualDelayFromApplied();
    rebuild();
}

// Seconds become normalized milliseconds: 0.01235 gives 12.35, and no applied delay counts as 0.
double DelayManualCard::appliedValue() const {
    return inputs_.appliedDelaySeconds ? DelayManualCardState::normalizeManualDelayMs(*inputs_.appliedDelaySeconds * 1000.0)
                                       : 0.0;
}

double DelayManualCard::manualValue() const { return DelayManualCardState::parseManualDelayMs(field_->text()); }

bool DelayManualCard::canApply() const { return !inputs_.isMeasuring && manualValue() != appliedValue(); }

bool DelayManualCard::canReset() const { return !inputs_.isMeasuring && appliedValue() > 0; }

double DelayManualCard::commitManualDelayInput() {
    const double ms = manualValue();
    setManualDelayText(ms);
    rebuild();
    return ms;
}

// Starts from the text as it stands, applied or not. Normalizing removes the binary error that
// repeated 0.01 steps would gather and holds the value at 0 and 1500.
void DelayManualCard::step(double deltaMs) {
    setManualDelayText(DelayManualCardState::normalizeManualDelayMs(manualValue() + deltaMs));
    rebuild();
}

void DelayManualCard::setManualDelayText(double milliseconds) {
    const QString text = DelayManualCardState::displayText(milliseconds);
    // Leaving an equal text alone keeps the cursor and selection where the user has them.
    if (text == field_->text()) return;
    field_->setText(text);
    field_->setCursorPosition(int(text.size()));
}

void DelayManualCard::syncManualDelayFromApplied() { setManualDelayText(appliedValue()); }

void DelayManualCard::onTextEdited(const QString& text) {
    const QString clean = DelayManualCardState::sanitize(text, LandingTexts::decimalSeparator());
    // Text that was already valid is not set again, since that would throw the cursor to the end
    // while the user edits in the middle.
    if (clean != text) {
        field_->setText(clean);
        field_->setCursorPosition(int(clean.size()));
    }
    rebuild();
}

void DelayManualCard::rebuild() {
    // Texts are fetched on every rebuild, so a changed language shows at the next one.
    title_->setText(LandingTexts::manualDelayTitle());
    decreaseButton_->setToolTip(LandingTexts::manualDelayDecreaseTooltip());
    increaseButton_->setToolTip(LandingTexts::manualDelayIncreaseTooltip());
    apply_->setText(LandingTexts::applyDelayButton());
    reset_->setText(LandingTexts::zeroDelayShortButton());
    const int least = int(std::lround(std::clamp(44.0 * inputs_.scale, 28.0, 44.0)));
    apply_->setMinimumHeight(std::max(least, 48));
    reset_->setMinimumHeight(std::max(least, 48));
    apply_->setEnabled(canApply());
    reset_->setEnabled(canReset());
    applyLook();
}

void DelayManualCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyLook();
}

void DelayManualCard::applyLook() {
    // Without theme data the look stays as it is; changeEvent tries again when the parent or
    // palette changes.
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    styleLabel(title_, colors.textSecondary, 14, 600);
    styleLabel(unit_, colors.textSecondary, 12, 500);
    // The unfocused field keeps a transparent line of the same 1 px, so the text does not shift
    // when the accent line appears.
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; border: none;"
                                         " border-bottom: 1px solid transparent; }"
                                         " QLineEdit:focus { border-bottom: 1px solid %2; }")
                              .arg(cssColor(colors.textPrimary), cssColor(colors.accent)));
    for (QToolButton* button : {decreaseButton_, increaseButton_}) {
        button->setIcon(lineIcon(LineIconKind(button->property("stepIcon").toInt()), colors.textPrimary, 28));
        // A radius of 28 is half the fixed 56 px side, which makes the button round.
        button->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 28px; background: transparent; }"
                                             " QToolButton:pressed { background: %2; }")
                                  .arg(cssColor(colors.borderStrong), cssColor(lerpColor(Qt::transparent, colors.textPrimary, 0.12))));
    }
    styleFilledButton(apply_, colors.buttonFill, colors.onButtonFill);
    styleOutlinedButton(reset_, colors.textPrimary, colors.borderStrong);
    // Appends to the sheet present after the two styling calls above, so it has to follow them.
    for (QPushButton* button : {apply_, reset_})
        button->setStyleSheet(button->styleSheet() +
                              QStringLiteral(" QAbstractButton { font-size: 16px; font-weight: 700; padding: 0 6px; }"));
}

}  // namespace quorvalen

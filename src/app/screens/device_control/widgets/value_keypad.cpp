/*
 * Asks for a number in a modal dialog and hands it back to a coroutine. ValueKeypad::show() builds
 * a ValueDialog, waits for its answer and converts it. ValueDialog passes the field's text to
 * ValueDialogState, which holds the rules for format, parsing and range and touches no widget.
 * Each text change runs refresh(), which colours the entry and enables or disables OK; the Enter
 * key and OK both end in confirm(), which tests the text again.
 */
#include "screens/device_control/widgets/value_keypad.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <cmath>

#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/animated_drawing.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {


TextStyle entryStyle(const QColor& color) {
    TextStyle style;
    style.size = 40;
    style.weight = 600;
    style.color = color;
    return style;
}

}  // namespace

QString ValueDialogState::fmt(double value) const {
    QString text = QString::number(value, 'f', std::max(0, decimals_));
    // Zeros are cut only behind a point, or 100 would become 1. With two decimals 2.50 gives "2.5"
    // and 3.00 gives "3".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    // A small negative value can round to nothing: -0.001 with two decimals is "-0.00", cut to
    // "-0" above.
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text;
}

// The minus sign stands in its own label when it is fixed, so -12.5 starts as "12.5".
QString ValueDialogState::startText(double value) const { return fmt(isAlwaysNegative() ? std::abs(value) : value); }

std::optional<double> ValueDialogState::parse(const QString& text) const {
    // Takes "5", "5." and ".5", but not an empty text, a lone "-" or "1.2.3". There are no
    // thousands separators: "1,000" reads as 1, and "1,000.5" is refused for its two points.
    static const QRegularExpression number(QStringLiteral("^-?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    QString normal = text.trimmed();
    normal.replace(QLatin1Char(','), QLatin1Char('.'));
    if (!number.match(normal).hasMatch()) return std::nullopt;
    bool ok = false;
    double value = normal.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    // The magnitude is taken first, so in a range from -60 to 0 both "12" and "-12" give -12.
    if (isAlwaysNegative()) value = -std::abs(value);
    // Negating 0 gives -0.0, which equals 0 but keeps its sign; this returns a plain 0.
    return value == 0 ? 0.0 : value;
}

bool ValueDialogState::isOutOfRange(const QString& text) const {
    const auto value = parse(text);
    // Text that is not a number does not count as out of range, so an empty field gets no warning
    // colour; canConfirm() refuses it separately. The limits themselves are inside.
    return value && (*value < min_ || *value > max_);
}

bool ValueDialogState::canConfirm(const QString& text) const { return parse(text) && !isOutOfRange(text); }

QString ValueDialogState::rangeLine(const QString& unit) const {
    return fmt(min_) + QStringLiteral(" \u2013 ") + fmt(max_) + QLatin1Char(' ') + unit;
}

// Builds the children, fills the field and only then connects the signals, so setting the start
// text does not run refresh(); the one call at the end does the first styling. sign_ stays null
// unless the range is always negative, and refresh() tests for that.
ValueDialog::ValueDialog(const QString& label, double value, double min, double max, const QString& unit,
                         int decimals, QWidget* parent)
    : ModalDialog(parent),
      state_(min, max, decimals),
      title_(new QLabel(label, this)),
      field_(new QLineEdit(this)),
      unit_(new QLabel(unit, this)),
      range_(new QLabel(this)),
      cancel_(new QPushButton(this)),
      ok_(new QPushButton(this)),
      unitText_(unit) {
    setObjectName("value_keypad");
    setFixedWidth(340);
    title_->setObjectName("value_keypad_title");
    field_->setObjectName("value_keypad_field");
    unit_->setObjectName("value_keypad_unit");
    range_->setObjectName("value_keypad_range");
    cancel_->setObjectName("value_keypad_cancel");
    ok_->setObjectName("value_keypad_ok");

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    column->addWidget(title_);

    auto* entry = new QHBoxLayout;
    entry->setSpacing(4);
    if (state_.isAlwaysNegative()) {
        sign_ = new QLabel(QStringLiteral("\u2212"), this);
        sign_->setObjectName("value_keypad_fixed_sign");
        entry->addWidget(sign_, 0, Qt::AlignBaseline);
    }
    field_->setFrame(false);
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Limits the characters, not the form, so unfinished entries such as "-" or "1." can be typed
    // on the way to a number; parse() judges the whole. The hyphen is left out when the sign is
    // fixed.
    field_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(state_.isAlwaysNegative() ? QStringLiteral("[0-9.,]*") : QStringLiteral("[0-9.,\\-]*")),
        field_));
    field_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field_->setText(state_.startText(value));
    field_->selectAll();
    entry->addWidget(field_, 1, Qt::AlignBaseline);
    entry->addWidget(unit_, 0, Qt::AlignBaseline);
    column->addLayout(entry);

    auto* divider = new QFrame(this);
    divider->setObjectName("value_keypad_divider");
    divider->setFixedHeight(1);
    // The line is drawn by its background alone, in the Window colour that refresh() sets.
    divider->setAutoFillBackground(true);
    column->addWidget(divider);
    column->addWidget(range_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    column->addSpacing(6);
    column->addLayout(buttons);

    connect(field_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { confirm(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(ok_, &QPushButton::clicked, this, [this] { confirm(); });
    setFocusProxy(field_);
    refresh();
}

void ValueDialog::confirm() {
    // Enter arrives here whether or not OK is enabled, so the test is repeated. Once it passes,
    // parse() has a value and can be dereferenced.
    if (!state_.canConfirm(field_->text())) return;
    finish(*state_.parse(field_->text()));
}

void ValueDialog::refresh() {
    // Without theme data there is nothing to style with, which can be so during the constructor's
    // call; changeEvent() tries again when the parent or palette changes.
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    // Kept apart from confirmable below: an empty field keeps the accent colour but still disables
    // OK.
    const bool outside = state_.isOutOfRange(field_->text());
    const QColor entryColor = outside ? colors.warning : colors.accent;
    applyTextStyle(title_, AppTypography::cardTitle(colors.textPrimary));
    TextStyle entry = entryStyle(entryColor);
    applyTextStyle(field_, entry);
    QPalette fieldPalette = field_->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::Highlight, withAlphaF(entryColor, 0.25));
    fieldPalette.setColor(QPalette::HighlightedText, entryColor);
    field_->setPalette(fieldPalette);
    if (sign_) applyTextStyle(sign_, entry);
    applyTextStyle(unit_, AppTypography::cardTitle(colors.textSecondary));
    range_->setText(state_.rangeLine(unitText_));
    applyTextStyle(range_, AppTypography::bodySmall(outside ? colors.warning : colors.textMuted));
    if (QWidget* divider = findChild<QWidget*>("value_keypad_divider")) {
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, colors.divider);
        divider->setPalette(palette);
    }
    const AppLocalizations* table = AppLocalizations::of(this);
    const AppLocalizations& texts = table ? *table : currentL10n();
    cancel_->setText(texts.dialogCancel());
    ok_->setText(texts.dialogOk());
    const bool confirmable = state_.canConfirm(field_->text());
    ok_->setEnabled(confirmable);
    ok_->setIcon(lineIcon(LineIconKind::check, confirmable ? colors.onButtonFill : colors.textMuted, 18));
    cancel_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                          "padding: 8px 14px; font-size: 14px; font-weight: 600; }")
                               .arg(colors.accent.name()));
    ok_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 8px; "
                                      "padding: 8px 16px; font-size: 14px; font-weight: 700; }"
                                      "QPushButton:disabled { color: %3; background: %4; }")
                           .arg(colors.onButtonFill.name(), colors.buttonFill.name(), colors.textMuted.name(),
                                colors.surfaceHighest.name()));
}

void ValueDialog::changeEvent(QEvent* event) {
    // refresh() styles the children only, so this does not come back here.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && findThemeData(this))
        refresh();
    ModalDialog::changeEvent(event);
}

void ValueDialog::showEvent(QShowEvent* event) {
    // The base class goes first, then the field takes the focus with its text selected, so the
    // first key typed replaces the start value.
    ModalDialog::showEvent(event);
    field_->setFocus(Qt::PopupFocusReason);
    field_->selectAll();
}

// The order differs from ValueDialog's constructor: here max comes before min and value is last.
// All three are doubles, so a swapped call still compiles.
QCoro::Task<std::optional<double>> ValueKeypad::show(QWidget* context, int decimals, QString label, QString unit,
                                                     double max, double min, double value) {
    auto* dialog = new ValueDialog(label, value, min, max, unit, decimals);
    auto opening = ModalDialog::open(context, dialog, QStringLiteral("value_keypad"));
    const std::optional<QVariant> answer = co_await std::move(opening);
    // No answer stays none instead of turning into 0, which can be a valid entry.
    if (!answer) co_return std::nullopt;
    co_return answer->toDouble();
}

}  // namespace quorvalen

/*
 * Builds Qt style sheet text from colours passed in by the caller and puts it on buttons, labels,
 * check boxes and scroll areas. Nothing is remembered between calls: setStyleSheet replaces the
 * widget's whole sheet, so a widget whose colours change has to be styled again. The box helpers
 * and the line-height helper only return text, which the caller applies.
 */
#include "screens/landing/dialogs/lab_dialog_styles.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <algorithm>

namespace quorvalen {

// Alpha is written as 0..255, which Qt style sheets accept, and not as the 0..1 of web CSS:
// QColor(255, 0, 0, 128) gives "rgba(255, 0, 0, 128)".
QString cssColor(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

// The disabled colours replace the alpha of the given ones instead of scaling it, so a fill passed
// with an alpha below 120 turns more opaque when disabled.
void styleFilledButton(QAbstractButton* button, const QColor& fill, const QColor& text) {
    button->setMinimumHeight(42);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QAbstractButton { color: %1; background: %2; border: none; border-radius: 10px;"
                                         " padding: 0 16px; font-size: 14px; font-weight: 600; }"
                                         "QAbstractButton:pressed { background: %3; }"
                                         "QAbstractButton:disabled { color: %4; background: %5; }")
                              .arg(cssColor(text), cssColor(fill), cssColor(fill.darker(115)),
                                   cssColor(QColor(text.red(), text.green(), text.blue(), 140)),
                                   cssColor(QColor(fill.red(), fill.green(), fill.blue(), 120))));
}

void styleOutlinedButton(QAbstractButton* button, const QColor& color, const QColor& border) {
    button->setMinimumHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    // A copy takes the press tint, so the text keeps the caller's alpha while the pressed
    // background has 40 of 255.
    QColor pressed = color;
    pressed.setAlpha(40);
    button->setStyleSheet(QStringLiteral("QAbstractButton { color: %1; background: transparent; border: 1px solid %2;"
                                         " border-radius: 10px; padding: 0 14px; font-size: 13px; font-weight: 600; }"
                                         "QAbstractButton:pressed { background: %3; }"
                                         "QAbstractButton:disabled { color: %4; border-color: %5; }")
                              .arg(cssColor(color), cssColor(border), cssColor(pressed),
                                   cssColor(QColor(color.red(), color.green(), color.blue(), 110)),
                                   cssColor(QColor(border.red(), border.green(), border.blue(), 110))));
}

void styleTextOnlyButton(QAbstractButton* button, const QColor& color) {
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QAbstractButton { color: %1; background: transparent; border: none;"
                                         " padding: 6px 12px; font-size: 14px; font-weight: 600; }")
                              .arg(cssColor(color)));
}

// Each chained arg() fills the lowest marker left, so the order colour, size, weight must match
// the template.
void styleLabel(QLabel* label, const QColor& color, int pixelSize, int weight) {
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
                             .arg(cssColor(color)).arg(pixelSize).arg(weight));
}

// The checked state shows by the filled box alone, since the indicator rules name no check mark
// image.
void styleCheckBox(QCheckBox* box, const QColor& border, const QColor& checked) {
    box->setCursor(Qt::PointingHandCursor);
    box->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 18px; height: 18px; border: 2px solid %1;"
                                      " border-radius: 4px; background: transparent; }"
                                      "QCheckBox::indicator:checked { background: %2; border-color: %2; }")
                           .arg(cssColor(border), cssColor(checked)));
}

// Call it after setWidget(): QScrollArea turns on the body's background fill there, and the last
// step here has to turn it off again.
void makeTransparent(QScrollArea* scroll) {
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; border: none; }"
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 140); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    if (QWidget* body = scroll->widget()) body->setAutoFillBackground(false);
}

// The border is the same colour at three times the fill's alpha, capped at 255: a fill of 20 gets
// a border of 60, a fill of 100 gets 255. The alpha of the colour passed in is ignored.
QString tintedBoxStyle(const QString& selector, const QColor& color, int fillAlpha, int radius) {
    QColor fill = color;
    fill.setAlpha(fillAlpha);
    QColor border = color;
    border.setAlpha(std::min(255, fillAlpha * 3));
    return QStringLiteral("%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
        .arg(selector, cssColor(fill), cssColor(border)).arg(radius);
}

QString outlinedBoxStyle(const QString& selector, const QColor& border, int radius) {
    return QStringLiteral("%1 { background: transparent; border: 1px solid %2; border-radius: %3px; }")
        .arg(selector, cssColor(border))
        .arg(radius);
}

}  // namespace quorvalen

namespace quorvalen {
// Escaping comes before the line breaks are replaced, otherwise the inserted <br> tags would show
// as text. The text is filled in last, so a "%1" inside it stays as it is.
QString withLineHeight(const QString& plain, double lineHeight) {
    return QStringLiteral("<div style=\"line-height:%1%\">%2</div>")
        .arg(qRound(lineHeight * 100))
        .arg(plain.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
}
}  // namespace quorvalen

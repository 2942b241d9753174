/*
 * Builds the common pieces of a step: texts, tinted boxes, action buttons, columns and scrolling
 * cards. Most functions hand back a widget without a parent, which the caller must place in a
 * layout or under a parent so that it is shown and freed. An action button carries its raw text in
 * a "label" property, which fitActionLabel reads again at each width. A step card is nested from
 * the inside out: the content goes into a column, the column into a card, the centred card into a
 * page, and the page into a scroll area.
 */
#include "screens/ai_alignment/widgets/step_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cstdlib>

#include "screens/ai_alignment/screen/frame_buttons.h"
#include "screens/ai_alignment/screen/frame_card.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"

namespace quorvalen {

// The condition groups as (theme found or no context) ? view : context, so with a null context the
// view is returned even while it has no theme data above it.
const QWidget* sourceOf(const QWidget* view, const QWidget* context) {
    return findThemeData(view) || !context ? view : context;
}

QLabel* styledText(const QString& text, const TextStyle& style, const QString& key) {
    auto* label = new QLabel(text);
    // QLabel would otherwise guess the format, and a text that contains tags would be rendered as
    // markup instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!key.isEmpty()) label->setObjectName(key);
    applyTextStyle(label, style);
    return label;
}

// The layout makes the content a child of the box, so the box frees it. The margins keep it clear
// of the painted border.
TintedBox::TintedBox(const QColor& color, QWidget* content, const QString& key, QWidget* parent)
    : QWidget(parent), color_(color) {
    if (!key.isEmpty()) setObjectName(key);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->addWidget(content);
}

void TintedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = color_;
    fill.setAlpha(kFillAlpha);
    QColor border = color_;
    border.setAlpha(kBorderAlpha);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // A 1 px pen is centred on its path, so the path runs half a pixel inside the edge. In a box
    // 100 px wide it goes from 0.5 to 99.5 and the line fills 0 to 1 and 99 to 100 without being
    // cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

QWidget* iconBeside(LineIconKind icon, const QColor& iconColor, int iconSize, QLabel* text) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* mark = new LineIcon(icon, iconSize);
    mark->setColor(iconColor);
    // Top alignment keeps the icon at the first line when the text wraps, and the text's stretch
    // gives it all the width the icon leaves.
    layout->addWidget(mark, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return row;
}

namespace {

QPushButton* action(const QString& text, const QIcon& icon, const QString& key, int height) {
    // "&" is shown as itself, not as a shortcut mark.
    auto* button = new QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
    // The text without doubled ampersands or a line break, kept so that fitActionLabel can start
    // afresh each time; text() may already hold both.
    button->setProperty("label", text);
    button->setObjectName(key);
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    button->setMinimumHeight(height);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

}  // namespace

QPushButton* primaryAction(const QuorvalenTheme& colors, const QString& text, LineIconKind icon, const QString& key,
                           int height) {
    // The icon is drawn at 20 px, the same size that action() sets on the button. The outlined
    // action does likewise.
    QPushButton* button = action(text, lineIcon(icon, colors.onButtonFill, 20), key, height);
    styleFilledButton(button, colors.buttonFill, colors.onButtonFill);
    return button;
}

QPushButton* outlinedAction(const QuorvalenTheme& colors, const QString& text, LineIconKind icon, const QString& key,
                            int height) {
    QPushButton* button = action(text, lineIcon(icon, colors.textPrimary, 20), key, height);
    styleOutlinedButton(button, colors.textPrimary, colors.borderStrong);
    return button;
}

void layOutActions(QWidget* area, QPushButton* primary, const QList<std::pair<QPushButton*, int>>& others, bool oneRow) {
    // A widget takes a new layout only when it has none. Deleting the old one leaves the buttons
    // alive as children of the area, so the same buttons can be laid out again when the width
    // changes.
    delete area->layout();
    auto* lines = new QVBoxLayout(area);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    if (oneRow) row->addWidget(primary, 1);
    else lines->addWidget(primary);
    for (const auto& [button, share] : others) {
        // Shares count only when the main action has its own line. Ignored drops the label's width
        // from the calculation, so the shares alone decide: 2 and 1 in a row of 312 px, less the
        // 12 px spacing, give 200 and 100. On one row the others keep their preferred width and
        // the main action's stretch takes the rest.
        const bool shares = !oneRow && share > 0;
        button->setSizePolicy(shares ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Fixed);
        row->addWidget(button, shares ? share : 0);
    }
    lines->addLayout(row);
}

QWidget* plainColumn(int spacing) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return box;
}

// Expects a button made by action(); without the "label" property the text would become empty. It
// can be called again after each resize, and a wider button gets its single line back.
void fitActionLabel(QPushButton* button, int width) {
    const QString label = button->property("label").toString().replace(QLatin1Char('&'), QStringLiteral("&&"));
    const int room = width - button->iconSize().width() - 44;
    const qsizetype middle = label.size() / 2;
    qsizetype split = -1;
    // Finds the space nearest the middle; on a tie the earlier one stays. "Raise and measure" has
    // 17 characters and its middle at 8, so the space at 9 wins over the one at 5 and the lines
    // are "Raise and" and "measure".
    for (qsizetype i = 0; i < label.size(); ++i)
        if (label.at(i) == QLatin1Char(' ') && (split < 0 || std::abs(i - middle) < std::abs(split - middle))) split = i;
    QFont font = button->font();
    font.setWeight(QFont::DemiBold);
    // A label without a space stays on one line even when it is too wide, as there is nowhere to
    // split it.
    if (QFontMetrics(font).horizontalAdvance(label) <= room || split < 0) {
        button->setText(label);
        return;
    }
    button->setText(label.left(split) + QLatin1Char('\n') + label.mid(split + 1));
}

QWidget* centredUpTo(QWidget* child) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    // The child's stretch of 1000 against 1 on each side gives it nearly the whole row until it
    // reaches its own maximum width, which must be set on the child itself. Then the sides share
    // the rest: a maximum of 960 in a row of 1200 leaves 120 on each side.
    layout->addWidget(child, 1000);
    layout->addStretch(1);
    return row;
}

QWidget* scrollingStepCard(const QuorvalenTheme& colors, const QString& title, QWidget* content, int maxWidth) {
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // An empty title leaves out the divider too, so the content starts at the top of the card.
    if (!title.isEmpty()) {
        column->addWidget(styledText(title, AppTypography::cardTitle(colors.textPrimary), "ai_step_card_title"));
        auto* divider = new QFrame;
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(colors.divider.name()));
        column->addWidget(divider);
    }
    column->addWidget(content);
    auto* card = new FrameCard(inner, QMargins(16, 16, 16, 16), maxWidth);

    auto* page = new QWidget;
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->addWidget(centredUpTo(card));
    // Takes the spare height below the card, which would otherwise be stretched to fill a tall
    // view.
    pageColumn->addStretch(1);
    return scrollingPage(page);
}

QWidget* scrollingPage(QWidget* page) {
    page->setAutoFillBackground(false);
    auto* scroll = new QScrollArea;
    scroll->setObjectName("ai_step_scroll");
    // The page follows the viewport's width, so its texts wrap there; a page wider than the view
    // could not be scrolled sideways, as the horizontal bar is off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(page);
    return scroll;
}

}  // namespace quorvalen

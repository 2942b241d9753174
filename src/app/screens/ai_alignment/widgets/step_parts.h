#pragma once

#include <QColor>
#include <QList>
#include <utility>
#include <QString>
#include <QWidget>

#include "theme/text_style.h"
#include "widgets/line_icon.h"

class QLabel;
class QPushButton;

namespace quorvalen {

struct QuorvalenTheme;

// The language and theme source of a view built before it is placed: the view once it sits under
// the root, else the given context.
const QWidget* sourceOf(const QWidget* view, const QWidget* context);

// A wrapping plain-text label in a style.
QLabel* styledText(const QString& text, const TextStyle& style, const QString& key = {});

// A rounded box with a light fill and a border of one colour around a column.
class TintedBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFillAlpha = 26;
    static constexpr int kBorderAlpha = 110;

    TintedBox(const QColor& color, QWidget* content, const QString& key = {}, QWidget* parent = nullptr);
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// An icon beside a wrapping text, in one row.
QWidget* iconBeside(LineIconKind icon, const QColor& iconColor, int iconSize, QLabel* text);

// The main action of a step: filled, with an icon.
QPushButton* primaryAction(const QuorvalenTheme& colors, const QString& text, LineIconKind icon, const QString& key,
                           int height = 52);
// An outlined action with an icon.
QPushButton* outlinedAction(const QuorvalenTheme& colors, const QString& text, LineIconKind icon, const QString& key,
                            int height = 48);

// The child as wide as the row allows up to its maximum width, centred.
QWidget* centredUpTo(QWidget* child);

// Splits an action's label over two lines at the space nearest its middle when it does not fit
// the width on one.
void fitActionLabel(QPushButton* button, int width);

// The main action and the others: on one row with the main action taking the free width, or the
// main action on its own line above a row of the others, each with its share of the width (0: as
// wide as its label).
void layOutActions(QWidget* area, QPushButton* primary, const QList<std::pair<QPushButton*, int>>& others, bool oneRow);

// A column of widgets with no margins.
QWidget* plainColumn(int spacing);

// A transparent vertical scroll area around a page.
QWidget* scrollingPage(QWidget* page);

// The rounded card of a step with an optional title above a divider, scrolling inside the view.
QWidget* scrollingStepCard(const QuorvalenTheme& colors, const QString& title, QWidget* content, int maxWidth);

}  // namespace quorvalen

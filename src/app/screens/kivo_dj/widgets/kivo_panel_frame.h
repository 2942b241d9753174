#pragma once

#include <QWidget>

#include "screens/kivo_dj/layout/kivo_stage_form.h"
#include "widgets/line_icon.h"

class QVBoxLayout;

namespace quorvalen {

// The frame of a desk panel: a dark rounded box with a header (icon, title, close button) over the
// panel's own content. Outside the phone form it has the given size; on the phone it fills its room.
class KivoPanelFrame : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        KivoStageForm form = KivoStageForm::tabletWide;
        LineIconKind icon = LineIconKind::helpCircle;
        QColor iconColour;
        QString title;
        QString closeKey;  // objectName of the close button
        QSize size;        // outside the phone form
    };

    explicit KivoPanelFrame(const Inputs& inputs, QWidget* parent = nullptr);

    // Where the panel puts its content, under the header.
    QVBoxLayout* body() const { return body_; }
    // Adds a column that scrolls vertically and takes the rest of the body; its widget gets the key.
    QVBoxLayout* addScrollingColumn(const QString& key, int spacing);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* body_;
};

}  // namespace quorvalen

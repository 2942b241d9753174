#pragma once

#include <QAbstractButton>

#include "core/time/scheduler.h"
#include "widgets/line_icon.h"

namespace quorvalen {

class FrameAnimation;

// A card that is one of a row of choices: its content centred; when selected an accent border and a
// faint accent fill, which fade in and out over 200 ms. Read by accessibility as a button with a
// selected state.
class ChoiceCard : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr Millis kFade{200};
    static constexpr double kBorderWidth = 1.2;
    static constexpr double kFillOpacity = 0.12;

    // The card takes ownership of content.
    ChoiceCard(Scheduler& scheduler, QWidget* content, const QString& key, QWidget* parent = nullptr);

    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    FrameAnimation* blend_;
    QWidget* content_;
};

// The content of a choice card: an icon over a centred label, in the text colour.
QWidget* iconOverLabel(LineIconKind icon, const QString& label);

}  // namespace quorvalen

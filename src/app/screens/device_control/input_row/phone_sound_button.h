#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

#include "screens/device_control/input_row/phone_sound_reading.h"
#include "widgets/line_icon.h"

class QGraphicsOpacityEffect;
class QLabel;

namespace quorvalen {

struct QuorvalenTheme;

// The look of a place: icon, icon colour, fill (none: transparent) and frame.
struct PhoneSoundFace {
    LineIconKind icon;
    QColor iconColor;
    std::optional<QColor> fill;
    QColor frame;

    static PhoneSoundFace of(PhoneSoundPlace place, const QuorvalenTheme& theme);
};

// Where the device's sound plays: a caption with a lock while held, and a box with the place's icon,
// the output's name and a check mark when it is this processor. A tap runs the action unless held.
class PhoneSoundButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;
    static constexpr int kMaxWidth = 140;

    explicit PhoneSoundButton(QWidget* parent = nullptr);
    void set(const PhoneSoundReading& reading, bool held, std::function<void()> onTap);
    const PhoneSoundReading& reading() const { return reading_; }
    bool held() const { return held_; }
    QAbstractButton* button() const { return button_; }
    // The spoken value: the output's name, or "This phone" on the phone without a name.
    QString spokenValue() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void apply();

    QLabel* caption_;
    LineIcon* lock_;
    QAbstractButton* button_;
    LineIcon* icon_;
    QLabel* name_;
    LineIcon* check_;
    QGraphicsOpacityEffect* opacity_;
    PhoneSoundReading reading_;
    bool held_ = false;
    std::function<void()> onTap_;
};

}  // namespace quorvalen

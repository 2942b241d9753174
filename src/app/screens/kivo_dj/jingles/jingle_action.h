#pragma once

#include <QString>
#include <functional>

#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "widgets/line_icon.h"

class QLabel;

namespace quorvalen {

struct TextStyle;

// The action button of the jingle screens: 48 high, the icon alone or the icon and a caption on one
// line (cut with an ellipsis), the label as accessibility label. It is enabled exactly while it has an
// on-pressed action; disabled, icon and caption are grey.
class JingleAction : public KivoPressable {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;

    struct Options {
        LineIconKind icon = LineIconKind::play;
        QString label;
        std::function<void()> onPressed;
        QString caption;
        QString key;
        int width = kHeight;  // 0: as wide as the layout makes it
        int height = kHeight;
    };

    explicit JingleAction(Options options, QWidget* parent = nullptr);

    void setOnPressed(std::function<void()> onPressed);
    const QString& caption() const { return caption_; }
    void setCaption(const QString& caption);
    LineIconKind icon() const { return icon_; }
    void setLabel(const QString& label);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LineIconKind icon_;
    QString caption_;
    std::function<void()> onPressed_;
};

// A plain-text label of the jingle screens in a desk text style, named by the key when given.
QLabel* jingleTextLabel(const TextStyle& style, QWidget* parent, const QString& key = {});

// The square or captioned action; see JingleAction.
JingleAction* jingleAction(LineIconKind icon, const QString& label, std::function<void()> onPressed,
                           const QString& caption = {}, const QString& key = {}, int width = JingleAction::kHeight);

}  // namespace quorvalen

#pragma once

#include <QWidget>
#include <functional>

#include "widgets/line_icon.h"

class QLabel;

namespace quorvalen {

class JingleAction;

// The yes/no question of the jingle screens: a title, a text, a "Cancel" action 144 wide answering no
// and the question's own action 240 wide answering yes.
class JingleQuestionPane : public QWidget {
    Q_OBJECT
public:
    struct Keys {
        QString title;
        QString no;
        QString yes;
    };

    JingleQuestionPane(Keys keys, LineIconKind yesIcon, std::function<void(bool yes)> onAnswer, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& text, const QString& action);

private:
    QLabel* title_;
    QLabel* text_;
    JingleAction* no_;
    JingleAction* yes_;
};

}  // namespace quorvalen

#pragma once

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "screens/kivo_dj/jingles/jingle_record.h"

class QLabel;

namespace quorvalen {

class JingleAction;
class KivoTouchLock;

// One jingle of the jingles list: its origin icon, display name, detail line and the buttons it is
// on, then its play, assign and delete actions. An action without a callback is disabled; assign
// is shown only while a button is selected that the jingle is not on, delete only for the user's own.
class JingleRow : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        KivoTouchLock* touchLock = nullptr;
        QList<JingleButton> buttons;
        std::optional<JingleButton> selected;
        std::function<void()> onPlay;
        std::function<void()> onDelete;
        std::function<void()> onAssign;
    };

    JingleRow(JingleRecord jingle, Inputs inputs, QWidget* parent = nullptr);

    const JingleRecord& jingle() const { return jingle_; }
    QString displayName() const;
    QString detail() const;
    QStringList buttonLines() const;
    // "1:05", or nothing when the length is unknown.
    static QString durationText(std::optional<double> seconds);

private:
    JingleRecord jingle_;
    QList<JingleButton> buttons_;
};

// The display name of a table button: the built-in name in the widget's language.
QString jingleButtonName(const QWidget* context, JingleButton button);

}  // namespace quorvalen

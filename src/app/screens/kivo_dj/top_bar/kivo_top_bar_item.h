#pragma once

#include <QColor>
#include <functional>
#include <optional>

#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "widgets/line_icon.h"

namespace quorvalen {

// The standard status item of the top bar: icon and, in the text form, its text on one line; an
// amber accent lights the border too. Optionally a red recording dot and a count.
class KivoTopBarItem : public KivoPressable {
    Q_OBJECT
public:
    enum class Form { text, icon };

    struct Options {
        QString label;  // spoken
        LineIconKind icon = LineIconKind::helpCircle;
        QString text;
        Form form = Form::text;
        std::function<void()> onTap;
        QColor accent = QColor::fromRgba(0xFFDEDEDE);
        bool recording = false;
        std::optional<int> count;
        QString key;
    };

    static QColor amber() { return QColor::fromRgba(0xFFFFB800); }

    explicit KivoTopBarItem(Options options, QWidget* parent = nullptr);

    const Options& options() const { return options_; }
    // The text face's width for the text in bold 16 under the widget: text, icon and padding.
    static double textWidthFor(const QString& text, const QWidget* context);

private:
    class Face;
    Options options_;
};

}  // namespace quorvalen

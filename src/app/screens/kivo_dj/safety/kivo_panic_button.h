#pragma once

#include <functional>

#include "screens/kivo_dj/state/kivo_region_views.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "theme/text_style.h"

class QLabel;

namespace quorvalen {

// The red panic button in the form it is given: one tap is one call of onPanic, or of onResume
// from silence when one is given.
class KivoPanicButton : public KivoPressable {
    Q_OBJECT
public:
    KivoPanicButton(KivoPanicForm form, std::function<void()> onPanic, std::function<void()> onResume = {},
                    QWidget* parent = nullptr);

    KivoPanicForm form() const { return form_; }
    // The word's style of the ready and fading forms for the content's width.
    static TextStyle wordStyleFor(int contentWidth);
    QLabel* word() const { return word_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    KivoPanicButton(KivoPanicForm form, std::function<void()> onPanic, std::function<void()> onResume,
                    QWidget* content, QWidget* parent);
    void fitWord();

    KivoPanicForm form_;
    QLabel* word_ = nullptr;
};

}  // namespace quorvalen

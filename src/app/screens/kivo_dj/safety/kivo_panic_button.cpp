/*
 * Builds the red panic button in one of three forms and fits its word to the room it gets. The
 * form is fixed at construction: panicOptions turns it into the label, colours and tap action of
 * the KivoPressable base, then the private constructor fills the content widget with an icon and a
 * word, or with a state line above a resume row. Later resizes restyle the word through fitWord.
 * Texts are picked through the parent, because the options are made before the button's own base
 * exists.
 */
#include "screens/kivo_dj/safety/kivo_panic_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

const QColor kPanicInk = QColor::fromRgba(0xFF0A0A0C);
const QColor kRed = QColor::fromRgba(0xFFFF4444);

// The silent case leaves the switch for the return below it, so each path gives a text. That text
// joins the state and what a tap does: "Panic: silent. Play again after the panic, at low volume".
QString labelOf(KivoPanicForm form, const QWidget* parent) {
    switch (form) {
        case KivoPanicForm::usual:
            return pickFor(parent, "Panic: ramps the sound down to silence",
                           "Pánico: baja el sonido en rampa hasta el silencio", "Pânico: desce o som em rampa até parar");
        case KivoPanicForm::fading:
            return pickFor(parent, "Panic: ramping down. A second tap cancels", "Pánico: bajando. Un segundo toque cancela",
                           "Pânico: descendo. Um segundo toque cancela");
        case KivoPanicForm::silent: break;
    }
    return pickFor(parent, "Panic: silent", "Pánico: en silencio", "Pânico: em silêncio") + QStringLiteral(". ") +
           pickFor(parent, "Play again after the panic, at low volume",
                   "Volver a tocar después del pánico, con el volumen bajo",
                   "Voltar a tocar depois do pânico, com o volume baixo");
}

KivoPressable::Options panicOptions(KivoPanicForm form, std::function<void()> onPanic, std::function<void()> onResume,
                                    const QWidget* parent) {
    KivoPressable::Options options;
    options.label = labelOf(form, parent);
    options.fill = kRed;
    // The fill stays red in each form; silence is marked by a dark border.
    options.border = form == KivoPanicForm::silent ? kPanicInk : kRed;
    // A silent button given no onResume falls back to onPanic instead of holding an empty
    // callback.
    options.onTap = form == KivoPanicForm::silent && onResume ? std::move(onResume) : std::move(onPanic);
    return options;
}

QLabel* inked(const QString& text, const TextStyle& style) {
    auto* label = new QLabel(text);
    applyTextStyle(label, style.withColor(kPanicInk));
    return label;
}

LineIcon* inkIcon(LineIconKind kind, int size) {
    auto* shown = new LineIcon(kind, size);
    shown->setColor(kPanicInk);
    return shown;
}

}  // namespace

// Creates the content widget up front because the private constructor needs the same pointer
// twice: for the base class and for the layout it fills.
KivoPanicButton::KivoPanicButton(KivoPanicForm form, std::function<void()> onPanic, std::function<void()> onResume,
                                 QWidget* parent)
    : KivoPanicButton(form, std::move(onPanic), std::move(onResume), new QWidget, parent) {}

KivoPanicButton::KivoPanicButton(KivoPanicForm form, std::function<void()> onPanic, std::function<void()> onResume,
                                 QWidget* content, QWidget* parent)
    : KivoPressable(panicOptions(form, std::move(onPanic), std::move(onResume), parent), content, parent), form_(form) {
    if (form == KivoPanicForm::silent) {
        content->setObjectName(QStringLiteral("kivoPanicReturn"));
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(inked(pickFor(parent, "SILENT", "EN SILENCIO", "EM SILÊNCIO"), KivoTextStyles::semibold11()), 0,
                          Qt::AlignHCenter);
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(inkIcon(LineIconKind::play, 24));
        row->addWidget(inked(pickFor(parent, "RESUME", "VOLVER", "VOLTAR"), KivoTextStyles::heavy16()));
        row->addWidget(inkIcon(LineIconKind::volumeDown, 20));
        // The row has no parent until here; adding it to the column hands its widgets to content.
        column->addLayout(row);
        return;
    }
    const bool fading = form == KivoPanicForm::fading;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(inkIcon(fading ? LineIconKind::trendingDown : LineIconKind::handRaised, 24));
    // Starts in the smaller style, which fitWord replaces once a resize gives the real width.
    word_ = inked(fading ? pickFor(parent, "FADING", "BAJANDO", "DESCENDO") : pickFor(parent, "PANIC", "PÁNICO", "PÂNICO"),
                  KivoTextStyles::heavy16());
    word_->setObjectName(QStringLiteral("kivoPanicWord"));
    word_->setWordWrap(true);
    row->addWidget(word_);
}

// The larger style starts at exactly 200: a width of 199 gives heavy16, 200 gives heavy20.
TextStyle KivoPanicButton::wordStyleFor(int contentWidth) {
    return contentWidth >= 200 ? KivoTextStyles::heavy20() : KivoTextStyles::heavy16();
}

void KivoPanicButton::resizeEvent(QResizeEvent* event) {
    KivoPressable::resizeEvent(event);
    fitWord();
}

void KivoPanicButton::fitWord() {
    // The silent form returns from the constructor before word_ is set, so it has nothing to fit.
    if (!word_) return;
    applyTextStyle(word_, wordStyleFor(layout()->contentsRect().width()).withColor(kPanicInk));
}

}  // namespace quorvalen

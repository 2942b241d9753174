/*
 * Builds the library screens' buttons from an icon, a text or both, and recolours them when they
 * are enabled or disabled. libraryButton() ends with setLibraryButtonEnabled(), so a new button
 * gets its colours by the same path as a later change.
 */
#include "screens/kivo_dj/library/library_widgets.h"

#include <QHBoxLayout>
#include <QLabel>

#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "widgets/plain_text_label.h"

namespace quorvalen {

KivoPressable* libraryButton(const QString& key, const QString& label, std::optional<LineIconKind> icon,
                             const QString& text, std::function<void()> onTap, QWidget* parent) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(6);
    if (icon) row->addWidget(new LineIcon(*icon, 20, content));
    if (!text.isEmpty()) {
        auto* words = new QLabel(text, content);
        // libraryButtonText() finds the label by this name.
        words->setObjectName(QStringLiteral("text"));
        // Keeps a text that contains markup from being drawn as rich text.
        words->setTextFormat(Qt::PlainText);
        applyTextStyle(words, KivoTextStyles::semibold12());
        row->addWidget(words);
    }
    KivoPressable::Options options;
    options.key = key;
    options.label = label;
    options.onTap = std::move(onTap);
    options.fill = QColor::fromRgba(kLibrarySurface);
    options.radius = 10;
    auto* button = new KivoPressable(options, content, parent);
    button->setMinimumHeight(40);
    setLibraryButtonEnabled(button, true);
    return button;
}

QLabel* libraryButtonText(KivoPressable* button) {
    return button->child() ? button->child()->findChild<QLabel*>(QStringLiteral("text")) : nullptr;
}

void setLibraryButtonEnabled(KivoPressable* button, bool enabled) {
    button->setPressableEnabled(enabled);
    const QColor ink = QColor::fromRgba(enabled ? kLibraryInk : kLibraryGrey);
    // name() gives the colour as #rrggbb without its alpha, so a disabled text gets #7a7a84. An
    // icon button has no label, hence the null test.
    if (QLabel* text = libraryButtonText(button)) text->setStyleSheet(QStringLiteral("color: %1;").arg(ink.name()));
    if (button->child())
        for (LineIcon* icon : button->child()->findChildren<LineIcon*>()) icon->setColor(ink);
}

}  // namespace quorvalen

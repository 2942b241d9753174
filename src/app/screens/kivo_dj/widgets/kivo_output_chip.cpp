/*
 * Shows the audio output in use as a tappable chip or a wider status block, and describes the
 * chip's two faces for a top bar. KivoOutputButton listens to a shared KivoOutputReading;
 * refresh() turns its value into label, icon and accessible name, which the subclasses measure in
 * sizeHint() and draw in paintEvent(). The subclass constructors set their font first and then
 * call refresh(). kivoOutputFaces() works out the width from the same paddings, icon size and gap
 * as the chip.
 */
#include "screens/kivo_dj/widgets/kivo_output_chip.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_output_names.h"
#include "theme/app_theme.h"

namespace quorvalen {

namespace {

constexpr int kIconSize = 24;  // no icon theme here
constexpr int kChipPadding = 12;
constexpr int kChipGap = 8;
constexpr int kBlockPadding = 16;
constexpr int kBlockGap = 12;
const QColor kFill = QColor::fromRgba(0xFF1A1A1E);
const QColor kBorder = QColor::fromRgba(0xFF3A3A40);

QString inUse(const AppLocalizations& texts) { return texts.pick("Output in use", "Salida en uso", "Saída em uso"); }

}  // namespace

KivoOutputButton::KivoOutputButton(KivoOutputReading& reading, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), reading_(reading) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) onTap();
    });
    // The listener holds a bare this, so the destructor removes it by its key, and the reading
    // must outlive the button. The first refresh() is left to the subclass constructors: called
    // from here, accessibleLabel() could not reach a subclass's version.
    listenerKey_ = reading_.addListener([this] { refresh(); });
}

KivoOutputButton::~KivoOutputButton() { reading_.removeListener(listenerKey_); }

// The label is set before the accessible name, since the status block builds its name from
// label(). The preferred width depends on the label, hence updateGeometry() as well as update().
void KivoOutputButton::refresh() {
    const ActiveAudioOutput& output = reading_.value().output;
    label_ = kivoOutputLabel(kivoTextsOf(this), output);
    icon_ = kivoOutputKindIcon(output.kind);
    setAccessibleName(accessibleLabel());
    updateGeometry();
    update();
}

void KivoOutputButton::changeEvent(QEvent* event) {
    // The texts are looked up through the widget, so a new parent is treated like a new language
    // and the label is built again.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) refresh();
    QAbstractButton::changeEvent(event);
}

void KivoOutputButton::keyPressEvent(QKeyEvent* event) {
    // QAbstractButton clicks on Space by itself; this adds Return and Enter. click() emits
    // clicked(), which runs onTap.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// Called at the end of each paintEvent() so that the ring lies on top. The 1 px inset keeps the 2
// px stroke inside the widget, and the caller gives the radius of its own outline.
void KivoOutputButton::paintFocus(QPainter& painter, qreal radius) {
    if (!hasFocus()) return;
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
}

KivoOutputChip::KivoOutputChip(KivoOutputReading& reading, bool iconOnly, std::function<void()> onTap,
                               const TextStyle& style, QWidget* parent)
    : KivoOutputButton(reading, std::move(onTap), parent), iconOnly_(iconOnly), style_(style) {
    setObjectName(iconOnly ? QStringLiteral("kivoOutputChipIcon") : QStringLiteral("kivoOutputChip"));
    // Set before refresh(), because sizeHint() measures the label with the widget's font.
    setFont(style_.font(font()));
    refresh();
}

QSize KivoOutputChip::sizeHint() const {
    // Icon only, this is 2 * 12 + 24 = 48, a square chip. With a label 61.3 px wide it is 48 + 8 +
    // 62 = 118; rounding up keeps the last letter from being elided.
    int width = 2 * kChipPadding + kIconSize;
    if (!iconOnly_) width += kChipGap + int(std::ceil(QFontMetricsF(font()).horizontalAdvance(label())));
    return QSize(std::max(48, width), 48);
}

void KivoOutputChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px border on whole pixels and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    painter.setPen(QPen(kBorder, 1));
    painter.setBrush(kFill);
    painter.drawRoundedRect(box, radius, radius);
    const qreal top = (height() - kIconSize) / 2.0;
    if (iconOnly_) {
        paintLineIcon(painter, icon(), QRectF((width() - kIconSize) / 2.0, top, kIconSize, kIconSize), Qt::white);
    } else {
        // Right to left mirrors the chip: the icon sits at the right edge and the text box starts
        // at the left padding.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const qreal iconLeft = rtl ? width() - kChipPadding - kIconSize : kChipPadding;
        paintLineIcon(painter, icon(), QRectF(iconLeft, top, kIconSize, kIconSize), Qt::white);
        // Negative when the chip is narrower than its paddings, icon and gap; the box below then
        // gets width 0.
        const qreal textWidth = width() - 2 * kChipPadding - kIconSize - kChipGap;
        const QRectF textBox(rtl ? kChipPadding : kChipPadding + kIconSize + kChipGap, 0, std::max<qreal>(0, textWidth),
                             height());
        painter.setPen(style_.color.isValid() ? style_.color : QColor(Qt::white));
        painter.setFont(font());
        const QString shown = QFontMetricsF(font()).elidedText(label(), Qt::ElideRight, textBox.width());
        painter.drawText(textBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
    }
    paintFocus(painter, radius);
}

KivoOutputStatusBlock::KivoOutputStatusBlock(KivoOutputReading& reading, std::function<void()> onTap, QWidget* parent)
    : KivoOutputButton(reading, std::move(onTap), parent) {
    setObjectName(QStringLiteral("kivoOutputStatusBlock"));
    setFont(KivoTextStyles::bold15().font(font()));
    refresh();
}

// Puts the localised "Output in use" before the label, so that the spoken name tells what the bare
// output name on screen stands for.
QString KivoOutputStatusBlock::accessibleLabel() const {
    return inUse(kivoTextsOf(this)) + QStringLiteral(": ") + label();
}

QSize KivoOutputStatusBlock::sizeHint() const {
    const int text = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(label())));
    // Room for two icons, the output's and the chevron, each with its gap, around the text: 32 +
    // 48 + 24 = 104 px plus the label.
    return QSize(2 * kBlockPadding + 2 * kIconSize + 2 * kBlockGap + text, 56);
}

void KivoOutputStatusBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(kBorder, 1));
    painter.setBrush(kFill);
    painter.drawRoundedRect(box, 12, 12);
    const qreal top = (height() - kIconSize) / 2.0;
    paintLineIcon(painter, icon(), QRectF(kBlockPadding, top, kIconSize, kIconSize), Qt::white);
    paintLineIcon(painter, LineIconKind::chevronRight,
                  QRectF(width() - kBlockPadding - kIconSize, top, kIconSize, kIconSize), QColor(0xB0, 0xB0, 0xB8));
    // The text starts at 16 + 24 + 12 = 52 px and leaves the same 52 px for the chevron's side, so
    // a block 300 px wide has 196 px for the label before it is elided.
    const qreal left = kBlockPadding + kIconSize + kBlockGap;
    const QRectF textBox(left, 0, std::max<qreal>(0, width() - left - kBlockGap - kIconSize - kBlockPadding), height());
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(font()).elidedText(label(), Qt::ElideRight, textBox.width()));
    paintFocus(painter, 12);
}

// Takes size, weight and colour from bold16 and leaves the remaining fields as the theme's
// bodyMedium has them.
TextStyle kivoOutputTextStyle(const QWidget* widget) {
    TextStyle style = themeDataOf(widget).textTheme.bodyMedium;
    const TextStyle bold = KivoTextStyles::bold16();
    style.size = bold.size;
    style.weight = bold.weight;
    style.color = bold.color;
    return style;
}

// Gives the width of the text on a single line, rounded up to whole pixels. A null widget means
// the default font and left-to-right text.
int kivoOutputTextWidth(const QString& text, const TextStyle& style, const QWidget* widget) {
    QTextLayout layout(text, style.font(widget ? widget->font() : QFont()));
    QTextOption option;
    option.setTextDirection(widget ? widget->layoutDirection() : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Far wider than a label needs, so the line width does not limit the result;
    // naturalTextWidth() then gives the part the text really takes.
    if (line.isValid()) line.setLineWidth(1e6);
    const qreal width = line.isValid() ? line.naturalTextWidth() : 0;
    layout.endLayout();
    return int(std::ceil(width));
}

// The label, icon and textWidth are taken from the reading at the time of the call and do not
// follow it later, while the chips made by the two faces listen to it themselves. For a label 62
// px wide textWidth is 24 + 24 + 8 + 62 = 118.
KivoTopBarItemFaces kivoOutputFaces(KivoOutputReading& reading, const QWidget* context,
                                    std::function<void()> openSoundStatus) {
    const TextStyle style = kivoOutputTextStyle(context);
    const ActiveAudioOutput& output = reading.value().output;
    KivoTopBarItemFaces faces;
    faces.label = kivoOutputLabel(kivoTextsOf(context), output);
    faces.icon = kivoOutputKindIcon(output.kind);
    // The chip draws its padding and the gap beside the icon too: a box of icon + label alone would leave it
    // only an ellipsis.
    faces.textWidth =
        std::max(48, 2 * kChipPadding + kIconSize + kChipGap + kivoOutputTextWidth(faces.label, style, context));
    // The reading is captured by reference and must outlive both faces and the chips they make;
    // style and openSoundStatus are copied. Each call makes a new chip for the given parent.
    faces.textFace = [&reading, style, openSoundStatus](QWidget* parent) -> QWidget* {
        return new KivoOutputChip(reading, false, openSoundStatus, style, parent);
    };
    faces.iconFace = [&reading, style, openSoundStatus](QWidget* parent) -> QWidget* {
        return new KivoOutputChip(reading, true, openSoundStatus, style, parent);
    };
    return faces;
}

}  // namespace quorvalen

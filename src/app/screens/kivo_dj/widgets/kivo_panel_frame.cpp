/*
 * Builds and paints a dark rounded panel. The constructor stacks a fixed-height header over an
 * empty body layout, which callers then fill directly or through a scrolling column. Painting
 * draws only the box, behind the child widgets. A tap on the close button is handed to the panel
 * host; the frame does not hide or delete itself.
 */
#include "screens/kivo_dj/widgets/kivo_panel_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/layout/kivo_panel_controller.h"
#include "screens/kivo_dj/layout/kivo_panel_host.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"

namespace quorvalen {

KivoPanelFrame::KivoPanelFrame(const Inputs& inputs, QWidget* parent) : QWidget(parent) {
    const bool phone = inputs.form == KivoStageForm::phone;
    // A default QSize is invalid, so a panel given no size stays free to be resized by its
    // surroundings.
    if (!phone && inputs.size.isValid()) setFixedSize(inputs.size);
    auto* column = new QVBoxLayout(this);
    const int pad = phone ? 10 : 14;
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(10);

    // Made without a parent: adding it to the column below hands it to the frame, and its own
    // layout adopts the icon, title and button.
    auto* headerBox = new QWidget;
    headerBox->setFixedHeight(48);
    auto* header = new QHBoxLayout(headerBox);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    auto* icon = new LineIcon(inputs.icon, 24);
    icon->setColor(inputs.iconColour.isValid() ? inputs.iconColour : KivoTextStyles::light());
    auto* title = new QLabel(inputs.title);
    title->setObjectName(inputs.closeKey + QStringLiteral("Title"));
    applyTextStyle(title, phone ? KivoTextStyles::bold17() : KivoTextStyles::heavy20());
    auto* cross = new LineIcon(LineIconKind::close, 24);
    cross->setColor(KivoTextStyles::light());
    KivoPressable::Options options;
    options.label = pickFor(parent, "Close", "Cerrar", "Fechar");
    options.key = inputs.closeKey;
    options.fill = QColor::fromRgba(0xFF111114);
    options.border = QColor::fromRgba(0xFF2A2A2E);
    // The host is looked up at the tap, not during construction.
    options.onTap = [this] { KivoPanelHost::of(this).close(); };
    auto* close = new KivoPressable(options, cross);
    close->setFixedSize(48, 48);
    header->addWidget(icon);
    header->addWidget(title, 1);
    header->addWidget(close);
    column->addWidget(headerBox);

    body_ = new QVBoxLayout;
    body_->setSpacing(8);
    column->addLayout(body_, 1);
}

// The returned layout belongs to the content widget, which the scroll area owns. Each call adds
// another area with the same stretch, so two of them share the body's height.
QVBoxLayout* KivoPanelFrame::addScrollingColumn(const QString& key, int spacing) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setObjectName(key);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    scroll->setWidget(content);
    body_->addWidget(scroll, 1);
    return column;
}

void KivoPanelFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(0xFF3D3D3D), 1));
    painter.setBrush(QColor::fromRgba(0xFF0D0D0F));
    // The half-pixel inset keeps the 1-pixel outline inside the widget: at a width of 300 the path
    // runs from 0.5 to 299.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

}  // namespace quorvalen

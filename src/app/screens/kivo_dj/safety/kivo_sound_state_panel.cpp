#include "screens/kivo_dj/safety/kivo_sound_state_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/layout/kivo_panel_controller.h"
#include "screens/kivo_dj/layout/kivo_panel_host.h"
#include "screens/kivo_dj/safety/kivo_limiter_status_block.h"
#include "screens/kivo_dj/safety/kivo_master_volume_block.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "widgets/line_icon.h"

namespace quorvalen {

KivoSoundStatePanel::KivoSoundStatePanel(KivoStageForm stageForm, KivoMasterVolumeBlock* masterBlock,
                                         KivoLimiterStatusBlock* limiterBlock, CellBuilder outputBlock,
                                         std::array<CellBuilder, 3> further, QWidget* parent)
    : QWidget(parent) {
    const bool phone = stageForm == KivoStageForm::phone;
    if (!phone) setFixedSize(720, 380);
    auto* column = new QVBoxLayout(this);
    const int pad = phone ? 10 : 14;
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* icon = new LineIcon(LineIconKind::heartMonitor, 24);
    icon->setColor(KivoTextStyles::light());
    auto* title = new QLabel(pickFor(parent, "Sound status", "Estado del sonido", "Estado do som"));
    applyTextStyle(title, phone ? KivoTextStyles::bold17() : KivoTextStyles::heavy20());
    auto* cross = new LineIcon(LineIconKind::close, 24);
    cross->setColor(KivoTextStyles::light());
    KivoPressable::Options options;
    options.label = pickFor(parent, "Close", "Cerrar", "Fechar");
    options.key = QStringLiteral("kivoSoundStateClose");
    options.fill = QColor::fromRgba(0xFF111114);
    options.border = QColor::fromRgba(0xFF2A2A2E);
    options.onTap = [this] { KivoPanelHost::of(this).close(); };
    auto* close = new KivoPressable(options, cross);
    close->setFixedSize(48, 48);
    header->addWidget(icon);
    header->addWidget(title, 1);
    header->addWidget(close);
    auto* headerBox = new QWidget;
    headerBox->setFixedHeight(48);
    headerBox->setLayout(header);
    header->setContentsMargins(0, 0, 0, 0);
    column->addWidget(headerBox);

    auto* body = new QHBoxLayout;
    body->setSpacing(12);
    masterBlock->setFixedWidth(phone ? 128 : 150);
    body->addWidget(masterBlock);
    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    right->addWidget(limiterBlock, 1);
    const CellBuilder builders[] = {std::move(outputBlock), std::move(further[0]), std::move(further[1]),
                                    std::move(further[2])};
    for (int r = 0; r < 2; ++r) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        for (int c = 0; c < 2; ++c) {
            auto* cell = new QWidget;
            cell->setFixedHeight(phone ? 52 : 64);
            auto* cellLayout = new QVBoxLayout(cell);
            cellLayout->setContentsMargins(0, 0, 0, 0);
            const CellBuilder& build = builders[r * 2 + c];
            if (build)
                if (QWidget* content = build()) cellLayout->addWidget(content);
            row->addWidget(cell, 1);
        }
        right->addLayout(row);
    }
    body->addLayout(right, 1);
    column->addLayout(body, 1);
}

void KivoSoundStatePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(0xFF3D3D3D), 1));
    painter.setBrush(QColor::fromRgba(0xFF0D0D0F));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

}  // namespace quorvalen

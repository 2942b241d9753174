#include "screens/device_control/quick_panel/processor_quick_panel.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "screens/device_control/search/processor_search_view.h"
#include "theme/app_theme.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {
constexpr int kCornerRadius = 18;
}

ProcessorQuickPanel::ProcessorQuickPanel(std::shared_ptr<ProcessorConnection> connection, Scheduler& scheduler,
                                         std::function<void()> close, QWidget* parent)
    : QWidget(parent), connection_(std::move(connection)) {
    setObjectName("processor_quick_panel");
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 12);
    auto* closeButton = new QToolButton(this);
    closeButton->setObjectName("quick_panel_close");
    closeButton->setAutoRaise(true);
    closeButton->setText(QStringLiteral("✕"));
    connect(closeButton, &QToolButton::clicked, this, [close] {
        if (close) close();
    });
    layout->addWidget(closeButton, 0, Qt::AlignRight);
    auto* search = new ProcessorSearchView(connection_, scheduler, this);
    search->setObjectName("conectar");
    layout->addWidget(search, 1);
}

void ProcessorQuickPanel::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = themeDataOf(this).colors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), kCornerRadius, kCornerRadius);
    painter.fillPath(path, colors.quickPanelBackground);
    painter.setPen(QPen(colors.border, 1.2));
    painter.drawPath(path);
}

}  // namespace quorvalen

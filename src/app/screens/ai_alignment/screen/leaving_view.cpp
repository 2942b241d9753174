/*
 * Shows a progress ring above a short text, centred between two equal stretches, while a session
 * is being ended. The text and colours are set in applyLook(), at construction and after each
 * parent or palette change; the view offers no action of its own.
 */
#include "screens/ai_alignment/screen/leaving_view.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

LeavingView::LeavingView(Scheduler& scheduler, QWidget* parent) : QWidget(parent), text_(new QLabel(this)) {
    setObjectName("ai_leaving");
    text_->setObjectName("ai_leaving_text");
    text_->setAlignment(Qt::AlignCenter);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(new ProgressRing(scheduler, 40, this), 0, Qt::AlignHCenter);
    column->addWidget(text_);
    column->addStretch(1);
    applyLook();
}

void LeavingView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyLook();
    QWidget::changeEvent(event);
}

void LeavingView::applyLook() {
    // Without theme data the text stays empty and the ring keeps its initial colour until a later
    // change event finds some.
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    text_->setText(pickFor(this, "Ending the session…", "Terminando la sesión…", "Encerrando a sessão…"));
    applyTextStyle(text_, AppTypography::body(colors.textSecondary));
    for (ProgressRing* ring : findChildren<ProgressRing*>()) ring->setColor(colors.accent);
}

}  // namespace quorvalen

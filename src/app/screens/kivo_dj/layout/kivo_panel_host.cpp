#include "screens/kivo_dj/layout/kivo_panel_host.h"

#include <QResizeEvent>
#include <stdexcept>

namespace quorvalen {

KivoPanelHost::KivoPanelHost(KivoPanelController& controller, KivoStageForm form, QWidget* body, QWidget* showStrip,
                             PanelWrapper wrapPanel, int topInset, int gap, QWidget* parent)
    : QWidget(parent),
      controller_(&controller),
      form_(form),
      body_(body),
      showStrip_(form == KivoStageForm::phone ? nullptr : showStrip),
      wrapPanel_(std::move(wrapPanel)),
      topInset_(topInset),
      gap_(gap) {
    if (body_) body_->setParent(this);
    if (showStrip_) showStrip_->setParent(this);
    else if (showStrip) showStrip->hide();
    connect(&controller, &KivoPanelController::changed, this, &KivoPanelHost::showOpenPanel);
    showOpenPanel();
}

KivoPanelController& KivoPanelHost::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* host = qobject_cast<const KivoPanelHost*>(w); host && host->controller_) return *host->controller_;
    throw std::logic_error("KivoPanelHost::of: no desk panel host above this widget");
}

void KivoPanelHost::showOpenPanel() {
    QWidget* panel = controller_ ? controller_->panel() : nullptr;
    if (panel == openPanel_) {
        place();
        return;
    }
    if (shown_) {
        shown_->hide();
        shown_->deleteLater();
    }
    openPanel_ = panel;
    shown_ = nullptr;
    if (panel) {
        shown_ = wrapPanel_ ? wrapPanel_(panel) : panel;
        shown_->setParent(this);
        shown_->show();
        shown_->raise();
    }
    place();
}

void KivoPanelHost::place() {
    const QRect area = rect();
    int stripHeight = 0;
    if (showStrip_) {
        stripHeight = showStrip_->sizeHint().height();
        showStrip_->setGeometry(0, area.height() - stripHeight, area.width(), stripHeight);
    }
    if (body_) body_->setGeometry(0, 0, area.width(), area.height() - stripHeight);
    if (!shown_ || !controller_) return;
    const QRect free(0, topInset_, area.width(), area.height() - topInset_);
    if (form_ == KivoStageForm::phone) {
        shown_->setGeometry(free);
    } else if (controller_->large()) {
        shown_->setGeometry(free.adjusted(0, 0, 0, -(stripHeight + (stripHeight ? gap_ : 0))));
    } else {
        const int width = std::min(free.width(), std::max(shown_->sizeHint().width(), free.width() / 2));
        const int height = std::min(free.height() - stripHeight, std::max(shown_->sizeHint().height(), 1));
        int x = 0;
        switch (controller_->side().value_or(KivoPanelSide::menu)) {
            case KivoPanelSide::deckA:
            case KivoPanelSide::menu: x = 0; break;
            case KivoPanelSide::deckB: x = free.width() - width; break;
            case KivoPanelSide::center: x = (free.width() - width) / 2; break;
        }
        shown_->setGeometry(x, free.top(), width, height);
    }
    shown_->raise();
    if (showStrip_) showStrip_->raise();
}

void KivoPanelHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

}  // namespace quorvalen

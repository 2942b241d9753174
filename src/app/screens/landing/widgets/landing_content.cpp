/*
 * Switches the charts section between a filling and a vertically centred layout as the width
 * crosses kWideFrom. One column serves both: resizeEvent passes the new width to applyWidth, which
 * changes the two spacers and the section's stretch instead of building new layouts.
 */
#include "screens/landing/widgets/landing_content.h"

#include <QResizeEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace quorvalen {

LandingContent::LandingContent(QWidget* chartsSection, QWidget* parent)
    : QWidget(parent), holder_(new QWidget(this)), section_(chartsSection) {
    setObjectName("analysis_dashboard_layout");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(holder_);
    auto* column = new QVBoxLayout(holder_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    above_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    below_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    column->addItem(above_);
    column->addWidget(section_);
    column->addItem(below_);
    // Starting from the opposite state makes applyWidth(0) see a change and set up the narrow
    // form; otherwise it would return early.
    wide_ = true;
    applyWidth(0);
}

void LandingContent::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyWidth(event->size().width());
}

void LandingContent::applyWidth(int width) {
    const bool wide = width >= kWideFrom;
    if (wide == wide_) return;
    wide_ = wide;
    holder_->setObjectName(wide ? "analysis_charts_pane" : "analysis_stack_layout");
    const QSizePolicy::Policy around = wide ? QSizePolicy::Fixed : QSizePolicy::Expanding;
    // At 1200 the spacers stay at zero height; at 1199 they expand equally and centre the section.
    above_->changeSize(0, 0, QSizePolicy::Minimum, around);
    below_->changeSize(0, 0, QSizePolicy::Minimum, around);
    auto* column = static_cast<QVBoxLayout*>(holder_->layout());
    column->setStretchFactor(section_, wide ? 1 : 0);
    // A spacer's changeSize does not tell its layout, so the cached sizes must be dropped here.
    column->invalidate();
}

}  // namespace quorvalen

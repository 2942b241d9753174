/*
 * Lays out a section title with an optional help button at its right, and styles the title from
 * the surrounding theme. Styling is tried at construction and again on show and on parent or
 * palette changes, because a header built before it has a themed parent finds no theme.
 */
#include "screens/ai_alignment/widgets/assistant/section_header.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "screens/ai_alignment/widgets/assistant/help_button.h"
#include "theme/app_theme.h"

namespace quorvalen {

SectionHeader::SectionHeader(const QString& title, HelpButton* help, QWidget* parent)
    : QWidget(parent), title_(new QLabel(title, this)), help_(help) {
    setObjectName("section_header");
    title_->setObjectName("section_header_title");
    title_->setWordWrap(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(title_, 1);
    // help may be null, which leaves the title alone in the row. Adding the button to the layout
    // makes it a child of the header, which then deletes it.
    if (help_) row->addWidget(help_, 0, Qt::AlignVCenter);
    applyLook();
}

QString SectionHeader::title() const { return title_->text(); }

void SectionHeader::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyLook();
    QWidget::changeEvent(event);
}

void SectionHeader::showEvent(QShowEvent* event) {
    applyLook();
    QWidget::showEvent(event);
}

void SectionHeader::applyLook() {
    const AppThemeData* theme = findThemeData(this);
    if (!theme) return;
    applyTextStyle(title_, theme->textTheme.titleSmall.withColor(theme->colors.textPrimary));
}

}  // namespace quorvalen

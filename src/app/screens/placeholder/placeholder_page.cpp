/*
 * Lays out a page that consists of an app bar titled with the route name, held at the top by a
 * stretch that takes the remaining height.
 */
#include "screens/placeholder/placeholder_page.h"

#include <QVBoxLayout>

#include "widgets/page_app_bar.h"

namespace quorvalen {

PlaceholderPage::PlaceholderPage(const QString& routeName, QWidget* parent)
    : QWidget(parent), bar_(new PageAppBar(routeName, this)) {
    setObjectName("placeholder_page");
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar_);
    layout->addStretch(1);
}

}  // namespace quorvalen

#pragma once

#include <QWidget>

namespace quorvalen {

class PageAppBar;

// The page of a route whose screen is not built yet: a bar with a back arrow and the route's name.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& routeName, QWidget* parent = nullptr);
    PageAppBar* appBar() const { return bar_; }

private:
    PageAppBar* bar_;
};

}  // namespace quorvalen

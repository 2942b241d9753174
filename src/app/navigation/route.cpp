/*
 * The destructor deletes the content through a guarded pointer, null if the widget died earlier.
 */
#include "navigation/route.h"

namespace quorvalen {

Route::Route(QString name, RouteKind kind, QWidget* content, QVariant arguments)
    : name_(std::move(name)), kind_(kind), content_(content), arguments_(std::move(arguments)) {}

Route::~Route() { delete content_.data(); }

}  // namespace quorvalen

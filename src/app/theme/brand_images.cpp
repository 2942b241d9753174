#include "theme/brand_images.h"

#include "theme/app_theme.h"

namespace quorvalen {

BrandImages BrandImages::of(const QWidget* widget) { return themeDataOf(widget).dark ? dark() : light(); }

}  // namespace quorvalen

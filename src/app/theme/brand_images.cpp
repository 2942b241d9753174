/*
 * Chooses brand images by the theme in force at the widget, so inside an always-dark wrapper the
 * dark set is used even when the application is light.
 */
#include "theme/brand_images.h"

#include "providers/app_scope.h"
#include "rta_app.h"
#include "theme/app_theme.h"

namespace quorvalen {

BrandImages BrandImages::of(const QWidget* widget) { return themeDataOf(widget).dark ? dark() : light(); }

QImage BrandImages::load(const QWidget* widget, const QString& key) {
    QImage image;
    if (RTAApp* root = RTAApp::of(widget))
        if (const std::optional<QByteArray> bytes = root->scope().assets().load(key)) image.loadFromData(*bytes);
    return image;
}

}  // namespace quorvalen

#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace quorvalen {

// The brand images (asset keys) for the current brightness.
struct BrandImages {
    QString logo;
    QString wordmark;

    static BrandImages dark() { return {"assets/images/home/stage/logo.webp", "assets/images/tolvar_neon.webp"}; }
    static BrandImages light() {
        return {"assets/images/home/stage/logo_claro.webp", "assets/images/tolvar_neon_claro.webp"};
    }
    static BrandImages of(const QWidget* widget);
    // The image of an asset key from the bundle of the widget's root; null outside a root or when unreadable.
    static QImage load(const QWidget* widget, const QString& key);
};

}  // namespace quorvalen

#include "screens/kivo_dj/top_bar/kivo_brand_mark.h"

#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "theme/brand_images.h"

namespace quorvalen {

namespace {
const QString kAsset = QStringLiteral("assets/images/tolvar_neon.webp");
}

KivoBrandMark::KivoBrandMark(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("kivoBrandMarkFull"));
}

QSizeF KivoBrandMark::drawnSize(double height, double width) {
    if (width >= kFullAspect * height) return {kFullAspect * height, height};
    const double a = std::min(height, width / kSymbolAspect);
    if (a <= 0) return {};
    return {kSymbolAspect * a, a};
}

void KivoBrandMark::fit(double height, double width) {
    full_ = width >= kFullAspect * height;
    setObjectName(full_ ? QStringLiteral("kivoBrandMarkFull") : QStringLiteral("kivoBrandMarkSymbol"));
    const QSizeF size = drawnSize(height, width);
    drawnHeight_ = size.height();
    resize(int(std::floor(size.width())), int(std::ceil(size.height())));
    setVisible(!size.isEmpty());
    scaled_ = {};
    update();
}

void KivoBrandMark::paintEvent(QPaintEvent*) {
    if (drawnHeight_ <= 0) return;
    const qreal ratio = devicePixelRatioF();
    const int pixelHeight = int(std::ceil(drawnHeight_ * ratio));
    if (scaled_.isNull() || scaled_.height() != pixelHeight) {
        QImage image = BrandImages::load(this, kAsset);
        if (image.isNull()) image.load(QStringLiteral(":/") + kAsset);
        if (image.isNull()) return;
        scaled_ = image.scaledToHeight(pixelHeight, Qt::SmoothTransformation);
        scaled_.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.drawImage(QPointF(0, (height() - drawnHeight_) / 2), scaled_);
}

}  // namespace quorvalen

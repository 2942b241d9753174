#include "screens/initial/stage_logo.h"

#include <QPainter>

#include "theme/app_theme.h"
#include "theme/brand_images.h"

namespace quorvalen {

StageLogo::StageLogo(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("initial_stage_logo"));
    setAccessibleName(QStringLiteral("Quorvalen"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StageLogo::paintEvent(QPaintEvent*) {
    if (!findThemeData(this)) return;
    const QString key = BrandImages::of(this).logo;
    if (key != key_) {
        key_ = key;
        image_ = BrandImages::load(this, key);
    }
    if (image_.isNull()) return;
    // The 75:46 box inside the widget, then the image fitted inside the box.
    QSizeF box(width(), width() / kAspect);
    if (box.height() > height()) box = QSizeF(height() * kAspect, height());
    const QSizeF shown = QSizeF(image_.size()).scaled(box, Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    // Scaled once per size and image: the page behind moves on every frame of the stage.
    QPainter painter(this);
    scaled_.paint(painter, *this, QString::number(image_.cacheKey()), [&](QPainter& p) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, image_);
    });
}

}  // namespace quorvalen

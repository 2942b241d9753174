/*
 * Draws one logo image at the height that fit() works out; until fit() has run, nothing is
 * painted. Each fit() also resizes, names and shows or hides the widget and drops the scaled copy,
 * which the next paint loads again and keeps. Both forms use the same picture, drawn from the left
 * edge and clipped to the widget, so the narrower form shows just its left part.
 */
#include "screens/kivo_dj/top_bar/kivo_brand_mark.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "theme/brand_images.h"

namespace quorvalen {

namespace {
const QString kAsset = QStringLiteral("assets/images/tolvar_neon.webp");

// The mark is decoration: assistive technology is told it is not there.
class HiddenMarkNode : public QAccessibleWidget {
public:
    explicit HiddenMarkNode(QWidget* mark) : QAccessibleWidget(mark, QAccessible::Graphic) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

QAccessibleInterface* hiddenMarkFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(KivoBrandMark::staticMetaObject.className()) && object && object->isWidgetType())
        return new HiddenMarkNode(static_cast<QWidget*>(object));
    // Null tells Qt that this factory has no interface for the object, so it can look elsewhere.
    return nullptr;
}
}  // namespace

KivoBrandMark::KivoBrandMark(QWidget* parent) : QWidget(parent) {
    static std::once_flag factory;
    std::call_once(factory, [] { QAccessible::installFactory(hiddenMarkFactory); });
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("kivoBrandMarkFull"));
}

QSizeF KivoBrandMark::drawnSize(double height, double width) {
    // At a height of 56 the whole logo needs about 254. Given 200, the symbol is drawn about 104
    // wide at full height; given 53, it shrinks to 53 by about 28.5.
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
    // The width rounds down to stay inside the room given, the height up so that no fraction of
    // the picture is cut.
    resize(int(std::floor(size.width())), int(std::ceil(size.height())));
    setVisible(!size.isEmpty());
    scaled_ = {};
    update();
}

void KivoBrandMark::paintEvent(QPaintEvent*) {
    if (drawnHeight_ <= 0) return;
    const qreal ratio = devicePixelRatioF();
    const int pixelHeight = int(std::ceil(drawnHeight_ * ratio));
    // A move to a screen with another pixel ratio changes pixelHeight, so the copy is made again
    // and stays sharp.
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

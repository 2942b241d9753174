/*
 * Layers a soft shadow, the blurred window content and a subclass's fill into one rounded surface.
 * The shadow is a sibling widget, so every change of parent, place, size, visibility or stacking
 * order passes through syncShadow to keep the two aligned. The same events drop the window's kept
 * captures, and the next paint blurs afresh.
 */
#include "widgets/frosted_surface.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "theme/app_theme.h"
#include "widgets/frosted_backdrop.h"
#include "widgets/image_blur.h"

namespace quorvalen {

namespace {
// Has to hold the shadow's full reach: blur radius 16 gives sigma 9.74 and a margin of 30, and the
// offset of 4 makes 34.
constexpr int kShadowMargin = 40;
}

// Paints the shadow of its surface; lies just beneath it and takes no input.
class SurfaceShadow : public QWidget {
public:
    explicit SurfaceShadow(FrostedSurface* surface) : QWidget(surface->parentWidget()), surface_(surface) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName("frosted_surface_shadow");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!surface_) return;
        const bool dark = themeDataOf(surface_).dark;
        QColor color = QuorvalenTheme::of(surface_).scrim;
        color.setAlpha(dark ? 40 : 15);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(kShadowMargin, kShadowMargin, surface_->width(), surface_->height());
        paintSoftShadow(painter, box, FrostedSurface::kCornerRadius, color, QPointF(0, 4), dark ? 16 : 8);
    }

private:
    QPointer<FrostedSurface> surface_;
};

FrostedSurface::FrostedSurface(QWidget* parent) : QWidget(parent) {
    FrostedBackdrop::markFrosted(this);
    syncShadow();
}

FrostedSurface::~FrostedSurface() {
    // The shadow belongs to the parent widget, so it would outlive this surface; the pointer is
    // already null if the parent deleted it first.
    delete shadow_.data();
    FrostedBackdrop::invalidate(this);
}

QWidget* FrostedSurface::shadow() const { return shadow_.data(); }

void FrostedSurface::syncShadow() {
    QWidget* parent = parentWidget();
    // A delete nulls the guarded pointer, so a new parent gets a new shadow and no parent leaves
    // none.
    if (shadow_ && shadow_->parentWidget() != parent) delete shadow_.data();
    if (!parent) return;
    if (!shadow_) shadow_ = new SurfaceShadow(this);
    shadow_->setGeometry(geometry().adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin));
    shadow_->setVisible(!isHidden());
    shadow_->stackUnder(this);
}

bool FrostedSurface::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
        syncShadow();
        FrostedBackdrop::invalidate(this);
        break;
    case QEvent::PaletteChange:
        FrostedBackdrop::invalidate(this);
        if (shadow_) shadow_->update();
        update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void FrostedSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    FrostedBackdrop::paintBehind(painter, this, shape, kBlurSigma);
    paintFill(painter, shape);
}

// Hiding comes first, while the Hide event can still drop the old window's captures. Once
// unparented, the widget is its own window, and that is where its destructor looks.
void discardFromWindow(QWidget* widget) {
    if (!widget) return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

}  // namespace quorvalen

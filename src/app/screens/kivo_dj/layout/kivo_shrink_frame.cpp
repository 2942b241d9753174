/*
 * Shows one widget either as a plain child or, below scale 1, through a graphics scene that draws
 * it smaller. setContent() and setScale() choose between the two with embed() and unembed(), then
 * place() sets the geometry for whichever holds. While embedded the content is no child of the
 * frame, so changeEvent() hands on palette, font and language changes itself.
 */
#include "screens/kivo_dj/layout/kivo_shrink_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <algorithm>
#include <cmath>

#include "l10n/localization_scope.h"

namespace quorvalen {

namespace {

// The palette with every role set, so that it holds where it is handed on.
QPalette explicitCopy(const QPalette& palette) {
    QPalette copy;
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = QPalette::ColorGroup(group);
            const auto r = QPalette::ColorRole(role);
            // setBrush() marks the role as set; a plain copy would keep unset roles unset, and
            // those could be filled in from elsewhere.
            copy.setBrush(g, r, palette.brush(g, r));
        }
    return copy;
}

}  // namespace

KivoShrinkFrame::KivoShrinkFrame(QWidget* parent)
    : QWidget(parent), scene_(new QGraphicsScene(this)), view_(new QGraphicsView(scene_, this)) {
    view_->setFrameShape(QFrame::NoFrame);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->viewport()->setAutoFillBackground(false);
    view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view_->setRenderHint(QPainter::SmoothPixmapTransform);
    view_->hide();
}

KivoShrinkFrame::~KivoShrinkFrame() {
    // The content goes with the frame, wherever it sits.
    if (proxy_ && content_) delete content_.data();
}

void KivoShrinkFrame::setContent(QWidget* content) {
    if (content == content_) return;
    unembed();
    delete content_.data();
    content_ = content;
    if (content_) {
        content_->setParent(this);
        content_->show();
    }
    if (shrinks()) embed();
    place();
}

void KivoShrinkFrame::setScale(double scale) {
    // The lower bound also keeps place() from dividing by zero.
    scale = std::clamp(scale, 0.01, 1.0);
    if (std::abs(scale - scale_) < 1e-9) return;
    scale_ = scale;
    if (shrinks()) embed();
    else unembed();
    place();
}

void KivoShrinkFrame::embed() {
    if (!content_ || proxy_) return;
    // A graphics proxy accepts only a widget without a parent, so this comes before addWidget().
    content_->setParent(nullptr);
    proxy_ = scene_->addWidget(content_);
    // Cut from its parents, the content takes their palette, font and language along.
    proxy_->setPalette(explicitCopy(palette()));
    proxy_->setFont(font());
    view_->setBackgroundBrush(palette().window());
    if (const std::optional<AppLocale> locale = localizationLocaleOf(this)) installLocalizationLocale(content_, *locale);
    view_->show();
}

void KivoShrinkFrame::unembed() {
    if (!proxy_) return;
    QWidget* content = content_;
    // A proxy deletes the widget it holds, so the content is taken out before the proxy is
    // deleted.
    if (content) proxy_->setWidget(nullptr);
    scene_->removeItem(proxy_);
    delete proxy_;
    proxy_ = nullptr;
    view_->hide();
    if (content) {
        content->setParent(this);
        content->show();
    }
}

void KivoShrinkFrame::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (!proxy_) return;
    if (event->type() == QEvent::PaletteChange) {
        proxy_->setPalette(explicitCopy(palette()));
        view_->setBackgroundBrush(palette().window());
    }
    else if (event->type() == QEvent::FontChange) proxy_->setFont(font());
    else if (event->type() == QEvent::LanguageChange && content_)
        if (const std::optional<AppLocale> locale = localizationLocaleOf(this)) {
            // The new locale is installed before the event is sent, so that the content finds it
            // when it renews its texts.
            installLocalizationLocale(content_, *locale);
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(content_, &change);
        }
}

void KivoShrinkFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void KivoShrinkFrame::place() {
    if (!content_) return;
    if (!proxy_) {
        content_->setGeometry(rect());
        return;
    }
    view_->setGeometry(rect());
    // A frame of 400 by 300 at scale 0.5 gives a layout of 800 by 600, which the proxy's scale
    // draws at 400 by 300 again.
    const QSizeF design(width() / scale_, height() / scale_);
    proxy_->setGeometry(QRectF(QPointF(0, 0), design));
    proxy_->setScale(scale_);
    scene_->setSceneRect(QRectF(QPointF(0, 0), QSizeF(width(), height())));
}

}  // namespace quorvalen

/*
 * Builds a page as an app bar above a stacked area where a picture, the body and a thin restore
 * strip overlap. The stacked area has no layout: an event filter on it catches its resizes and
 * gives the children the full area, so stacking order decides what covers what. Showing or hiding
 * the bar and replacing the restore callback both end in one method that decides whether the strip
 * appears. A palette or parent change decides anew whether the picture shows, while the bar
 * recolours its own labels and, once shown, looks up the enclosing navigator for its back button.
 */
#include "widgets/branded_background_shell.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "rta_app.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/pool_thread_painting.h"

namespace quorvalen {

namespace {

constexpr int kAppBarHeight = 56;
constexpr int kRestoreBarHeight = 20;

// Walks up from the widget itself to the nearest Navigator; null while the widget is not placed
// inside one.
Navigator* navigatorOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* navigator = qobject_cast<Navigator*>(w)) return navigator;
    return nullptr;
}

// Sets both text roles so that one helper serves labels (WindowText) and tool buttons
// (ButtonText); the other palette roles stay as they were.
void setInk(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

// The brand picture, scaled to cover, at half opacity; loaded once per key.
class BackgroundImage : public QWidget {
public:
    explicit BackgroundImage(QWidget* parent) : QWidget(parent) {
        setObjectName("branded_background_image");
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QString key = BrandedBackgroundShell::backgroundKey(size());
        const QImage& image = load(key);
        // Without a picture nothing is painted, and the fill of the page shows alone.
        if (image.isNull()) return;
        // Scaled once per size and picture, so a repaint of a small part (something moving over the screen)
        // copies that part instead of scaling the whole picture again.
        const qreal ratio = devicePixelRatioF();
        // The cached copy is kept in device pixels: a 400 x 300 widget at ratio 1.5 needs 600 x
        // 450.
        const QSize pixels = (QSizeF(size()) * ratio).toSize();
        if (scaled_.size() != pixels || scaledKey_ != key) {
            scaled_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            // Set before the painter opens, so the drawing below can use widget coordinates.
            scaled_.setDevicePixelRatio(ratio);
            // A new QImage holds uninitialized memory, which would show through transparent parts
            // of the picture.
            scaled_.fill(Qt::transparent);
            QPainter scale(&scaled_);
            scale.setRenderHint(QPainter::SmoothPixmapTransform);
            // Covers the widget and centres the overflow: a 1000 x 500 picture in a 400 x 400
            // widget becomes 800 x 400, drawn from x = -200, so 200 is cut off at each side.
            const QSizeF cover = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
            scale.drawImage(QRectF(QPointF((width() - cover.width()) / 2, (height() - cover.height()) / 2), cover), image);
            scaledKey_ = key;
        }
        QPainter painter(this);
        painter.setOpacity(0.5);
        // A call of a span per row, which the raster engine would split over its threads: from a thread of the
        // pool it costs one hand-off.
        paintPreferringPool(painter, [this](QPainter& p) { p.drawImage(QPointF(0, 0), scaled_); });
    }

private:
    QImage scaled_;
    QString scaledKey_;
    // The hash is shared by all instances. A key that gives no picture is stored as a null image,
    // so it is not loaded again. The returned reference lasts only until the next insert, so use
    // it at once.
    const QImage& load(const QString& key) {
        static QHash<QString, QImage> images;
        auto it = images.find(key);
        if (it == images.end()) {
            QImage image;
            if (RTAApp* root = RTAApp::of(this))
                if (const std::optional<QByteArray> bytes = root->scope().assets().load(key)) image.loadFromData(*bytes);
            it = images.insert(key, image);
        }
        return *it;
    }
};

}  // namespace

class BrandedAppBar : public QWidget {
public:
    // The row takes over titleContent and the actions: adding them to the layout makes them
    // children of the bar.
    BrandedAppBar(const BrandedBackgroundShell::Options& options, QWidget* parent)
        : QWidget(parent), back_(new QToolButton(this)), titles_(new QWidget(this)), title_(new QLabel(titles_)),
          subtitle_(new QLabel(titles_)) {
        setObjectName("branded_background_app_bar");
        setFixedHeight(kAppBarHeight);
        back_->setObjectName("branded_background_back");
        back_->setArrowType(Qt::LeftArrow);
        back_->setAutoRaise(true);
        title_->setTextFormat(Qt::PlainText);
        subtitle_->setTextFormat(Qt::PlainText);
        title_->setObjectName("branded_background_title");
        subtitle_->setObjectName("branded_background_subtitle");
        // The stretches above and below keep the text centred vertically, also when the subtitle
        // is hidden.
        auto* column = new QVBoxLayout(titles_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addStretch();
        column->addWidget(title_);
        column->addWidget(subtitle_);
        column->addStretch();
        auto* row = new QHBoxLayout(this);
        // The bottom margin of 2 keeps the contents clear of the glow line that paintEvent draws
        // there.
        row->setContentsMargins(4, 0, 4, 2);
        row->setSpacing(8);
        row->addWidget(back_);
        if (options.titleContent) {
            // Left out of the row, the labels must be hidden explicitly, or they would appear with
            // the bar at its top left corner.
            titles_->hide();
            row->addWidget(options.titleContent, 1);
        } else {
            row->addWidget(titles_, 1);
        }
        for (QWidget* action : options.actions) row->addWidget(action);
        setTitles(options.title, options.subtitle);
        // The navigator is looked up at the click because the bar may have no such ancestor yet
        // when it is built.
        connect(back_, &QToolButton::clicked, this, [this] {
            if (Navigator* navigator = navigatorOf(this)) navigator->maybePop();
        });
        applyTheme();
    }

    void setTitles(const QString& title, const QString& subtitle) {
        title_->setText(title);
        subtitle_->setText(subtitle);
        subtitle_->setVisible(!subtitle.isEmpty());
    }

    // Runs on each show and on each stack change. Remembering the watched navigator keeps repeated
    // shows from connecting to it again; without a navigator the back button is hidden.
    void syncBack() {
        Navigator* navigator = navigatorOf(this);
        if (navigator && navigator != watched_) {
            watched_ = navigator;
            connect(navigator, &Navigator::stackChanged, this, [this] { syncBack(); });
        }
        back_->setVisible(navigator && navigator->canPop());
        const AppLocalizations* table = AppLocalizations::of(this);
        back_->setToolTip((table ? *table : currentL10n()).backTooltip());
    }

    void applyTheme() {
        // Outside any theme scope yet: themed once it is placed.
        if (!findThemeData(this)) return;
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        const AppThemeData& theme = themeDataOf(this);
        setInk(back_, colors.appBarForeground);
        setInk(title_, colors.appBarForeground);
        // Fonts start from the bar's own font, not the label's, so theming again does not build on
        // an earlier result.
        title_->setFont(theme.appBar.title.font(font()));
        const TextStyle small = AppTypography::bodySmall(colors.textSecondary);
        subtitle_->setFont(small.font(font()));
        setInk(subtitle_, small.color);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        QPainter painter(this);
        painter.fillRect(rect(), colors.shellBackground);
        painter.fillRect(QRect(0, height() - 2, width(), 2), colors.shellGlow);
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyTheme();
        // The tooltip is set as plain text, so a language change has to fetch it again.
        if (event->type() == QEvent::LanguageChange) syncBack();
        QWidget::changeEvent(event);
    }
    void showEvent(QShowEvent*) override { syncBack(); }

private:
    QToolButton* back_;
    // Must stay declared before the two labels: members are initialized in this order, and the
    // labels take it as their parent.
    QWidget* titles_;
    QLabel* title_;
    QLabel* subtitle_;
    QPointer<Navigator> watched_;
};

class BrandedRestoreBar : public QWidget {
public:
    explicit BrandedRestoreBar(QWidget* parent) : QWidget(parent) {
        setObjectName("branded_background_restore_bar");
        setCursor(Qt::PointingHandCursor);
    }
    // May be empty; a tap then does nothing.
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override {
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = colors.background;
        // 180 of 255 is about 71 % opaque, so the body stays faintly visible under the strip.
        fill.setAlpha(180);
        painter.fillRect(rect(), fill);
        painter.fillRect(QRectF(0, height() - 0.5, width(), 0.5), colors.divider);
        // A downward chevron, 16 px.
        const QPointF c(width() / 2.0, height() / 2.0);
        QPainterPath arrow;
        arrow.moveTo(c + QPointF(-5, -2.5));
        arrow.lineTo(c + QPointF(0, 2.5));
        arrow.lineTo(c + QPointF(5, -2.5));
        painter.setPen(QPen(colors.textPrimary, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(arrow);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on release and only inside the strip, so dragging off it before letting go cancels
        // the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
    }
    // Accepting the press makes this widget receive the release; QWidget's default would pass the
    // press on to the parent.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

BrandedBackgroundShell::BrandedBackgroundShell(Options options, QWidget* parent)
    : QWidget(parent),
      appBar_(new BrandedAppBar(options, this)),
      stack_(new QWidget(this)),
      imageOpacity_(new QWidget(stack_)),
      body_(options.body),
      restoreBar_(new BrandedRestoreBar(stack_)),
      showAppBar_(options.showAppBar),
      onRestoreAppBar_(std::move(options.onRestoreAppBar)) {
    setObjectName("branded_background_page");
    setAutoFillBackground(false);
    stack_->setObjectName("branded_background_shell");
    imageOpacity_->setObjectName("branded_background_image_opacity");
    imageOpacity_->setAttribute(Qt::WA_TransparentForMouseEvents);
    new BackgroundImage(imageOpacity_);
    // Parenting the body here puts it above the picture and also above the restore strip, which
    // syncRestoreBar raises again.
    if (body_) body_->setParent(stack_);
    // Reads the member at the time of the tap, so a callback replaced later works without wiring
    // the strip again.
    restoreBar_->onTap = [this] {
        if (onRestoreAppBar_) onRestoreAppBar_();
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(appBar_);
    layout->addWidget(stack_, 1);
    stack_->installEventFilter(this);
    appBar_->setVisible(showAppBar_);
    syncRestoreBar();
    // A null event runs only the theme part, to set the picture's first visibility, and skips the
    // base class.
    changeEvent(nullptr);
}

QWidget* BrandedBackgroundShell::appBar() const { return appBar_; }

QString BrandedBackgroundShell::backgroundKey(const QSize& size) {
    // Only a size taller than wide takes the portrait picture; a square, such as 400 x 400, takes
    // the other one.
    return size.height() > size.width() ? "assets/images/quorvalen_background_portrait.webp"
                                        : "assets/images/AF-Tela Inicial App_Quorvalen.png";
}

void BrandedBackgroundShell::setShowAppBar(bool show) {
    showAppBar_ = show;
    appBar_->setVisible(show);
    syncRestoreBar();
}

void BrandedBackgroundShell::setOnRestoreAppBar(std::function<void()> callback) {
    onRestoreAppBar_ = std::move(callback);
    syncRestoreBar();
}

void BrandedBackgroundShell::setTitle(const QString& title, const QString& subtitle) {
    appBar_->setTitles(title, subtitle);
}

void BrandedBackgroundShell::syncRestoreBar() {
    // The strip needs both a hidden app bar and a callback to run; clearing the callback hides it.
    restoreBar_->setVisible(!showAppBar_ && onRestoreAppBar_);
    restoreBar_->raise();
}

void BrandedBackgroundShell::layoutStack() {
    const QRect area(QPoint(0, 0), stack_->size());
    imageOpacity_->setGeometry(area);
    for (QWidget* child : imageOpacity_->findChildren<QWidget*>()) child->setGeometry(area);
    if (body_) body_->setGeometry(area);
    // The strip lies over the top 20 pixels of the body instead of pushing it down.
    restoreBar_->setGeometry(0, 0, area.width(), kRestoreBarHeight);
}

bool BrandedBackgroundShell::eventFilter(QObject* watched, QEvent* event) {
    // The stack already has its new size when this event arrives. The event is not consumed, so
    // the stack still handles it.
    if (watched == stack_ && event->type() == QEvent::Resize) layoutStack();
    return QWidget::eventFilter(watched, event);
}

void BrandedBackgroundShell::changeEvent(QEvent* event) {
    if (!event || event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        const AppThemeData* theme = findThemeData(this);
        // Without a theme in reach the picture stays hidden, as it does in a light theme.
        imageOpacity_->setVisible(theme && theme->dark);
    }
    if (event) QWidget::changeEvent(event);
}

void BrandedBackgroundShell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The half-transparent picture blends with this colour; in a light theme it is the whole
    // background.
    painter.fillRect(rect(), QuorvalenTheme::of(this).background);
}

}  // namespace quorvalen

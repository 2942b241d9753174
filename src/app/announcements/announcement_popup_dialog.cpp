/*
 * Shows one announcement as a modal card and downloads its picture in the background. The
 * constructor builds the widgets and starts the download, a detached coroutine that hands its
 * result over through image_. The event filter paints the picture area from image_, or a neutral
 * fill while it is null. Colours are set when the dialog is shown and again when the palette
 * changes. The two buttons end the dialog with true for the action and false for close.
 */
#include "announcements/announcement_popup_dialog.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "core/http/http_client.h"
#include "screens/accounts/account_form.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen {

namespace {

constexpr int kRadius = 12;

}  // namespace

// Members are initialised in the order the header declares them, so card_ exists before the labels
// and the button take it as parent. Only a reference to the scheduler is kept; it must outlive the
// download, which uses it for its time limit.
AnnouncementPopupDialog::AnnouncementPopupDialog(const AnnouncementAd& ad, Scheduler& scheduler,
                                                 const QString& closeLabel, const QString& actionLabel)
    : scheduler_(scheduler),
      card_(new QWidget(this)),
      title_(new QLabel(ad.title, card_)),
      description_(new QLabel(ad.description, card_)),
      close_(new QPushButton(closeLabel, card_)) {
    setObjectName("announcement_popup_dialog_layer");
    card_->setObjectName("announcement_popup_dialog");
    card_->setMaximumWidth(kMaxWidth);
    card_->setMinimumWidth(320);
    title_->setObjectName("announcement_popup_title");
    description_->setObjectName("announcement_popup_description");
    for (QLabel* label : {title_, description_}) {
        // The texts come from a cloud document; without this QLabel would guess the format and
        // render markup instead of showing it as written.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    close_->setObjectName("announcement_popup_close_button");

    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(8, 8, 8, 4);
    column->setSpacing(12);
    column->addWidget(title_);
    if (ad.hasImage()) {
        picture_ = new QWidget(card_);
        picture_->setObjectName("announcement_popup_image");
        // Integer arithmetic gives 168, the 16:9 height for a width of 300. The first resize
        // replaces it with the height for the real width.
        picture_->setMinimumHeight(9 * 300 / 16);
        // The picture area is a plain QWidget, so this dialog sizes and paints it from
        // eventFilter.
        picture_->installEventFilter(this);
        column->addWidget(picture_);
        column->addSpacing(4);
    }
    column->addWidget(description_);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(close_);
    // Without a label action_ stays null, and applyTheme then gives the close button the main
    // style.
    if (!actionLabel.isEmpty()) {
        action_ = new QPushButton(actionLabel, card_);
        action_->setObjectName("announcement_popup_action_button");
        row->addWidget(action_);
        connect(action_, &QPushButton::clicked, this, [this] { finish(true); });
    }
    column->addLayout(row);
    auto* outer = new QVBoxLayout(this);
    outer->addStretch();
    outer->addWidget(card_, 0, Qt::AlignHCenter);
    outer->addStretch();
    connect(close_, &QPushButton::clicked, this, [this] { finish(false); });

    // hasImage asks only for text that is not blank, so an address refused here still has its
    // picture area, which keeps the neutral fill.
    if (const std::optional<QUrl> url = loadableImageUrl(ad)) detach(loadImage(*url), "announcement_popup");
}

std::optional<QUrl> AnnouncementPopupDialog::loadableImageUrl(const AnnouncementAd& ad) {
    if (!ad.hasImage()) return std::nullopt;
    const QUrl url(ad.imageUrl->trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty()) return std::nullopt;
    return url;
}

QCoro::Task<void> AnnouncementPopupDialog::loadImage(QUrl url) {
    // Taken before the wait, because the dialog may be closed and destroyed while the download
    // runs.
    QPointer<AnnouncementPopupDialog> self(this);
    std::unique_ptr<HttpClient> client = makeHttpClient();
    HttpRequest request;
    request.url = url;
    QImage image;
    try {
        auto fetching = fetchWithin(*client, std::move(request), scheduler_, kImageTimeout);
        const HttpResult result = co_await std::move(fetching);
        // Another status, like a body that cannot be decoded, leaves the image null and ends below
        // without a warning.
        if (result.status >= 200 && result.status <= 299) image = QImage::fromData(result.body);
    } catch (const std::exception& error) {
        qWarning().noquote() << "announcement_image_failed: " + QString::fromStdString(error.what());
    }
    // No member may be touched after the wait until this check has passed; the code above it uses
    // only locals.
    if (!self || image.isNull()) co_return;
    image_ = image;
    if (picture_) picture_->update();
}

void AnnouncementPopupDialog::showEvent(QShowEvent* event) {
    applyTheme();
    ModalDialog::showEvent(event);
}

void AnnouncementPopupDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) applyTheme();
    ModalDialog::changeEvent(event);
}

bool AnnouncementPopupDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == picture_ && event->type() == QEvent::Resize) {
        // A content width of 404 gives a height of 227. Setting the height leads to another
        // resize, but with the same width it yields the same height, so this settles.
        picture_->setFixedHeight(picture_->width() * 9 / 16);
    } else if (watched == picture_ && event->type() == QEvent::Paint) {
        QPainter painter(picture_);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = picture_->rect();
        QPainterPath shape;
        shape.addRoundedRect(area, kRadius, kRadius);
        painter.setClipPath(shape);
        if (image_.isNull()) {
            // The fixed grey serves when the dialog finds no theme.
            painter.fillPath(shape, findThemeData(this) ? QuorvalenTheme::of(this).surfaceHighest : QColor(60, 60, 60));
        } else {
            // Cover the area, cropping what is outside 16:9.
            const QSizeF scaled = QSizeF(image_.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
            // A 400x400 picture in a 320x180 area is scaled to 320x320 and placed at y = -70, so
            // the clip cuts 70 from the top and the bottom.
            const QRectF target((area.width() - scaled.width()) / 2, (area.height() - scaled.height()) / 2,
                                scaled.width(), scaled.height());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, image_);
        }
        // Ends the paint event here, so the widget's own painting does not follow. The resize
        // branch goes on to the base class instead.
        return true;
    }
    return ModalDialog::eventFilter(watched, event);
}

void AnnouncementPopupDialog::applyTheme() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    title_->setStyleSheet(QString("color: %1; font-size: 18px; font-weight: 600;").arg(colors.textPrimary.name()));
    description_->setStyleSheet(QString("color: %1; font-size: 14px;").arg(colors.textSecondary.name()));
    // Only one button carries the main style: the action if there is one, otherwise close.
    if (action_) {
        styleTextButton(close_, this);
        styleMainButton(action_, this);
    } else {
        styleMainButton(close_, this);
    }
    if (picture_) picture_->update();
}

}  // namespace quorvalen

/*
 * Builds the cards shown when a search has failed or found nothing. SearchStoppedCard lays out a
 * scrollable, centred frame with a badge, a message and a retry button, and its two subclasses
 * choose only the sign, its colour and the message widget. The messages are made without a parent
 * and handed to the card, so their colours are set again when the palette or parent changes. The
 * free functions turn a failure kind into an icon and a hint, and list the likely causes of an
 * empty search.
 */
#include "screens/device_control/search/search_stopped_card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "screens/device_control/search/processor_search_texts.h"
#include "screens/device_control/search/search_styles.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/animated_drawing.h"
#include "widgets/plain_text_label.h"

namespace quorvalen {

namespace texts = processor_search_texts;

namespace {

constexpr int kStoppedMaxWidth = 440;

// A round or rounded-square fill behind an icon.
class IconBadge : public QWidget {
public:
    // A radius of half the size gives a circle, as with 48 and 24; 36 and 10 give a rounded
    // square.
    IconBadge(int size, double radius, QWidget* parent) : QWidget(parent), radius_(radius) { setFixedSize(size, size); }
    void setFill(const QColor& fill) {
        fill_ = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
    }

private:
    QColor fill_;
    double radius_;
};

// A framed card on the surface colour.
class StoppedFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        // Without a theme there is no surface colour to use, so nothing is painted.
        if (!hasTheme(this)) return;
        QPainter painter(this);
        paintSurfaceFrame(painter, this, QRectF(rect()), 16);
    }
};

// One likely cause: an icon on a badge with a title and a hint beside it.
class MissCauseRow : public QWidget {
public:
    MissCauseRow(const SearchMissCause& cause, QWidget* parent)
        : QWidget(parent), badge_(new IconBadge(36, 10, this)), icon_(new LineIcon(cause.icon, 22, badge_)),
          title_(new QLabel(this)), hint_(new QLabel(this)) {
        setObjectName("miss_cause_row");
        // The icon is a child of the badge and in no layout, so it is centred by hand: (36 - 22) /
        // 2 = 7. A change of either size needs a new offset.
        icon_->move(7, 7);
        title_->setWordWrap(true);
        hint_->setWordWrap(true);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(badge_, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(title_);
        column->addWidget(hint_);
        row->addLayout(column, 1);
        setCause(cause);
    }

    // Changes the contents in place, so the message can refresh its texts without making new rows.
    void setCause(const SearchMissCause& cause) {
        icon_->setKind(cause.icon);
        title_->setText(cause.title);
        hint_->setText(cause.hint);
    }

    void restyle() {
        if (!hasTheme(this)) return;
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        badge_->setFill(colors.surfaceHighest);
        icon_->setColor(colors.textPrimary);
        applyTextStyle(title_, AppTypography::body(colors.textPrimary));
        applyTextStyle(hint_, AppTypography::bodySmall(colors.textSecondary));
    }

protected:
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) restyle();
    }

private:
    // Must stay declared before icon_, which is created as its child; members are initialised in
    // the order of declaration.
    IconBadge* badge_;
    LineIcon* icon_;
    QLabel* title_;
    QLabel* hint_;
};

// The title and one row for each likely cause of an empty search.
class NothingFoundMessage : public QWidget {
public:
    explicit NothingFoundMessage(QWidget* parent = nullptr) : QWidget(parent), title_(new QLabel(this)) {
        setObjectName("nothing_found_message");
        title_->setObjectName("nothing_found_title");
        title_->setAlignment(Qt::AlignCenter);
        title_->setWordWrap(true);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(title_);
        // The number of rows is fixed here. parent is null when NothingFoundView makes the
        // message, so these first texts are looked up without a widget, and restyle() sets them
        // again once there is a theme.
        for (const SearchMissCause& cause : probableSearchMissCauses(parent)) {
            rows_ << new MissCauseRow(cause, this);
            column->addWidget(rows_.last());
        }
        restyle();
    }

protected:
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) restyle();
    }

private:
    void restyle() {
        if (!hasTheme(this)) return;
        title_->setText(texts::noProcessorFound(this));
        applyTextStyle(title_, AppTypography::cardTitle(QuorvalenTheme::of(this).textPrimary));
        const QList<SearchMissCause> causes = probableSearchMissCauses(this);
        // Rows and causes are matched by position, and the double bound keeps the index inside
        // both lists should their lengths ever differ.
        for (int i = 0; i < rows_.size() && i < causes.size(); ++i) rows_[i]->setCause(causes[i]);
    }

    QLabel* title_;
    QList<MissCauseRow*> rows_;
};

// Centred body text in the theme's text colour, or smaller in its secondary colour for a hint.
class FailureMessage : public QLabel {
public:
    FailureMessage(const QString& text, const QString& key, bool hint = false) : QLabel(text), hint_(hint) {
        setObjectName(key);
        setAlignment(Qt::AlignCenter);
        setWordWrap(true);
        // Shows the failure text literally, even if it contains markup characters.
        setTextFormat(Qt::PlainText);
        restyle();
    }

protected:
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) restyle();
    }

private:
    void restyle() {
        // The text is already set by the constructor, so without a theme only the font and colour
        // have to wait.
        if (!hasTheme(this)) return;
        const auto& theme = QuorvalenTheme::of(this);
        applyTextStyle(this, hint_ ? AppTypography::bodySmall(theme.textSecondary) : AppTypography::body(theme.textPrimary));
    }

    bool hint_;
};

// The failure text with the hint of what to do under it.
class FailureWithHint : public QWidget {
public:
    // The object names grow from the key: processor_search_failed_text names the text itself, with
    // _block added for this widget and _hint for the hint.
    FailureWithHint(const QString& text, const QString& key, const QString& hint) {
        setObjectName(key + "_block");
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(new FailureMessage(text, key));
        column->addWidget(new FailureMessage(hint, key + "_hint", true));
    }
};

}  // namespace

// Only a missing adapter has a hint. An empty kind compares unequal to it and gives an empty
// string, for which SearchFailedCard shows the text alone.
QString searchFailureHint(const QWidget* widget, std::optional<ProcessorLinkErrorKind> kind) {
    if (kind == ProcessorLinkErrorKind::bluetoothUnavailable) return texts::noAdapterHint(widget);
    return {};
}

// The sign follows what blocked the search: a lock for missing permission, the location sign for
// location access or services, and the Bluetooth sign for the rest and for an unknown kind.
std::optional<LineIconKind> searchFailureSign(std::optional<ProcessorLinkErrorKind> kind) {
    if (!kind) return LineIconKind::bluetoothOff;
    switch (*kind) {
        case ProcessorLinkErrorKind::permissionDenied:
        case ProcessorLinkErrorKind::bluetoothNotAuthorized:
            return LineIconKind::lock;
        case ProcessorLinkErrorKind::locationPermissionDenied:
        case ProcessorLinkErrorKind::locationServicesOff:
            return LineIconKind::locationOff;
        case ProcessorLinkErrorKind::bluetoothOff:
        case ProcessorLinkErrorKind::bluetoothUnavailable:
        case ProcessorLinkErrorKind::scanFailed:
        case ProcessorLinkErrorKind::transport:
            return LineIconKind::bluetoothOff;
    }
    // Reached only by a value outside the cases above; the badge then stays without an icon.
    return std::nullopt;
}

// The order is the order of the rows, and NothingFoundMessage relies on it when it refreshes their
// texts.
QList<SearchMissCause> probableSearchMissCauses(const QWidget* w) {
    return {{LineIconKind::devices, texts::otherDeviceTitle(w), texts::otherDeviceHint(w)},
            {LineIconKind::power, texts::offOrFarTitle(w), texts::offOrFarHint(w)}};
}

// Takes over message, which must not be null, by making it a child of the card. An empty signColor
// means the accent colour, and an empty onRetry leaves the button without effect.
SearchStoppedCard::SearchStoppedCard(std::optional<LineIconKind> sign, std::function<QColor(const QWidget*)> signColor,
                                     QWidget* message, std::function<void()> onRetry, QWidget* parent)
    : QScrollArea(parent),
      signColor_(std::move(signColor)),
      card_(new StoppedFrame),
      badge_(new IconBadge(48, 24, card_)),
      retry_(new QPushButton(card_)) {
    setObjectName("search_stopped_card");
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // Leaves the viewport unfilled, so the background behind the scroll area shows around the
    // card.
    viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget;
    auto* centring = new QVBoxLayout(holder);
    centring->setContentsMargins(16, 16, 16, 16);
    centring->addStretch(1);
    auto* across = new QHBoxLayout;
    across->addStretch(1);
    // The weight of 100 against 1 on each side gives the card nearly all the width until it
    // reaches its maximum. In a row 1000 pixels wide it stops at 440 and the stretches share the
    // other 560, which keeps it centred.
    across->addWidget(card_, 100);
    across->addStretch(1);
    // The card was made without a parent; joining the holder's layout makes it a child of the
    // holder.
    centring->addLayout(across);
    centring->addStretch(1);
    card_->setObjectName("search_stopped_frame");
    card_->setMaximumWidth(kStoppedMaxWidth);
    if (sign) {
        icon_ = new LineIcon(*sign, 26, badge_);
        // Centred by hand inside the badge: (48 - 26) / 2 = 11.
        icon_->move(11, 11);
    }
    retry_->setObjectName("search_stopped_retry");
    retry_->setCursor(Qt::PointingHandCursor);
    // Besides giving the card ownership, this sends the message a parent change, on which it looks
    // for its theme again.
    message->setParent(card_);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    column->addWidget(badge_, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(message);
    column->addSpacing(16);
    column->addWidget(retry_, 0, Qt::AlignHCenter);
    setWidget(holder);
    // setWidget turns the fill on.
    holder->setAutoFillBackground(false);
    connect(retry_, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] {
        if (onRetry) onRetry();
    });
    restyle();
}

void SearchStoppedCard::changeEvent(QEvent* event) {
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) restyle();
}

// Sets the colours and also the button's text and icon, so until a theme is found the button has
// no label.
void SearchStoppedCard::restyle() {
    if (!hasTheme(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const QColor sign = signColor_ ? signColor_(this) : colors.accent;
    // badge_ is held under a more general type, since IconBadge is known only in this source; the
    // constructor makes it an IconBadge, so the cast holds.
    static_cast<IconBadge*>(badge_)->setFill(withAlphaF(sign, 0.14));
    if (icon_) icon_->setColor(sign);
    retry_->setText(texts::searchAgain(this));
    retry_->setIcon(lineIcon(LineIconKind::restart, colors.onButtonFill, 18));
    stylePrimaryButton(retry_, colors);
}

// The colour is a function rather than a value, so it is read again at each restyle and follows a
// change of theme. The cast gives both branches of the choice a common pointer type.
SearchFailedCard::SearchFailedCard(std::optional<LineIconKind> sign, const QString& text, const QString& textKey,
                                   std::function<void()> onRetry, QWidget* parent, const QString& hint)
    : SearchStoppedCard(sign, [](const QWidget* w) { return QuorvalenTheme::of(w).danger; },
                        hint.isEmpty() ? static_cast<QWidget*>(new FailureMessage(text, textKey))
                                       : new FailureWithHint(text, textKey, hint),
                        std::move(onRetry), parent) {}

NothingFoundView::NothingFoundView(std::function<void()> onRetry, QWidget* parent)
    : SearchStoppedCard(LineIconKind::searchOff, {}, new NothingFoundMessage, std::move(onRetry), parent) {
    // Runs after the base constructor and so replaces the object name set there.
    setObjectName("nothing_found_view");
}

}  // namespace quorvalen

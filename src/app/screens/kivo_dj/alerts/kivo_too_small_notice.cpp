/*
 * Stands in for the desk in a window too small for it, with a panic button of fixed size above a
 * drawing, two lines of text and both decks' state. The part below the button is built at a given
 * scale by buildContent() and placed by hand in a room widget. fitContent() measures that part,
 * picks the scale and rebuilds it; it runs once at construction and again whenever the room is
 * resized. The deck views are copied at construction, so rebuilding reuses the same state.
 */
#include "screens/kivo_dj/alerts/kivo_too_small_notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "l10n/app_localizations.h"
#include "theme/app_typography.h"
#include "screens/kivo_dj/safety/kivo_panic_button.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "widgets/line_icon.h"

namespace quorvalen {

// The size is rounded to whole pixels, so a scale of 0.5 gives 80 x 56.
WindowArt::WindowArt(double scale, QWidget* parent) : QWidget(parent), scale_(scale) {
    setObjectName(QStringLiteral("kivoSmallWindowArt"));
    setFixedSize(qRound(160 * scale), qRound(112 * scale));
}

void WindowArt::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are those of the 160 x 112 drawing, and pen widths shrink with it.
    // The outer shapes stay 1 inside the edges because half of their 2 wide lines falls outside
    // the path.
    painter.scale(scale_, scale_);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(0xFF999999), 2));
    painter.drawRoundedRect(QRectF(QPointF(1, 25), QPointF(91, 87)), 10, 10);
    QPen dashed(KivoTextStyles::light(), 2);
    dashed.setDashPattern({3, 2});  // 6 on, 4 off in pen widths
    painter.setPen(dashed);
    painter.drawRoundedRect(QRectF(QPointF(21, 1), QPointF(159, 111)), 14, 14);
    paintLineIcon(painter, LineIconKind::openInFull, QRectF(92, 30, 40, 40), KivoTextStyles::light());
}

namespace {

constexpr double kMinScale = 0.1;

// A style without a size of its own is returned unchanged, since there is no number to multiply.
TextStyle scaled(TextStyle style, double scale) {
    if (style.size) style.size = *style.size * scale;
    return style;
}

}  // namespace

// The panic button sits outside the room and keeps its 200 x 56 whatever scale the content gets.
KivoTooSmallNotice::KivoTooSmallNotice(const KivoDeckView& deckA, const KivoDeckView& deckB, KivoPanicForm panicForm,
                                       std::function<void()> onPanic, QWidget* parent)
    : QWidget(parent), deckA_(deckA), deckB_(deckB), room_(new QWidget(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    auto* strip = new QHBoxLayout;
    strip->addStretch();
    auto* panic = new KivoPanicButton(panicForm, std::move(onPanic), {}, this);
    panic->setObjectName(QStringLiteral("kivoDjPanic"));
    panic->setFixedSize(200, 56);
    strip->addWidget(panic);
    column->addLayout(strip);
    room_->setObjectName(QStringLiteral("kivoSmallWindowRoom"));
    // With the size hints ignored and no layout inside, the room takes the space left over and its
    // content cannot hold the window open at a larger size. That is what lets the room become
    // smaller than the content and trigger a new fit.
    room_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    room_->installEventFilter(this);
    column->addWidget(room_, 1);
    fitContent();
}

bool KivoTooSmallNotice::eventFilter(QObject* watched, QEvent* event) {
    // The resize is observed and then passed on, not consumed. Refitting does not resize the room,
    // so it does not call itself again.
    if (watched == room_ && event->type() == QEvent::Resize) fitContent();
    return QWidget::eventFilter(watched, event);
}

// Starts from the natural size on each run, so the content can grow back after shrinking. With a
// natural size of 400 x 300 and a room of 200 x 240 the ratios are 0.5 and 0.8, and the smaller
// one wins. The content is replaced on a change of scale, so a pointer from content() does not
// last beyond the next fit.
void KivoTooSmallNotice::fitContent() {
    if (!content_) {
        content_ = buildContent(1);
        natural_ = content_->sizeHint();
    }
    const QSize room = room_->size();
    if (room.isEmpty()) return;
    // Below a tenth the drawing says nothing; the content stops shrinking there.
    const auto fitting = [&](QSize size, double now) {
        // An empty size would mean dividing by zero, so the current scale is kept.
        if (size.isEmpty()) return now;
        return std::max(kMinScale, std::min({now, now * room.width() / size.width(), now * room.height() / size.height()}));
    };
    double scale = fitting(natural_, 1.0);
    // Text does not shrink exactly in step, so the built content is measured again.
    for (int tries = 0; tries < 3; ++tries) {
        // The tolerance avoids a rebuild when the scale did not really change, as when a large
        // window is resized and stays at 1.
        if (std::abs(scale - scale_) > 1e-6) {
            delete content_;
            content_ = buildContent(scale);
            scale_ = scale;
        }
        const QSize size = content_->sizeHint();
        if ((size.width() <= room.width() && size.height() <= room.height()) || scale_ <= kMinScale) break;
        // If the 0.5 build is still 204 wide in a room of 200, the next scale is 0.5 * 200 / 204 =
        // 0.490, less 0.001 so that rounding does not leave it a pixel over.
        scale = std::max(kMinScale, fitting(size, scale_) - 1e-3);
    }
    // After the last try the content may still be larger than the room, as at the smallest scale;
    // it is then cut to the room before being centred.
    const QSize size = content_->sizeHint().boundedTo(room);
    content_->setGeometry(QRect(QPoint((room.width() - size.width()) / 2, (room.height() - size.height()) / 2), size));
    // A child created under a parent that is already visible stays hidden until it is shown.
    content_->show();
}

// Spacing, fonts and drawing all take the scale, so the parts shrink together. The result is a
// child of the room but in no layout; fitContent() gives it its geometry.
QWidget* KivoTooSmallNotice::buildContent(double scale) {
    auto* content = new QWidget(room_);
    content->setObjectName(QStringLiteral("kivoSmallWindowContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(qRound(14 * scale));
    column->addWidget(new WindowArt(scale), 0, Qt::AlignHCenter);
    auto* bigger = new QLabel(pickFor(this, "Make the window bigger", "Agranda la ventana", "Aumente a janela"));
    applyTextStyle(bigger, scaled(KivoTextStyles::heavy26(), scale));
    column->addWidget(bigger, 0, Qt::AlignHCenter);
    auto* use = new QLabel(pickFor(this, "to use the Kivo DJ", "para usar la Kivo DJ", "para usar a Kivo DJ"));
    applyTextStyle(use, scaled(KivoTextStyles::bold17(QColor::fromRgba(0xFF999999)), scale));
    column->addWidget(use, 0, Qt::AlignHCenter);
    auto* decks = new QHBoxLayout;
    decks->setSpacing(qRound(10 * scale));
    decks->addWidget(deck(DeckId::a, deckA_, scale));
    decks->addWidget(deck(DeckId::b, deckB_, scale));
    column->addSpacing(qRound(8 * scale));
    column->addLayout(decks);
    // The alignment keeps the pair of decks at its own width in the middle. It is set after
    // addLayout() because the column can align only a layout it already holds.
    column->setAlignment(decks, Qt::AlignHCenter);
    return content;
}

// The fraction of a second is cut off, not rounded: 125.9 s gives 125, shown as 2:05. Minutes do
// not turn into hours, so 3725 s reads 62:05.
QString KivoTooSmallNotice::remainingText(std::chrono::microseconds remaining) {
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(remaining).count();
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Uses the pressable for its look and spoken label, but gives it no tap handler and takes it out
// of the focus order. The label is gathered along the way, for example "A, Playing, Deck A time
// remaining: 2:05".
QWidget* KivoTooSmallNotice::deck(DeckId id, const KivoDeckView& view, double scale) {
    const QColor colour = KivoPalette::deck(id);
    const QString letter = id == DeckId::a ? QStringLiteral("A") : QStringLiteral("B");
    const bool playing = view.state == DeckState::playing;
    KivoPressable::Options options;
    options.fill = QColor::fromRgba(0xFF111114);
    options.border = QColor::fromRgba(0xFF2A2A2E);
    options.key = deckKey(id);
    options.radius = 12 * scale;
    QStringList spoken{letter, playing ? pickFor(this, "Playing", "Tocando", "Tocando")
                                       : pickFor(this, "Stopped", "Detenido", "Parado")};
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(qRound(6 * scale), 0, qRound(6 * scale), 0);
    layout->setSpacing(qRound(8 * scale));
    auto* badge = new QLabel(letter);
    badge->setFixedSize(qRound(30 * scale), qRound(30 * scale));
    badge->setAlignment(Qt::AlignCenter);
    applyTextStyle(badge, scaled(KivoTextStyles::heavy20(colour), scale));
    badge->setForegroundRole(QPalette::WindowText);
    badge->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;")
                             .arg(KivoPalette::deckTint(colour).name(QColor::HexArgb), colour.name())
                             .arg(qRound(12 * scale)));
    layout->addWidget(badge);
    auto* state = new LineIcon(playing ? LineIconKind::play : LineIconKind::pause, qRound(24 * scale));
    state->setObjectName(playing ? QStringLiteral("kivoSmallWindowPlaying") : QStringLiteral("kivoSmallWindowPaused"));
    state->setColor(playing ? QColor::fromRgba(0xFF00FF88) : QColor::fromRgba(0xFF999999));
    layout->addWidget(state);
    // Without a remaining time both the visible label and its spoken part are left out.
    if (view.remaining) {
        const QString time = remainingText(*view.remaining);
        auto* shown = new QLabel(time);
        TextStyle style = scaled(KivoTextStyles::heavy20(), scale);
        style.family = AppTypography::tabularFamily();
        applyTextStyle(shown, style);
        shown->setForegroundRole(QPalette::WindowText);
        layout->addWidget(shown);
        spoken.append(pickFor(this, "Deck %1 time remaining: %2", "Tiempo restante del deck %1: %2",
                              "Tempo restante do deck %1: %2").arg(letter, time));
    }
    options.label = spoken.join(QStringLiteral(", "));
    auto* readout = new KivoPressable(options, row);
    readout->setFocusPolicy(Qt::NoFocus);
    // Replaces the pressable's margins with scaled ones. At scale 1 the height of 48 less 6 above
    // and below leaves 36, enough for the badge of 30.
    readout->layout()->setContentsMargins(qRound(8 * scale), qRound(6 * scale), qRound(8 * scale), qRound(6 * scale));
    readout->setFixedHeight(qRound(48 * scale));
    return readout;
}

}  // namespace quorvalen

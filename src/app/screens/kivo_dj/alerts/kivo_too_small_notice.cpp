#include "screens/kivo_dj/alerts/kivo_too_small_notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "theme/app_typography.h"
#include "screens/kivo_dj/safety/kivo_panic_button.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "widgets/line_icon.h"

namespace quorvalen {

WindowArt::WindowArt(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("kivoSmallWindowArt"));
    setFixedSize(160, 112);
}

void WindowArt::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(0xFF999999), 2));
    painter.drawRoundedRect(QRectF(QPointF(1, 25), QPointF(91, 87)), 10, 10);
    QPen dashed(KivoTextStyles::light(), 2);
    dashed.setDashPattern({3, 2});  // 6 on, 4 off in pen widths
    painter.setPen(dashed);
    painter.drawRoundedRect(QRectF(QPointF(21, 1), QPointF(159, 111)), 14, 14);
    paintLineIcon(painter, LineIconKind::openInFull, QRectF(92, 30, 40, 40), KivoTextStyles::light());
}

KivoTooSmallNotice::KivoTooSmallNotice(const KivoDeckView& deckA, const KivoDeckView& deckB, KivoPanicForm panicForm,
                                       std::function<void()> onPanic, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    auto* strip = new QHBoxLayout;
    strip->addStretch();
    auto* panic = new KivoPanicButton(panicForm, std::move(onPanic), {}, parent);
    panic->setObjectName(QStringLiteral("kivoDjPanic"));
    panic->setFixedSize(200, 56);
    strip->addWidget(panic);
    column->addLayout(strip);
    auto* content = new QVBoxLayout;
    content->setSpacing(14);
    content->addStretch();
    content->addWidget(new WindowArt, 0, Qt::AlignHCenter);
    auto* bigger = new QLabel(pickFor(parent, "Make the window bigger", "Agranda la ventana", "Aumente a janela"));
    applyTextStyle(bigger, KivoTextStyles::heavy26());
    content->addWidget(bigger, 0, Qt::AlignHCenter);
    auto* use = new QLabel(pickFor(parent, "to use the Kivo DJ", "para usar la Kivo DJ", "para usar a Kivo DJ"));
    applyTextStyle(use, KivoTextStyles::bold17(QColor::fromRgba(0xFF999999)));
    content->addWidget(use, 0, Qt::AlignHCenter);
    auto* decks = new QHBoxLayout;
    decks->setSpacing(10);
    decks->addWidget(deck(DeckId::a, deckA));
    decks->addWidget(deck(DeckId::b, deckB));
    content->addSpacing(8);
    content->addLayout(decks);
    content->setAlignment(decks, Qt::AlignHCenter);
    content->addStretch();
    column->addLayout(content, 1);
}

QString KivoTooSmallNotice::remainingText(std::chrono::microseconds remaining) {
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(remaining).count();
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QWidget* KivoTooSmallNotice::deck(DeckId id, const KivoDeckView& view) {
    const QColor colour = KivoPalette::deck(id);
    const QString letter = id == DeckId::a ? QStringLiteral("A") : QStringLiteral("B");
    const bool playing = view.state == DeckState::playing;
    KivoPressable::Options options;
    options.fill = QColor::fromRgba(0xFF111114);
    options.border = QColor::fromRgba(0xFF2A2A2E);
    options.key = deckKey(id);
    QStringList spoken{letter, playing ? pickFor(this, "Playing", "Tocando", "Tocando")
                                       : pickFor(this, "Stopped", "Detenido", "Parado")};
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(8);
    auto* badge = new QLabel(letter);
    badge->setFixedSize(30, 30);
    badge->setAlignment(Qt::AlignCenter);
    applyTextStyle(badge, KivoTextStyles::heavy20(colour));
    badge->setForegroundRole(QPalette::WindowText);
    badge->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 12px;")
                             .arg(KivoPalette::deckTint(colour).name(QColor::HexArgb), colour.name()));
    layout->addWidget(badge);
    auto* state = new LineIcon(playing ? LineIconKind::play : LineIconKind::pause, 24);
    state->setObjectName(playing ? QStringLiteral("kivoSmallWindowPlaying") : QStringLiteral("kivoSmallWindowPaused"));
    state->setColor(playing ? QColor::fromRgba(0xFF00FF88) : QColor::fromRgba(0xFF999999));
    layout->addWidget(state);
    if (view.remaining) {
        const QString time = remainingText(*view.remaining);
        auto* shown = new QLabel(time);
        TextStyle style = KivoTextStyles::heavy20();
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
    readout->setMinimumHeight(48);
    return readout;
}

}  // namespace quorvalen

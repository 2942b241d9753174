/*
 * Shows the processor connection as a pill with a ring at the left and up to two lines of text
 * beside it. setLook and setName bring in the state, and each real change ends in refresh, which
 * renews the accessible name, the size hint and the painting. text() is the one source of the
 * visible words: sizeHint measures it, the paint key contains it and paintFace draws it. The ring
 * is a child widget, so it gets its look from setLook and its place from resizeEvent, apart from
 * the kept face.
 */
#include "screens/initial/processor_pill.h"

#include <QPainter>
#include <QTextLayout>

#include "l10n/app_localizations.h"
#include "screens/initial/processor_ring.h"
#include "widgets/animated_drawing.h"

namespace quorvalen {

namespace {

constexpr double kLeft = 5;
constexpr double kRight = 16;
constexpr double kPillGap = 10;
constexpr QRgb kConnectedText = 0xFFDEDEDE;

}  // namespace

ProcessorPill::ProcessorPill(Scheduler& scheduler, QWidget* parent)
    : HomeTapSurface(parent), ring_(new ProcessorRing(scheduler, kRingDiameter, this)) {
    setObjectName(QStringLiteral("initial_processor_button"));
    setFixedHeight(kHeight);
    // Needed here because setLook returns early for the initial look, which would leave the pill
    // without an accessible name.
    refresh();
}

void ProcessorPill::setLook(ProcessorLook look) {
    if (look == look_) return;
    look_ = look;
    ring_->setLook(look);
    refresh();
}

// The name is kept in any state, but text() uses it only while connected.
void ProcessorPill::setName(std::optional<QString> name) {
    if (name == name_) return;
    name_ = std::move(name);
    refresh();
}

QString ProcessorPill::text() const {
    switch (look_) {
        case ProcessorLook::notConnected: return pickFor(this, "Connect", "Conectar", "Conectar");
        case ProcessorLook::connecting: return pickFor(this, "Connecting…", "Conectando…", "Conectando…");
        case ProcessorLook::connected: break;
    }
    // A missing name and an empty one both fall back to the general word.
    if (name_ && !name_->isEmpty()) return *name_;
    return pickFor(this, "Processor", "Procesador", "Processador");
}

QColor ProcessorPill::textColor() const {
    return look_ == ProcessorLook::connected ? QColor::fromRgba(kConnectedText) : processorLookColor(look_);
}

QString ProcessorPill::label() const {
    switch (look_) {
        case ProcessorLook::notConnected:
            return pickFor(this, "No processor connected. Tap to connect",
                           "Ningún procesador conectado. Toca para conectar",
                           "Nenhum processador ligado. Toque para conectar");
        case ProcessorLook::connecting:
            return pickFor(this, "Connecting to the processor", "Conectando al procesador",
                           "Conectando ao processador");
        case ProcessorLook::connected: break;
    }
    // Only the connected state gets this far, so text() yields the name or its fallback here.
    const QString n = text();
    const AppLocalizations* table = AppLocalizations::of(this);
    return (table ? *table : currentL10n())
        .pick(QStringLiteral("Processor ") + n + QStringLiteral(" connected. Tap to see the connection"),
              QStringLiteral("Procesador ") + n + QStringLiteral(" conectado. Toca para ver la conexión"),
              QStringLiteral("Processador ") + n + QStringLiteral(" ligado. Toque para ver a conexão"));
}

QFont ProcessorPill::textFont() const {
    QFont font = this->font();
    font.setPixelSize(16);
    font.setWeight(QFont::ExtraBold);
    return font;
}

QSize ProcessorPill::sizeHint() const {
    const QFontMetricsF metrics(textFont());
    const double textWidth = metrics.horizontalAdvance(text());
    // Rounded up, because losing a fraction of a pixel would make the text wider than textRect and
    // send it into the two-line layout.
    return QSize(int(std::ceil(kLeft + kRingDiameter + kPillGap + textWidth + kRight)), kHeight);
}

QRectF ProcessorPill::textRect() const {
    const double left = kLeft + kRingDiameter + kPillGap;
    // A pill narrower than its ring and margins gets an empty text box, not one of negative width.
    return QRectF(left, 0, std::max(width() - left - kRight, 0.0), height());
}

void ProcessorPill::refresh() {
    setAccessibleName(label());
    updateGeometry();
    update();
}

void ProcessorPill::resizeEvent(QResizeEvent*) {
    const int side = ring_->width();
    // Uses the ring widget's real width, which need not equal kRingDiameter: a widget 8 pixels
    // wider starts 4 pixels further left and keeps the same centre.
    ring_->move(int(kLeft + kRingDiameter / 2.0 - side / 2.0), (height() - side) / 2);
}

void ProcessorPill::changeEvent(QEvent* event) {
    // A new language changes the words and a new font their width, so both need a new size hint.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange) refresh();
    HomeTapSurface::changeEvent(event);
}

void ProcessorPill::paintEvent(QPaintEvent*) {
    // text() reflects both name and language, so a change of either that alters the visible words
    // gives a new key.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5").arg(int(look_)).arg(pressed()).arg(hasFocus()).arg(text()).arg(font().key());
    QPainter painter(this);
    face_.paint(painter, *this, key, [this](QPainter& p) { paintFace(p); });
}

void ProcessorPill::paintFace(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor state = processorLookColor(look_);
    const QRectF surface = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = surface.height() / 2;
    painter.setPen(QPen(withAlphaF(state, 0.6), 1));
    // Pressing makes the surface lighter and denser: its alpha goes from 0xD9, about 85 %, to
    // 0xE6, about 90 %.
    painter.setBrush(QColor::fromRgba(pressed() ? 0xE61A1A1E : 0xD90A0A0C));
    painter.drawRoundedRect(surface, radius, radius);
    if (hasFocus()) {
        painter.setPen(QPen(withAlphaF(state, 0.9), 2));
        painter.setBrush(Qt::NoBrush);
        // The border covers the outermost pixel. This rectangle lies 2 pixels in, so its 2-pixel
        // pen covers pixels 1 to 3 and meets the border without overlapping it. Taking 1.5 off the
        // radius keeps the curves concentric.
        painter.drawRoundedRect(surface.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1.5, radius - 1.5);
    }
    // The text: at most two lines, each elided to the width.
    painter.setPen(textColor());
    painter.setFont(textFont());
    const QRectF box = textRect();
    const QFontMetricsF metrics(textFont());
    QString shown = text();
    if (metrics.horizontalAdvance(shown) > box.width()) {
        QTextLayout layout(shown, textFont());
        layout.beginLayout();
        QTextLine first = layout.createLine();
        first.setLineWidth(box.width());
        layout.endLayout();
        // Only one line is laid out, to learn where the text would wrap. If "Studio Processor
        // Left" breaks before "Left", the head is "Studio Processor" and the rest "Left", with
        // trimming removing the space between. A single word that is too wide stays whole in the
        // first line and is elided there.
        const int cut = first.isValid() ? first.textLength() : int(shown.size());
        const QString head = metrics.elidedText(shown.left(cut).trimmed(), Qt::ElideRight, box.width());
        const QString rest = metrics.elidedText(shown.mid(cut).trimmed(), Qt::ElideRight, box.width());
        // No newline without a second line, as it would push the vertically centred text upwards.
        shown = rest.isEmpty() ? head : head + QLatin1Char('\n') + rest;
    }
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

}  // namespace quorvalen

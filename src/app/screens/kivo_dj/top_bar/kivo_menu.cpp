/*
 * Builds a panel with a header and a scrolling grid of cells, and keeps its texts in step with two
 * live readings. The constructor makes one cell per item and decides there, from the destinations,
 * which cells are enabled; refresh() then fills in icons, status lines and spoken labels, and runs
 * again on each change of a reading, the language or the parent. The cells paint their own icon,
 * name and status, while press() closes the panel and hands over to the destination. One of the
 * readings is followed through a listener key that the destructor has to give back.
 */
#include "screens/kivo_dj/top_bar/kivo_menu.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/layout/kivo_panel_host.h"
#include "screens/kivo_dj/recording/set_record_button.h"
#include "screens/kivo_dj/recording/set_recording_reading.h"
#include "screens/kivo_dj/services/kivo_output_reading.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_output_names.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "widgets/line_icon.h"

namespace quorvalen {

// Returns a reference into this struct, so it is valid only as long as the struct is. The function
// may be empty, which callers test before they call it.
const std::function<void()>& KivoMenuDestinations::of(KivoMenuItem item) const {
    switch (item) {
        case KivoMenuItem::effects: return effects;
        case KivoMenuItem::jingles: return jingles;
        case KivoMenuItem::recordSet: return recordSet;
        case KivoMenuItem::output: return output;
        case KivoMenuItem::chooseModules: return chooseModules;
        case KivoMenuItem::controller: return controller;
        case KivoMenuItem::leave: return leave;
    }
    // Reached only by a value outside the enum, since each named item returns above.
    return leave;
}

namespace {
const QColor kPanelFill = QColor::fromRgba(0xFF0D0D0F);
const QColor kPanelBorder = QColor::fromRgba(0xFF3D3D3D);
const QColor kCellFill = QColor::fromRgba(0xFF111114);
const QColor kCellBorder = QColor::fromRgba(0xFF2A2A2E);
const QColor kGreyed = QColor::fromRgba(0xFF616161);
const QColor kStatus = QColor::fromRgba(0xFF999999);
// These sizes add up to the fixed panel height: four rows of 64 with three gaps of 8 make 280, and
// with the header of 48, the column gap of 10 and two paddings of 14 that is 366, so the larger
// panel shows the grid without scrolling.
constexpr int kRowHeight = 64;
constexpr int kSpacing = 8;
constexpr int kCellPadding = 14;
constexpr int kCellGap = 12;
constexpr int kIconSize = 26;
constexpr int kChevronSize = 22;

// The icon's colour while the item is enabled; paintEvent() uses the grey instead when it is not.
QColor colourOf(KivoMenuItem item) {
    switch (item) {
        case KivoMenuItem::effects: return QColor::fromRgba(0xFF00FF88);
        case KivoMenuItem::recordSet: return QColor::fromRgba(0xFFFF4444);
        case KivoMenuItem::output: return QColor::fromRgba(0xFF00D4FF);
        default: return KivoTextStyles::light();
    }
}

QString nameIn(const QWidget* w, KivoMenuItem item) {
    switch (item) {
        case KivoMenuItem::effects: return pickFor(w, "Effects", "Efectos", "Efeitos");
        case KivoMenuItem::jingles: return pickFor(w, "Jingles", "Viñetas", "Vinhetas");
        case KivoMenuItem::recordSet: return pickFor(w, "Record the set", "Grabar el set", "Gravar o set");
        case KivoMenuItem::output: return pickFor(w, "Sound output", "Salida de sonido", "Saída do som");
        case KivoMenuItem::chooseModules: return pickFor(w, "Choose modules", "Elegir módulos", "Escolher módulos");
        case KivoMenuItem::controller: return pickFor(w, "Controller", "Controladora", "Controladora");
        case KivoMenuItem::leave: return pickFor(w, "Leave the kivo", "Salir de la kivo", "Sair da kivo");
    }
    return {};
}

// The spoken label, given the status line where the item has one.
QString spokenIn(const QWidget* w, KivoMenuItem item, const QString& status) {
    switch (item) {
        case KivoMenuItem::effects:
            return pickFor(w, "Effects: opens the effects of both decks", "Efectos: abre los efectos de los dos decks",
                           "Efeitos: abre os efeitos dos dois decks");
        case KivoMenuItem::jingles:
            return pickFor(w, "Jingles: opens the list, the volume and recording",
                           "Viñetas: abre la lista, el volumen y grabar", "Vinhetas: abre a lista, o volume e gravar");
        case KivoMenuItem::recordSet:
            // The status replaces %1 after the language is chosen, so each translation has to keep
            // the %1.
            return pickFor(w, "Record the set: %1. Opens the recording and the recorded sets",
                           "Grabar el set: %1. Abre la grabación y los sets grabados",
                           "Gravar o set: %1. Abre a gravação e os sets gravados")
                .arg(status);
        case KivoMenuItem::output:
            return pickFor(w, "Sound output: %1. Opens the output screen", "Salida de sonido: %1. Abre la pantalla de la salida",
                           "Saída do som: %1. Abre a tela da saída")
                .arg(status);
        case KivoMenuItem::chooseModules:
            return pickFor(w, "Choose modules: what stays on the main screen",
                           "Elegir módulos: lo que queda en la pantalla principal",
                           "Escolher módulos: o que fica na tela principal");
        case KivoMenuItem::controller: return nameIn(w, item);
        case KivoMenuItem::leave:
            return pickFor(w, "Leave the kivo: back to the app home screen. The music that plays keeps playing",
                           "Salir de la kivo: vuelve a la pantalla de inicio de la app. La música que suena continúa",
                           "Sair da kivo: volta à tela inicial do app. A música que toca continua");
    }
    return {};
}

// The name's lines in the width: a name with a space wraps on two lines at most, the second cut
// with an ellipsis; one word stays on one line.
QStringList nameLines(const QString& name, const QFont& font, qreal width) {
    // Without a space there is nowhere to wrap; the caller shrinks such a name instead.
    if (!name.contains(QLatin1Char(' '))) return {name};
    QTextLayout layout(name, font);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the line is read, because it decides where the line ends
        // and so what textStart() and textLength() give for it and the next one.
        line.setLineWidth(width);
        // The second line takes all the text left from its start, not just what the layout put on
        // it. With only the layout's part, the words of a third line would vanish without an
        // ellipsis.
        if (lines.size() == 1) {
            lines.append(QFontMetricsF(font).elidedText(name.mid(line.textStart()).trimmed(), Qt::ElideRight, width));
            break;
        }
        // The layout counts the space at the break as part of the line, so it is trimmed off.
        lines.append(name.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}
}  // namespace

// One menu item: icon, name with an optional status line, chevron.
class KivoMenu::Cell : public KivoPressable {
public:
    // The enabled state is fixed here for the life of the cell. The base class gets no child
    // widget, because paintEvent() draws the whole content.
    Cell(KivoMenuItem item, bool enabled, std::function<void()> onTap, QWidget* parent)
        : KivoPressable({.fill = kCellFill,
                         .border = kCellBorder,
                         .onTap = std::move(onTap),
                         .key = QStringLiteral("kivoMenu-") + KivoMenu::nameOf(item),
                         .enabled = enabled},
                        nullptr, parent),
          item_(item) {
        // A cell without a destination takes no focus, so the Tab key passes over it.
        setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
        setMinimumHeight(kRowHeight);
        setMaximumHeight(kRowHeight);
        layout()->setContentsMargins(0, 0, 0, 0);
    }

    KivoMenuItem item() const { return item_; }
    const QString& status() const { return status_; }
    LineIconKind icon() const { return icon_; }

    // An absent status and an empty one differ: without a status the name is centred alone, while
    // an empty one still takes up a line's height below the name.
    void showStatus(LineIconKind icon, std::optional<QString> status, const QString& spoken) {
        icon_ = icon;
        status_ = status.value_or(QString());
        hasStatus_ = status.has_value();
        setAccessibleName(spoken);
        setText(spoken);
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The base class paints first, so that the icons and texts land on top of what it draws.
        KivoPressable::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool enabled = pressableEnabled();
        const QColor nameColour = enabled ? KivoTextStyles::light() : kGreyed;
        paintLineIcon(painter, icon_, QRectF(kCellPadding, (height() - kIconSize) / 2.0, kIconSize, kIconSize),
                      enabled ? colourOf(item_) : kGreyed);
        paintLineIcon(painter, LineIconKind::chevronRight,
                      QRectF(width() - kCellPadding - kChevronSize, (height() - kChevronSize) / 2.0, kChevronSize,
                             kChevronSize),
                      enabled ? kStatus : kGreyed);
        const qreal left = kCellPadding + kIconSize + kCellGap;
        // What is left between the icon and the chevron. In the panel of 460 a cell in a pair is
        // 212 wide, so the text starts at 52 and has 112; the cell that spans both columns is 432
        // wide and has 332. A cell too narrow for its icons gets 0, not a negative width.
        const qreal textWidth = std::max<qreal>(0, width() - left - kCellGap - kChevronSize - kCellPadding);
        QFont nameFont = KivoTextStyles::menuCellName().font(font());
        const QString name = nameIn(this, item_);
        QStringList lines = nameLines(name, nameFont, textWidth);
        if (lines.size() == 1) {
            // One word shrinks to fit, never grows.
            const qreal natural = QFontMetricsF(nameFont).horizontalAdvance(lines.front());
            // Scales the font by the share of the name that fits: at 16 pixels, a name 128 wide in
            // a room of 112 goes to 14. Rounding down keeps it inside the room, and the floor of 1
            // is there because Qt refuses a pixel size of 0.
            if (natural > textWidth && natural > 0)
                nameFont.setPixelSize(std::max(1, int(std::floor(nameFont.pixelSize() * textWidth / natural))));
        }
        // Taken after the shrinking, so that a smaller name also gets a lower line: 16 pixels give
        // 18, and 14 give 16.
        const qreal lineHeight = std::ceil(nameFont.pixelSize() * 1.1);
        const QFont statusFont = KivoTextStyles::bold12().font(font());
        const qreal statusHeight = hasStatus_ ? QFontMetricsF(statusFont).height() : 0;
        // Centres the name lines and the status as one block. A single name line of 18 with no
        // status starts at 23 in a cell of 64.
        qreal y = (height() - lineHeight * lines.size() - statusHeight) / 2;
        painter.setFont(nameFont);
        painter.setPen(nameColour);
        for (const QString& line : lines) {
            painter.drawText(QRectF(left, y, textWidth, lineHeight), Qt::AlignVCenter | Qt::AlignLeft, line);
            y += lineHeight;
        }
        if (hasStatus_) {
            painter.setFont(statusFont);
            painter.setPen(enabled ? kStatus : kGreyed);
            painter.drawText(QRectF(left, y, textWidth, statusHeight), Qt::AlignVCenter | Qt::AlignLeft,
                             QFontMetricsF(statusFont).elidedText(status_, Qt::ElideRight, textWidth));
        }
    }

private:
    KivoMenuItem item_;
    LineIconKind icon_ = LineIconKind::helpCircle;
    QString status_;
    bool hasStatus_ = false;
};

// The order here is the order of the grid and of the search for the first focus. The constructor
// gives "leave" both columns of its row, so it has to stay at an even index with nothing after it
// in that row.
const QList<KivoMenuItem>& KivoMenu::items() {
    static const QList<KivoMenuItem> all{KivoMenuItem::effects,       KivoMenuItem::jingles,    KivoMenuItem::recordSet,
                                         KivoMenuItem::output,        KivoMenuItem::chooseModules,
                                         KivoMenuItem::controller,    KivoMenuItem::leave};
    return all;
}

// A name that does not depend on the language. It becomes part of the cell's key, such as
// "kivoMenu-output", so changing one changes the key too.
QString KivoMenu::nameOf(KivoMenuItem item) {
    switch (item) {
        case KivoMenuItem::effects: return QStringLiteral("effects");
        case KivoMenuItem::jingles: return QStringLiteral("jingles");
        case KivoMenuItem::recordSet: return QStringLiteral("recordSet");
        case KivoMenuItem::output: return QStringLiteral("output");
        case KivoMenuItem::chooseModules: return QStringLiteral("chooseModules");
        case KivoMenuItem::controller: return QStringLiteral("controller");
        case KivoMenuItem::leave: return QStringLiteral("leave");
    }
    return {};
}

KivoMenu::KivoMenu(KivoStageForm stageForm, SetRecordingReading& setRecording, KivoOutputReading& outputs,
                   KivoMenuDestinations destinations, QWidget* parent)
    : QWidget(parent),
      stageForm_(stageForm),
      setRecording_(setRecording),
      outputs_(outputs),
      destinations_(std::move(destinations)) {
    setObjectName(QStringLiteral("kivoMenu"));
    const bool phone = stageForm_ == KivoStageForm::phone;
    // On a phone the size stays open, and sizeHint() only suggests one.
    if (!phone) setFixedSize(460, 366);
    auto* column = new QVBoxLayout(this);
    const int padding = phone ? 10 : 14;
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(10);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // With no sideways scrolling the cells have to share the width there is, and long names wrap
    // or shrink.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* grid = new QWidget;
    auto* rows = new QGridLayout(grid);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setHorizontalSpacing(kSpacing);
    rows->setVerticalSpacing(kSpacing);
    rows->setColumnStretch(0, 1);
    rows->setColumnStretch(1, 1);
    // The index gives the place: item 3 goes to row 1, column 1, and item 6, the last, to row 3
    // across both columns. Both columns have the same stretch, so paired cells are equally wide.
    for (int i = 0; i < items().size(); ++i) {
        const KivoMenuItem item = items()[i];
        // The callback may hold this menu's pointer because the cell sits inside the menu and is
        // destroyed with it.
        auto* cell = new Cell(item, bool(destinations_.of(item)), [this, item] { press(item); }, grid);
        cells_.append(cell);
        if (item == KivoMenuItem::leave)
            rows->addWidget(cell, i / 2, 0, 1, 2);
        else
            rows->addWidget(cell, i / 2, i % 2);
    }
    // The empty row below the last one takes the spare height, so the cells stay together at the
    // top of a tall panel.
    rows->setRowStretch(rows->rowCount(), 1);
    scroll->setWidget(grid);
    // Keeps the scroll area itself out of the Tab order, so focus goes straight to the cells.
    scroll->setFocusPolicy(Qt::NoFocus);
    column->addWidget(scroll, 1);

    auto* header = new QWidget(this);
    header->setFixedHeight(48);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Kivo"), header);
    applyTextStyle(title, KivoTextStyles::heavy20());
    headerRow->addWidget(title, 1);
    auto* closeIcon = new LineIcon(LineIconKind::close, 24);
    closeIcon->setColor(KivoTextStyles::light());
    close_ = new KivoPressable({.fill = kCellFill,
                                .border = kCellBorder,
                                .onTap = [this] { KivoPanelHost::of(this).close(); },
                                .key = QStringLiteral("kivoMenuClose")},
                               closeIcon, header);
    close_->setFixedSize(48, 48);
    headerRow->addWidget(close_);
    // Made after the grid, so whoever focuses into the panel starts on the first cell with a destination.
    column->insertWidget(0, header);


    connect(&setRecording_, &SetRecordingReading::changed, this, &KivoMenu::refresh);
    // Unlike the connection above, which Qt drops when the menu dies, this listener stays until it
    // is removed by its key.
    outputsKey_ = outputs_.addListener([this] { refresh(); });
    // Has to come after the cells and the close button are made, since refresh() writes to both.
    refresh();
    // The menu is not yet shown while it is being built, and focusFirst() does nothing on a hidden
    // menu, so the focus waits for the next turn of the event loop. If the menu is destroyed
    // before that, Qt drops the call.
    QTimer::singleShot(0, this, &KivoMenu::focusFirst);
}

// The listener holds this menu's pointer, so left in place it would call into a destroyed menu at
// the next change of output.
KivoMenu::~KivoMenu() { outputs_.removeListener(outputsKey_); }

QSize KivoMenu::sizeHint() const { return stageForm_ == KivoStageForm::phone ? QSize(360, 366) : QSize(460, 366); }

QString KivoMenu::recordingStatus() const {
    const SetRecordingValue& value = setRecording_.value();
    // Both conditions are needed: the elapsed time is optional and may be read only when it is
    // set.
    if (value.isRecording && value.elapsed) return setRecordingTimeText(*value.elapsed);
    return pickFor(this, "stopped", "detenido", "parado");
}

// Prefers the name the output gives itself. A missing or empty name falls back to the translated
// name of its kind, so the status line is not left blank for want of a name.
QString KivoMenu::outputStatus() const {
    const ActiveAudioOutput& output = outputs_.value().output;
    if (output.name && !output.name->isEmpty()) return *output.name;
    return kivoOutputKindName(kivoTextsOf(this), output.kind);
}

// Writes every text again instead of tracking what changed, so one method serves the readings, the
// language and the first fill.
void KivoMenu::refresh() {
    setAccessibleName(pickFor(this, "Kivo menu", "Menú de la kivo", "Menu da kivo"));
    close_->setAccessibleName(pickFor(this, "Close the menu and go back to the kivo", "Cerrar el menú y volver a la kivo",
                                      "Fechar o menu e voltar à kivo"));
    close_->setText(close_->accessibleName());
    for (Cell* cell : cells_) {
        const KivoMenuItem item = cell->item();
        // Stays unset for the items without a live state, and their cells then draw no status
        // line.
        std::optional<QString> status;
        LineIconKind icon = LineIconKind::helpCircle;
        switch (item) {
            case KivoMenuItem::effects: icon = LineIconKind::magicWand; break;
            case KivoMenuItem::jingles: icon = LineIconKind::musicQueue; break;
            case KivoMenuItem::recordSet:
                icon = LineIconKind::recordDot;
                status = recordingStatus();
                break;
            case KivoMenuItem::output:
                icon = kivoOutputKindIcon(outputs_.value().output.kind);
                status = outputStatus();
                break;
            case KivoMenuItem::chooseModules: icon = LineIconKind::dashboard; break;
            case KivoMenuItem::controller: icon = LineIconKind::piano; break;
            case KivoMenuItem::leave: icon = LineIconKind::logout; break;
        }
        cell->showStatus(icon, status, spokenIn(this, item, status.value_or(QString())));
    }
}

// The destination is copied first, and nothing of the menu is used after close(), so the call
// still holds if closing destroys the menu. Closing comes first so that a destination which opens
// a panel of its own does not have it closed again.
void KivoMenu::press(KivoMenuItem item) {
    const std::function<void()> destination = destinations_.of(item);
    KivoPanelHost::of(this).close();
    if (destination) destination();
}

// Gives the focus to the first enabled cell in grid order, or to the close button when no item has
// a destination.
void KivoMenu::focusFirst() {
    if (!isVisible()) return;
    for (Cell* cell : cells_)
        if (cell->pressableEnabled()) {
            cell->setFocus(Qt::OtherFocusReason);
            return;
        }
    close_->setFocus(Qt::OtherFocusReason);
}

void KivoMenu::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The texts are looked up through the widget itself, so a new parent has them read again just
    // as a new language does.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) refresh();
}

void KivoMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The half pixel inset puts the middle of the border, 1 wide, on pixel centres, so its
    // straight edges come out sharp and are not cut at the widget's edge.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    painter.fillPath(box, kPanelFill);
    painter.setPen(QPen(kPanelBorder, 1));
    painter.drawPath(box);
}

}  // namespace quorvalen

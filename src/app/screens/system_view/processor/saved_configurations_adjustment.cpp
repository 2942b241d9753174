/*
 * Builds the panel that lists saved processor configurations, the read-only view of one of them
 * and the dialog that asks for a name. The panel keeps no state of its own beyond its inputs:
 * setInputs() replaces them whole, and refresh() then rebuilds the save button's contents and the
 * rows. Clicks leave through the callbacks in those inputs, so saving, sharing and deleting happen
 * elsewhere, and a change shows here once new inputs arrive. The view fills itself once in its
 * constructor, while the dialog ends in either finish() with a name or dismiss().
 */
#include "screens/system_view/processor/saved_configurations_adjustment.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/device_control/widgets/input_source_label.h"
#include "screens/system_view/processor/adjustment_parts.h"
#include "screens/system_view/widgets/edge_fade.h"
#include "screens/system_view/processor/setup_texts.h"
#include "theme/quorvalen_theme.h"
#include "widgets/flow_layout.h"
#include "widgets/line_icon.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace {

// Uses the translation table found from the widget, so dates follow the language of the texts
// around them. A null widget or a missing table falls back to the current locale.
QString localeTag(const QWidget* w) {
    const AppLocalizations* table = w ? AppLocalizations::of(w) : nullptr;
    return table ? table->localeName() : currentLocaleTag();
}

// The label is created without a parent, so the caller must put it in a layout, which then gives
// it an owner. The colour goes through name(), which writes #rrggbb and drops any alpha.
QLabel* textOf(const QString& text, int px, QFont::Weight weight, const QColor& color) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(px);
    font.setWeight(weight);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color:%1;").arg(color.name()));
    return label;
}

// A rounded frame filled and bordered in two colours.
class Framed : public QWidget {
public:
    // The outline is drawn centred on its path, so paintEvent() insets the rectangle by half the
    // width to keep the stroke inside the widget: a width of 1.5 gives an inset of 0.75 on each
    // side.
    Framed(QColor fill, QColor border, double width, double radius, QWidget* parent = nullptr)
        : QWidget(parent), fill_(fill), border_(border), width_(width), radius_(radius) {}
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(fill_);
        painter.setPen(QPen(border_, width_));
        painter.drawRoundedRect(QRectF(rect()).adjusted(width_ / 2, width_ / 2, -width_ / 2, -width_ / 2), radius_, radius_);
    }
    // A tap counts on release of the left button and only inside the frame, so dragging off before
    // letting go cancels it. The callback is copied first because it may replace onTap or destroy
    // this widget while it runs.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) {
            const auto tap = onTap;
            tap();
        }
    }

private:
    QColor fill_, border_;
    double width_, radius_;
};

// Works on its own copy, so the theme colour passed in keeps its alpha.
QColor alpha(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}

QString channelsText(const QWidget* w, int n) {
    return QString::number(n) + pickFor(w, " channels", " canales", " canais");
}

// A filter that is off shows a dash, whatever frequency and slope it still stores. Otherwise the
// parts are the frequency, the slope family and the decibels per octave, separated by spaces.
QString cutText(const QWidget* w, bool on, double hz, const Slope& slope) {
    if (!on) return QStringLiteral("—");
    return formatOf(w).frequency(hz) + QLatin1Char(' ') + slope.familyLabel() + QLatin1Char(' ') +
           QString::number(slope.dbPerOctave());
}

}  // namespace

// Firmware appears only when it is asked for and known, so the result has three or four parts. The
// saved time is turned into local time and keeps the day/month/year order in every language; the
// locale affects only how it is written out.
QString savedFactsOf(const QWidget* context, const SavedConfiguration& c, bool withFirmware) {
    QStringList items{c.modelName, channelsText(context, c.channels)};
    if (withFirmware && c.firmware) items << *c.firmware;
    items << QLocale(localeTag(context)).toString(c.savedAt.toLocalTime(), QStringLiteral("dd/MM/yyyy HH:mm"));
    return items.join(QStringLiteral(" · "));
}

// Creates the fixed parts, then lets refresh() fill them. The heading, the save frame and the list
// layout must exist before that call, since refresh() uses all three without checking.
SavedConfigurationsAdjustment::SavedConfigurationsAdjustment(Scheduler& scheduler, SavedConfigurationsInputs inputs,
                                                             QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), inputs_(std::move(inputs)) {
    setObjectName("processor_saved_configurations");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Reads inputs_ when pressed, so a callback brought by a later setInputs() works without
    // connecting again.
    heading_ = new Heading(scheduler_, [this] {
        if (inputs_.onClose) inputs_.onClose();
    }, this);
    column->addWidget(heading_);
    const QuorvalenTheme& theme = themeFor(parent);
    // Framed takes its colours only at construction, and refresh() replaces just what is inside
    // this frame.
    auto* save = new Framed(alpha(theme.success, 0.12), alpha(theme.success, 0.6), 1.5, 10, this);
    save->setObjectName("saved_configurations_save");
    save->setFixedHeight(56);
    // The frame has no disabled state; this test is what stops a tap while a save is running or
    // when no save callback is set.
    save->onTap = [this] {
        if (inputs_.onSave && !inputs_.saving) inputs_.onSave();
    };
    save_ = save;
    column->addWidget(save_);
    auto* content = new QWidget;
    list_ = new QVBoxLayout(content);
    list_->setContentsMargins(0, 0, 0, 12);
    list_->setSpacing(8);
    auto* scroll = clearScrollArea(this, true, content);
    column->addWidget(scroll, 1);
    refresh();
}

void SavedConfigurationsAdjustment::setInputs(SavedConfigurationsInputs inputs) {
    inputs_ = std::move(inputs);
    refresh();
}

// Can run any number of times: it clears what the previous run built before building again. The
// save frame itself stays, while the list body is replaced as a whole.
void SavedConfigurationsAdjustment::refresh() {
    const QuorvalenTheme& theme = themeFor(this);
    heading_->set(setup_texts::savedSettings(this), std::nullopt, false);
    // The save button: a ring while saving, else the save icon and "Save".
    qDeleteAll(save_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    // A widget holds one layout at a time, so the old one must go before the new one is installed.
    // On the first run there is none, and deleting null does nothing.
    delete save_->layout();
    auto* row = new QHBoxLayout(save_);
    row->setSpacing(8);
    row->addStretch(1);
    if (inputs_.saving) {
        auto* ring = new ProgressRing(scheduler_, 22);
        ring->setColor(theme.success);
        row->addWidget(ring);
    } else {
        auto* icon = new LineIcon(LineIconKind::save, 24);
        icon->setColor(theme.success);
        row->addWidget(icon);
    }
    row->addWidget(textOf(pickFor(this, "Save", "Guardar", "Salvar"), 16, QFont::ExtraBold, theme.textPrimary));
    row->addStretch(1);
    // Lets the mouse reach the frame below, which holds the tap handler. It must come after the
    // children are added, since adding them to the layout is what makes them children of save_.
    for (QWidget* child : save_->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Saving counts as active even when onSave is empty, so the ring shows at full strength. Only
    // a button that is neither saving nor able to save is dimmed to 0.4.
    const bool active = inputs_.onSave || inputs_.saving;
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(save_->graphicsEffect());
    // The effect is made once and reused by later refreshes; the widget owns it.
    if (!fade) {
        fade = new QGraphicsOpacityEffect(save_);
        save_->setGraphicsEffect(fade);
    }
    fade->setOpacity(active ? 1.0 : 0.4);
    // At full opacity the effect is switched off, so the button is painted directly instead of
    // through an offscreen image.
    fade->setEnabled(!active);
    save_->setCursor(inputs_.onSave && !inputs_.saving ? Qt::PointingHandCursor : Qt::ArrowCursor);

    // A row's button may still be handling its click when its callback leads to setInputs(), so
    // the old body is hidden now and deleted later from the event loop. Deleting the layout items
    // below frees neither the body nor its rows; it removes the old entry and the old stretch, so
    // they don't pile up.
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    while (QLayoutItem* item = list_->takeAt(0)) delete item;
    body_ = new QWidget;
    auto* rows = new QVBoxLayout(body_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    list_->addWidget(body_);
    list_->addStretch(1);
    // A missing list means it is still loading and shows the ring. An empty list passes this test
    // and leaves the area without rows.
    if (!inputs_.configurations) {
        auto* ring = new ProgressRing(scheduler_, 28);
        ring->setColor(theme.textSecondary);
        rows->addWidget(ring, 0, Qt::AlignCenter);
        return;
    }
    int index = 0;
    // Rows follow the order of the list as given; nothing is sorted here. The index ties the
    // object names together: the first row is saved_configuration_0 and its view button
    // saved_configuration_view_0.
    for (const SavedConfiguration& c : *inputs_.configurations) {
        auto* frame = new Framed(theme.surface, theme.border, 1, 12);
        frame->setObjectName(QStringLiteral("saved_configuration_%1").arg(index));
        auto* line = new QHBoxLayout(frame);
        line->setContentsMargins(12, 8, 4, 8);
        auto* left = new QVBoxLayout;
        left->setSpacing(4);
        auto* name = textOf(c.name, 16, QFont::ExtraBold, theme.textPrimary);
        // Ignoring the width hint keeps a long name from widening the row and pushing the buttons
        // out; the tooltip holds the full name.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        name->setToolTip(c.name);
        left->addWidget(name);
        auto* facts = new QWidget;
        auto* flow = new FlowLayout(facts, 8, 4);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->addWidget(textOf(savedFactsOf(this, c, false), 13, QFont::Normal, theme.textSecondary));
        // Without a connected profile nothing is marked. With one, a configuration that has no
        // profile is marked too, because its model can't be matched. The mark is only a notice:
        // the row keeps the same three buttons.
        const bool otherModel = inputs_.profile && (!c.profile || c.profile->model != inputs_.profile->model);
        if (otherModel) {
            auto* mark = textOf(pickFor(this, "another model", "otro modelo", "outro modelo"), 12, QFont::Bold, theme.warning);
            mark->setObjectName("saved_configuration_other_model");
            // Replaces the style that textOf() set, so the colour has to be given again; the one
            // argument fills both places.
            mark->setStyleSheet(QStringLiteral("color:%1;border:1px solid %1;border-radius:6px;padding:0 4px;")
                                    .arg(theme.warning.name()));
            flow->addWidget(mark);
        }
        left->addWidget(facts);
        line->addLayout(left, 1);
        // Captures by reference because it is called only within this pass of the loop. The click
        // handler outlives the pass and therefore copies the button pointer and the callback.
        const auto action = [&](LineIconKind kind, const QString& tooltip, const QColor& colour, const QString& key,
                                std::function<void(QRect)> pressed) {
            auto* button = new QToolButton;
            button->setObjectName(key);
            button->setFixedSize(48, 48);
            button->setIcon(lineIcon(kind, colour, 24));
            button->setIconSize(QSize(24, 24));
            button->setToolTip(tooltip);
            button->setAutoRaise(true);
            // Passes the button's rectangle in screen coordinates, worked out at the click so that
            // scrolling is taken into account. A button at (300, 200) on the screen gives a 48 by
            // 48 rectangle from that point.
            QObject::connect(button, &QToolButton::clicked, button, [button, pressed] {
                pressed(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
            });
            line->addWidget(button);
        };
        // The handlers keep copies because the loop reference and inputs_ can both be gone by the
        // time of a click, or be replaced by setInputs() while a callback is still running.
        const SavedConfiguration config = c;
        auto in = inputs_;
        action(LineIconKind::eye, pickFor(this, "View", "Ver", "Visualizar"), theme.textPrimary,
               QStringLiteral("saved_configuration_view_%1").arg(index), [in, config](QRect) {
                   if (in.onView) in.onView(config);
               });
        // The only action that passes the button's rectangle on; the other two ignore it.
        action(LineIconKind::upload, pickFor(this, "Share", "Compartir", "Compartilhar"), theme.textPrimary,
               QStringLiteral("saved_configuration_share_%1").arg(index), [in, config](QRect anchor) {
                   if (in.onShare) in.onShare(config, anchor);
               });
        action(LineIconKind::deleteBin, pickFor(this, "Delete", "Eliminar", "Excluir"), theme.danger,
               QStringLiteral("saved_configuration_delete_%1").arg(index), [in, config](QRect) {
                   if (in.onDelete) in.onDelete(config);
               });
        rows->addWidget(frame);
        ++index;
    }
}

// Reads the configuration only during construction and keeps just the label and value pairs. Texts
// and theme are looked up from the parent.
SavedConfigurationView::SavedConfigurationView(const SavedConfiguration& c, QWidget* parent) : QWidget(parent) {
    setObjectName("saved_configuration_view");
    const QuorvalenTheme& theme = themeFor(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addWidget(textOf(c.name, 18, QFont::ExtraBold, theme.textPrimary));
    column->addSpacing(4);
    auto* facts = textOf(savedFactsOf(parent, c, true), 13, QFont::Normal, theme.textSecondary);
    facts->setWordWrap(true);
    column->addWidget(facts);
    column->addSpacing(12);
    // Without a snapshot the view ends after the name, the facts and this message, and lines()
    // stays empty.
    if (!c.snapshot) {
        column->addWidget(textOf(pickFor(parent, "This file could not be read.", "No se pudo leer este archivo.",
                                         "Não deu para ler este arquivo."),
                                 13, QFont::Normal, theme.warning));
        return;
    }
    const ProcessorSnapshot& s = *c.snapshot;
    const SystemViewFormat format = formatOf(parent);
    auto* body = new QWidget;
    auto* scroll = clearScrollArea(nullptr, true, body);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(0);
    auto* lines = new QVBoxLayout(body);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    // Each line is both recorded in lines_ and drawn, so lines() matches what is shown as long as
    // every line goes through here.
    const auto add = [&](const QString& label, const QString& value, bool emphasised) {
        lines_ << std::pair(label, value);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 2, 0, 2);
        row->addWidget(textOf(label, emphasised ? 15 : 13, emphasised ? QFont::ExtraBold : QFont::Medium,
                              emphasised ? theme.textPrimary : theme.textSecondary), 1);
        row->addWidget(textOf(value, emphasised ? 15 : 13, QFont::Bold, theme.textPrimary));
        lines->addLayout(row);
    };
    const QString master = pickFor(parent, "Master", "Principal", "Principal");
    const QString input = setup_texts::input(parent);
    add(master, format.gain(s.masterGainDb()), false);
    if (s.inputSource()) add(input, inputSourceLabel(*s.inputSource()), false);
    for (const ChannelState& channel : s.channels()) {
        // The 20 pixels divide into 10 above the line, 1 for the line and 9 of margin below it.
        auto* divider = new QFrame;
        divider->setFixedHeight(20);
        divider->setStyleSheet(QStringLiteral("background:transparent;border:none;border-bottom:1px solid %1;margin-bottom:9px;")
                                   .arg(theme.border.name()));
        lines->addWidget(divider);
        QString gain = format.fixed(channel.gainDb, 2) + QStringLiteral(" dB");
        if (channel.muted) gain += QStringLiteral(" · ") + pickFor(parent, "muted", "mudo", "mudo");
        // Outputs are counted from zero in the snapshot and from one on screen, so index 0 is
        // shown as 1. The emphasised line heads the output's group.
        add(setup_texts::output(parent) + QString::number(channel.index + 1), gain, true);
        add(setup_texts::highPass(parent), cutText(parent, channel.hpfOn(), channel.hpfFreqHz, channel.hpfSlope), false);
        add(setup_texts::lowPass(parent), cutText(parent, channel.lpfOn(), channel.lpfFreqHz, channel.lpfSlope), false);
        add(setup_texts::delay(parent), format.fixed(channel.delayMs, 2) + QStringLiteral(" ms"), false);
        add(pickFor(parent, "Phase", "Fase", "Fase"), channel.polarityInverted ? pickFor(parent, "inverted", "invertida", "invertida")
                                                                               : QStringLiteral("normal"),
            false);
        // Without routing in the snapshot the outputs get no input line; with routing, an output
        // that has no choice shows a dash.
        if (s.routing()) {
            const auto choice = s.routingOf(channel.index);
            QString text = QStringLiteral("—");
            if (choice) {
                text = choice->label;
                // With a custom source each output can draw on a different one, so the label needs
                // its source in front: a Bluetooth choice labelled "L" becomes "BT L". For other
                // sources the label stands alone, as the source is already named near the top.
                if (s.inputSource() == InputSource::custom)
                    text = (choice->source == InputSource::bluetooth ? QStringLiteral("BT") : inputSourceLabel(choice->source)) +
                           QLatin1Char(' ') + choice->label;
            }
            add(input, text, false);
        }
    }
    lines->addStretch(1);
    column->addWidget(scroll, 1);
}

// Return in the field and the save button both go through confirm(); cancel dismisses without
// looking at the text.
NameDialog::NameDialog(const QString& proposed, QWidget* parent) : ModalDialog(parent) {
    setObjectName("saved_configuration_name_dialog");
    const QuorvalenTheme& theme = themeFor(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(12);
    column->addWidget(textOf(pickFor(parent, "Name", "Nombre", "Nome"), 18, QFont::ExtraBold, theme.textPrimary));
    field_ = new QLineEdit(proposed);
    field_->setObjectName("saved_configuration_name");
    field_->setMinimumWidth(280);
    field_->selectAll();
    connect(field_, &QLineEdit::returnPressed, this, &NameDialog::confirm);
    column->addWidget(field_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(l10n(parent).dialogCancel());
    cancel->setObjectName("saved_configuration_name_cancel");
    connect(cancel, &QPushButton::clicked, this, [this] { dismiss(); });
    auto* ok = new QPushButton(pickFor(parent, "Save", "Guardar", "Salvar"));
    ok->setObjectName("saved_configuration_name_ok");
    connect(ok, &QPushButton::clicked, this, &NameDialog::confirm);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
}

// Runs at each show, so the field has the focus and typing replaces the whole proposed name, even
// if the selection changed in between.
void NameDialog::showEvent(QShowEvent* event) {
    ModalDialog::showEvent(event);
    field_->setFocus();
    field_->selectAll();
}

// Spaces around the name are cut before the test, so a text of spaces alone is dismissed just like
// a cancel.
void NameDialog::confirm() {
    const QString name = field_->text().trimmed();
    if (name.isEmpty()) dismiss();
    else finish(name);
}

}  // namespace quorvalen

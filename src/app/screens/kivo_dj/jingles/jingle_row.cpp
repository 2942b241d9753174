/*
 * Builds one row of the jingle list and the texts it shows. The constructor does all the layout:
 * it takes displayName, detail and buttonLines once, puts each text in a one-line label and then
 * adds the actions that apply to this jingle. Each text is also kept whole in its label's fullText
 * property, and a shared event filter cuts it again from there when the label is resized. Nothing
 * here updates a row after construction, so a changed record, button assignment or language needs
 * a new row.
 */
#include "screens/kivo_dj/jingles/jingle_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/jingles/jingle_action.h"
#include "screens/kivo_dj/jingles/jingle_name.h"
#include "screens/kivo_dj/library/phone_audio_screen.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_touch_lock_gate.h"
#include "widgets/line_icon.h"
#include "widgets/plain_text_label.h"

namespace quorvalen {

namespace {

LineIconKind originIcon(JingleOrigin origin) {
    switch (origin) {
        case JingleOrigin::app: return LineIconKind::megaphone;
        case JingleOrigin::recorded: return LineIconKind::microphone;
        case JingleOrigin::file: return LineIconKind::audioFile;
        case JingleOrigin::voice: return LineIconKind::speakingHead;
    }
    // Reached only by a value that no case names. Leaving default out of the switch lets the
    // compiler warn about an origin without an icon.
    return LineIconKind::megaphone;
}

// The Ignored horizontal policy and the zero minimum width let the layout make the label narrower
// than its text, so a long name cannot push the actions out of the row. Plain text format shows
// markup characters in a jingle's name literally.
QLabel* lineLabel(const QString& text, const TextStyle& style, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    applyTextStyle(label, style);
    // The final width is unknown before layout, so this cuts only at 10000 pixels; a later resize
    // fits the text to the label.
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, 10000));
    // ElidingLabels reads this property; without it the first resize would blank the label.
    label->setProperty("fullText", text);
    return label;
}

// Keeps a one-line label's text cut to its width.
class ElidingLabels : public QObject {
public:
    using QObject::QObject;
    // Cuts from fullText and not from text(), which may already be shortened: a label that grows
    // from 80 to 200 pixels could not get its lost letters back otherwise.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            if (auto* label = qobject_cast<QLabel*>(watched))
                label->setText(label->fontMetrics().elidedText(label->property("fullText").toString(), Qt::ElideRight,
                                                                label->width()));
        // False passes the event on, so the label still handles its own resize.
        return false;
    }
};

}  // namespace

QString jingleButtonName(const QWidget* context, JingleButton button) {
    return jingleName(context, jingleBuiltInName(button));
}

// Rounds to whole seconds before formatting: 64.6 becomes 65, then 65000 ms, which reads "1:05".
QString JingleRow::durationText(std::optional<double> seconds) {
    if (!seconds) return {};
    return PhoneAudioScreen::durationText(std::chrono::milliseconds(std::llround(*seconds) * 1000));
}

// buttons_ copies inputs.buttons instead of moving it, because the assign check further down still
// reads that list. The callbacks can be moved out, as inputs is the constructor's own object.
JingleRow::JingleRow(JingleRecord jingle, Inputs inputs, QWidget* parent)
    : QWidget(parent), jingle_(std::move(jingle)), buttons_(inputs.buttons) {
    setObjectName(QStringLiteral("jingle-row-") + jingle_.id());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 4, 4);
    row->setSpacing(8);
    auto* icon = new LineIcon(originIcon(jingle_.origin()), 22, this);
    icon->setColor(KivoTextStyles::light());
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    // One filter serves all labels of the row; as a child of the row it is destroyed with it.
    auto* elide = new ElidingLabels(this);
    auto* name = lineLabel(displayName(), KivoTextStyles::bold15(), this);
    name->setObjectName(QStringLiteral("jingle-name"));
    name->installEventFilter(elide);
    column->addWidget(name);
    auto* detailLine = lineLabel(detail(), KivoTextStyles::semibold12(QColor::fromRgba(0xFF9A9AA2)), this);
    detailLine->setObjectName(QStringLiteral("jingle-detail"));
    detailLine->installEventFilter(elide);
    column->addWidget(detailLine);
    for (const QString& line : buttonLines()) {
        auto* on = lineLabel(line, KivoTextStyles::semibold12(QColor::fromRgba(0xFFFFB020)), this);
        on->setObjectName(QStringLiteral("jingle-on-button"));
        on->installEventFilter(elide);
        column->addWidget(on);
    }
    // The stretch of 1 gives the text column the width that the icon and the actions leave over.
    row->addLayout(column, 1);

    const QString shown = displayName();
    auto* play = jingleAction(LineIconKind::play,
                              pickFor(this, "Play the jingle ", "Tocar el jingle ", "Tocar a vinheta ") + shown +
                                  pickFor(this, " on the sound system", " en el sonido", " no som"),
                              std::move(inputs.onPlay), {}, QStringLiteral("jingle-play-") + jingle_.id());
    if (inputs.touchLock) {
        // The gate enables its child when the lock opens; the holder keeps the action's own state.
        auto* holder = new QWidget;
        auto* holding = new QHBoxLayout(holder);
        holding->setContentsMargins(0, 0, 0, 0);
        holding->addWidget(play);
        row->addWidget(new KivoTouchLockGate(*inputs.touchLock, holder, this));
    } else {
        row->addWidget(play);
    }
    if (inputs.selected && !inputs.buttons.contains(*inputs.selected)) {
        const QString button = jingleButtonName(this, *inputs.selected);
        // The pieces stand around the two names in each language's word order: English closes with
        // " button", while Spanish and Portuguese put their word for it before the name and leave
        // the last piece empty.
        const QString label = pickFor(this, "Put the jingle ", "Poner el jingle ", "Pôr a vinheta ") + shown +
                              pickFor(this, " on the ", " en el botón ", " no botão ") + button +
                              pickFor(this, " button", "", "");
        row->addWidget(jingleAction(LineIconKind::swapHorizontal, label, std::move(inputs.onAssign), {},
                                    QStringLiteral("jingle-assign-") + jingle_.id()));
    }
    // Deleting a built-in jingle would not last: JingleStore::loadNow puts its file and its record
    // back.
    if (jingle_.origin() != JingleOrigin::app)
        row->addWidget(jingleAction(LineIconKind::deleteBin,
                                    pickFor(this, "Delete the jingle ", "Borrar el jingle ", "Apagar a vinheta ") + shown,
                                    std::move(inputs.onDelete), {}, QStringLiteral("jingle-delete-") + jingle_.id()));
}

QString JingleRow::displayName() const { return jingleName(this, jingle_.name()); }

// A missing file replaces the whole line, origin and length included. Otherwise a recorded jingle
// of 65 seconds reads "recorded · 1:05".
QString JingleRow::detail() const {
    if (jingle_.missing()) return pickFor(this, "file missing", "archivo ausente", "arquivo ausente");
    QString origin;
    switch (jingle_.origin()) {
        case JingleOrigin::app: origin = pickFor(this, "from the app", "de la app", "do app"); break;
        case JingleOrigin::recorded: origin = pickFor(this, "recorded", "grabada", "gravada"); break;
        case JingleOrigin::file: origin = pickFor(this, "file", "archivo", "arquivo"); break;
        case JingleOrigin::voice: origin = pickFor(this, "voice", "voz", "voz"); break;
    }
    return origin + QStringLiteral(" · ") + durationText(jingle_.durationSeconds());
}

// Keeps the order of buttons_. A jingle on no button gives an empty list, and the constructor then
// adds no line for it.
QStringList JingleRow::buttonLines() const {
    QStringList lines;
    for (JingleButton button : buttons_) {
        const QString name = jingleButtonName(this, button);
        lines.append(pickFor(this, "on the ", "en el botón ", "no botão ") + name + pickFor(this, " button", "", ""));
    }
    return lines;
}

}  // namespace quorvalen

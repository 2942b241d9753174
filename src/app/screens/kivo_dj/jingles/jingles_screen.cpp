/*
 * Shows the jingle panel: table buttons and volume on the left, and on the right a list, a
 * question, a confirmation or a widget supplied from outside. Taps change a little local state or
 * start a detached coroutine, which passes through run so that one library action is in progress
 * at a time. The widgets are built once; arrange places them for the narrow or wide layout, and
 * refresh writes texts, actions and visibility from the library and the local state. A library
 * change, a finished action or a tap therefore ends in refresh. Coroutines hold the library by
 * shared pointer and the screen by QPointer, since the screen can be destroyed while they wait.
 */
#include "screens/kivo_dj/jingles/jingles_screen.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/kivo_dj/jingles/jingle_action.h"
#include "screens/kivo_dj/jingles/jingle_name.h"
#include "screens/kivo_dj/jingles/jingle_question_pane.h"
#include "screens/kivo_dj/jingles/jingle_row.h"
#include "screens/kivo_dj/layout/kivo_panel_host.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/state/kivo_outputs.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_fader.h"
#include "screens/kivo_dj/widgets/kivo_touch_lock_gate.h"
#include "screens/kivo_dj/widgets/speaker_rehearsal_confirm.h"
#include "widgets/line_icon.h"
#include "widgets/plain_text_label.h"

namespace quorvalen {

namespace {

constexpr const char* kTag = "jingles_screen";
const QColor kPanel = QColor::fromRgba(0xFF121215);
const QColor kEdge = QColor::fromRgba(0xFF2A2A30);
const QColor kCard = QColor::fromRgba(0xFF1A1A1E);
const QColor kAmber = QColor::fromRgba(0xFFFFB020);
const QColor kGreyInk = QColor::fromRgba(0xFF9A9AA2);
const QColor kDimInk = QColor::fromRgba(0xFF5C5C64);

// Takes the items out of a layout, keeping the widgets.
void empty(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) delete item;
}

}  // namespace

// A table button's card: icon, the button's name, the jingle now on it, and a swap mark.
class JinglePadCard : public KivoPressable {
public:
    // The base class needs its options before this class has any members, so a lambda called on
    // the spot builds them from the constructor arguments alone.
    JinglePadCard(JingleButton button, std::function<void()> onTap)
        : KivoPressable(
              [&] {
                  KivoPressable::Options o;
                  o.key = QStringLiteral("jingles-pad-") + jingleStorageKey(button);
                  o.onTap = std::move(onTap);
                  o.fill = kCard;
                  o.radius = 12;
                  o.borderWidth = 1.5;
                  return o;
              }(),
              nullptr),
          button_(button) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumHeight(48);
    }

    // Takes over everything the card shows in one call. The label serves as both the accessible
    // name and the button text, while the visible words are painted from name and onIt.
    void setView(const JingleButtonView& view, const QString& name, const QString& onIt, bool compact, bool selected,
              bool enabled, const QString& label) {
        view_ = view;
        name_ = name;
        onIt_ = onIt;
        compact_ = compact;
        setToggled(selected);
        setColours(kCard, selected ? QColor(Qt::white) : kEdge);
        setPressableEnabled(enabled);
        setAccessibleName(label);
        setText(label);
        update();
    }
    const QString& onIt() const { return onIt_; }

protected:
    void paintEvent(QPaintEvent* event) override {
        KivoPressable::paintEvent(event);
        // Until the first setView there is nothing to draw but the pressable's own frame.
        if (!view_) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool on = isEnabled();
        const int icon = 26;
        const QRectF iconBox(12, (height() - icon) / 2.0, icon, icon);
        paintLineIcon(painter, view_->icon, iconBox, on ? view_->colour : kDimInk);
        // The words end 8 before the card's edge, or before the swap mark with a gap of 8 on each
        // side of it. A wide card of 300 ends them at 262; they start at 48, which leaves 214 for
        // the text before it is elided.
        const int right = compact_ ? width() - 8 : width() - 8 - 22 - 8;
        const QRect words(12 + icon + 10, 0, std::max(0, right - (12 + icon + 10)), height());
        const QFont nameFont = KivoTextStyles::bold16().font(font());
        const QFont subFont = KivoTextStyles::semibold12().font(font());
        const QFontMetrics nameMetrics(nameFont);
        const QFontMetrics subMetrics(subFont);
        // The two lines and the gap of 2 are centred as one block, so the text stays in the middle
        // whatever the font metrics are.
        const int block = nameMetrics.height() + 2 + subMetrics.height();
        const int top = (height() - block) / 2;
        painter.setFont(nameFont);
        painter.setPen(on ? KivoTextStyles::light() : kDimInk);
        painter.drawText(QRect(words.left(), top, words.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         nameMetrics.elidedText(name_, Qt::ElideRight, words.width()));
        painter.setFont(subFont);
        painter.setPen(on ? kGreyInk : kDimInk);
        painter.drawText(QRect(words.left(), top + nameMetrics.height() + 2, words.width(), subMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, subMetrics.elidedText(onIt_, Qt::ElideRight, words.width()));
        if (!compact_)
            paintLineIcon(painter, LineIconKind::swapHorizontal, QRectF(width() - 8 - 22, (height() - 22) / 2.0, 22, 22),
                          on ? kGreyInk : kDimInk);
    }

private:
    JingleButton button_;
    std::optional<JingleButtonView> view_;
    QString name_;
    QString onIt_;
    bool compact_ = false;
};

namespace {

// A filter chip: a caption in a rounded box, marked when selected.
class FilterChip : public KivoPressable {
public:
    // The number in the key is also the value handed to setFilter: 0 shows everything, 1 the app's
    // jingles, 2 the others.
    FilterChip(int filter, std::function<void()> onTap, QWidget* parent)
        : KivoPressable(
              [&] {
                  KivoPressable::Options o;
                  o.key = QStringLiteral("jingles-filter-") + QString::number(filter);
                  o.onTap = std::move(onTap);
                  o.fill = kCard;
                  o.radius = 10;
                  return o;
              }(),
              nullptr, parent) {
        setFixedHeight(48);
    }
    void setCaption(const QString& caption) {
        caption_ = caption;
        setAccessibleName(caption);
        setText(caption);
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        KivoPressable::paintEvent(event);
        QPainter painter(this);
        const QFont font = KivoTextStyles::semibold11().font(this->font());
        painter.setFont(font);
        painter.setPen(toggled().value_or(false) ? QColor(Qt::white) : kGreyInk);
        const QRect room = rect().adjusted(2, 0, -2, 0);
        painter.drawText(room, Qt::AlignCenter, QFontMetrics(font).elidedText(caption_, Qt::ElideRight, room.width()));
    }

private:
    QString caption_;
};

}  // namespace

// library_ refers to the object held by inputs_.library, so that pointer must be set, and holding
// it keeps the reference valid. The build steps come before arrange and refresh because those two
// use nearly all the widgets without checking for null.
JinglesScreen::JinglesScreen(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), library_(*inputs_.library) {
    setObjectName(QStringLiteral("jingles-screen"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(14, 12, 14, 14);
    column_->setSpacing(10);
    buildHeader();

    largeRow_ = new QWidget(this);
    auto* large = new QHBoxLayout(largeRow_);
    large->setContentsMargins(0, 0, 0, 0);
    large->setSpacing(12);
    JingleAction::Options newOptions;
    newOptions.icon = LineIconKind::plus;
    newOptions.key = QStringLiteral("jingles-new");
    newOptions.width = 0;
    newOptions.height = 56;
    newLarge_ = new JingleAction(newOptions, largeRow_);
    JingleAction::Options phraseOptions = newOptions;
    phraseOptions.icon = LineIconKind::speakingHead;
    phraseOptions.key = QStringLiteral("jingles-phrase");
    phraseLarge_ = new JingleAction(phraseOptions, largeRow_);
    large->addWidget(newLarge_, 1);
    large->addWidget(phraseLarge_, 1);
    column_->addWidget(largeRow_);

    messageLine_ = jingleTextLabel(KivoTextStyles::semibold14(kAmber), this, QStringLiteral("jingles-message"));
    messageLine_->setWordWrap(true);
    column_->addWidget(messageLine_);

    mainRow_ = new QHBoxLayout;
    mainRow_->setSpacing(14);
    buildLeft();
    buildRight();
    column_->addLayout(mainRow_, 1);

    // Naming the screen as the context ends the connection with the screen, so the captured
    // pointer is not used after it is gone.
    connect(&library_, &JingleLibrary::changed, this, [this] { refresh(); });
    compact_ = width() < kCompactBelow;
    arrange();
    refresh();
}

JinglesScreen::~JinglesScreen() {
    // A coroutine may still be waiting for an answer. Completing it with false lets import or
    // remove return before it touches the screen, and emptying question_ first means no open
    // question is left behind.
    if (question_) std::exchange(question_, std::nullopt)->answer.complete(false);
    auto library = inputs_.library;
    // The library goes in as a parameter, not as a capture. A parameter is kept in the coroutine
    // frame until closeScreen has finished, while captures would disappear with the temporary
    // lambda as soon as this statement ends.
    detach([](std::shared_ptr<JingleLibrary> l) -> QCoro::Task<void> { co_await l->closeScreen(); }(library), kTag);
}

QString JinglesScreen::text(const char* en, const char* es, const char* pt) const { return pickFor(this, en, es, pt); }

void JinglesScreen::buildHeader() {
    header_ = new QHBoxLayout;
    header_->setSpacing(10);
    title_ = jingleTextLabel(KivoTextStyles::heavy22(), this, QStringLiteral("jingles-title"));
    volumeIcon_ = new LineIcon(LineIconKind::speaker, 22, this);
    volumeIcon_->setColor(KivoTextStyles::light());
    fader_ = new KivoFader(
        library_.faderPosition(),
        [this](double position) {
            // The callback runs from the fader's input handling, where an exception must not
            // travel up through Qt's event loop, so a failure is logged and the screen carries on.
            try {
                library_.engine().setJingleFader(position);
            } catch (...) {
                report("jingle fader", std::current_exception());
            }
        },
        QString(), Qt::Horizontal, kAmber);
    fader_->setObjectName(QStringLiteral("jingles-fader"));
    fader_->setFixedHeight(48);
    // With a touch lock the gate wraps the fader and becomes the widget to lay out; without one
    // the fader needs the screen as its parent. arrange makes the same choice.
    faderGate_ = inputs_.touchLock ? new KivoTouchLockGate(*inputs_.touchLock, fader_, this) : nullptr;
    if (!faderGate_) fader_->setParent(this);
    // One options object serves all the buttons and keeps its fields from one to the next: the
    // phrase button inherits the width 112 set for the new button. onPressed is filled in only for
    // the last button, so no earlier one picks up the close action.
    JingleAction::Options o;
    o.icon = LineIconKind::upload;
    o.key = QStringLiteral("jingles-import");
    importAction_ = new JingleAction(o, this);
    o.icon = LineIconKind::plus;
    o.key = QStringLiteral("jingles-new");
    o.width = 112;
    newSmall_ = new JingleAction(o, this);
    o.icon = LineIconKind::speakingHead;
    o.key = QStringLiteral("jingles-phrase");
    phraseSmall_ = new JingleAction(o, this);
    o.icon = LineIconKind::microphone;
    o.key = QStringLiteral("jingles-record");
    o.width = 240;
    recordAction_ = new JingleAction(o, this);
    o.icon = LineIconKind::close;
    o.key = QStringLiteral("jingles-close");
    o.width = 48;
    o.onPressed = [this] { close(); };
    closeAction_ = new JingleAction(o, this);
    column_->addLayout(header_);
}

void JinglesScreen::buildLeft() {
    left_ = new QWidget(this);
    left_->setObjectName(QStringLiteral("jingles-left"));
    leftColumn_ = new QVBoxLayout(left_);
    leftColumn_->setContentsMargins(0, 0, 0, 0);
    leftColumn_->setSpacing(8);
    volumeCaption_ = jingleTextLabel(KivoTextStyles::semibold12(kGreyInk), left_);
    buttonsCaption_ = jingleTextLabel(KivoTextStyles::semibold12(kGreyInk), left_);
    leftColumn_->addWidget(volumeCaption_);
    leftColumn_->addWidget(buttonsCaption_);
    // pads_ and listens_ are filled in the order of kJingleButtons, and refresh relies on that
    // order when it finds a button's widgets by index.
    for (JingleButton button : kJingleButtons) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* pad = new JinglePadCard(button, [this, button] { tapPad(button); });
        pad->setParent(left_);
        pads_.append(pad);
        JingleAction::Options o;
        o.icon = LineIconKind::play;
        o.key = QStringLiteral("jingles-pad-listen-") + jingleStorageKey(button);
        auto* listen = new JingleAction(o, left_);
        listens_.append(listen);
        row->addWidget(pad, 1);
        row->addWidget(listen, 0, Qt::AlignVCenter);
        leftColumn_->addLayout(row, 1);
    }
    mainRow_->addWidget(left_);
}

void JinglesScreen::buildRight() {
    right_ = new QStackedWidget(this);
    right_->setObjectName(QStringLiteral("jingles-right"));
    // The supplied body, the question, the list and the confirmation are pages of one stack.
    // refreshRight chooses among them, so their order here has no effect on what is shown.
    if (inputs_.body) right_->addWidget(inputs_.body);

    questionPane_ = new JingleQuestionPane({QStringLiteral("jingles-question-title"), QStringLiteral("jingles-question-no"),
                                            QStringLiteral("jingles-question-yes")},
                                           LineIconKind::check, [this](bool yes) { answerQuestion(yes); });
    questionPane_->setObjectName(QStringLiteral("jingles-question"));
    right_->addWidget(questionPane_);

    listPane_ = new QWidget;
    listPane_->setObjectName(QStringLiteral("jingles-list"));
    auto* list = new QVBoxLayout(listPane_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    auto* filters = new QHBoxLayout;
    filters->setSpacing(6);
    hint_ = jingleTextLabel(KivoTextStyles::semibold14(kAmber), listPane_, QStringLiteral("jingles-hint"));
    // The hint can shrink to nothing and its text does not count towards the layout, so a long
    // button name cannot push the filter chips out of the row. refreshList cuts the text to the
    // width that is left.
    hint_->setMinimumWidth(0);
    hint_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    filters->addWidget(hint_, 1);
    for (int filter = 0; filter < 3; ++filter) {
        auto* chip = new FilterChip(filter, [this, filter] { setFilter(filter); }, listPane_);
        chips_.append(chip);
        filters->addWidget(chip);
    }
    list->addLayout(filters);
    scroll_ = new QScrollArea(listPane_);
    scroll_->setObjectName(QStringLiteral("jingles-scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette colours = scroll_->palette();
    colours.setColor(QPalette::Window, kPanel);
    scroll_->setPalette(colours);
    list->addWidget(scroll_, 1);
    right_->addWidget(listPane_);

    confirmPane_ = new QWidget;
    confirmPane_->setObjectName(QStringLiteral("jingles-confirm"));
    right_->addWidget(confirmPane_);
    mainRow_->addWidget(right_);
}

// Can be run again for each change of layout: it empties the header and puts the widgets back in
// the order for the current compact_. Follow it with refresh, which sets the captions that depend
// on the layout and the visibility of the small phrase button and the large row.
void JinglesScreen::arrange() {
    arranged_ = true;
    empty(header_);
    header_->addWidget(title_);
    QWidget* fader = faderGate_ ? static_cast<QWidget*>(faderGate_) : fader_;
    // The fader moves between the header and the left column. It is taken out of the column here,
    // and emptying the header removed it there, so it is never in two layouts at once.
    leftColumn_->removeWidget(fader);
    volumeIcon_->setVisible(compact_);
    if (compact_) {
        header_->addWidget(volumeIcon_);
        header_->addWidget(fader, 1);
    } else {
        header_->addStretch(1);
        // Position 1 lies between the volume caption and the caption of the buttons.
        leftColumn_->insertWidget(1, fader);
    }
    header_->addWidget(importAction_);
    importAction_->setFixedWidth(compact_ ? 156 : 240);
    if (compact_) header_->addWidget(newSmall_);
    newSmall_->setVisible(compact_);
    header_->addWidget(phraseSmall_);
    if (!compact_) header_->addWidget(recordAction_);
    recordAction_->setVisible(!compact_);
    header_->addWidget(closeAction_);
    volumeCaption_->setVisible(!compact_);
    buttonsCaption_->setVisible(!compact_);
    mainRow_->setStretch(0, compact_ ? 28 : 1);
    mainRow_->setStretch(1, compact_ ? 72 : 2);
    // The list key does not include the layout, so it is cleared to make the next refreshList
    // build the rows anew.
    listKey_.clear();
}

void JinglesScreen::setRecording(bool recording) {
    if (recording == inputs_.recording) return;
    inputs_.recording = recording;
    refresh();
}

// For callers that cannot wait, such as button callbacks. The task runs on its own, and its errors
// end in detach under this screen's tag instead of reaching the caller.
void JinglesScreen::start(QCoro::Task<void> task) { detach(std::move(task), kTag); }

void JinglesScreen::report(const char* what, const std::exception_ptr& error) const {
    qWarning().noquote() << QStringLiteral("jingles_screen: %1 failed: %2").arg(QLatin1String(what), errorTextOf(error));
}

void JinglesScreen::setMessage(std::optional<QString> message) {
    message_ = std::move(message);
    refresh();
}

// Brings every visible part in line with the current state and can be called at any time after
// construction. An action that is not available now gets an empty callback, so busy_ has to be set
// before the call that is meant to block the buttons.
void JinglesScreen::refresh() {
    const bool body = inputs_.body != nullptr;
    const bool idle = !busy_;
    title_->setText(text("Jingles", "Jingles", "Vinhetas"));

    const QString importLabel = text("Load from file", "Cargar de archivo", "Carregar de arquivo");
    importAction_->setLabel(importLabel);
    importAction_->setCaption(compact_ ? text("+ File", "+ Archivo", "+ Arquivo") : importLabel);
    importAction_->setOnPressed(idle && !body ? std::function<void()>([this] { start(import()); }) : nullptr);

    const QString newLabel = text("New jingle: pick from the list, load from a file or record on the microphone",
                                  "Nuevo jingle: elegir de la lista, cargar de un archivo o grabar con el micrófono",
                                  "Nova vinheta: escolher da lista, carregar de arquivo ou gravar no microfone");
    const QString newCaption = text("New", "Nueva", "Nova");
    const QString phraseLabel = text("Phrase: type a text and play it through the sound with a voice",
                                     "Frase: escribir un texto y reproducirlo en el sonido con una voz",
                                     "Frase: digitar um texto e tocar no som com uma voz");
    const QString phraseCaption = text("Phrase", "Frase", "Frase");
    for (JingleAction* action : {newSmall_, newLarge_}) {
        action->setLabel(newLabel);
        action->setCaption(newCaption);
    }
    for (JingleAction* action : {phraseSmall_, phraseLarge_}) {
        action->setLabel(phraseLabel);
        action->setCaption(phraseCaption);
    }
    newSmall_->setOnPressed(idle && !body ? inputs_.onRecord : nullptr);
    newLarge_->setOnPressed(idle ? inputs_.onRecord : nullptr);
    // The phrase button keeps its action while a body is shown, unless that body is a recording.
    // The small new button, import and record lose theirs with any body.
    phraseSmall_->setOnPressed(idle && !inputs_.recording ? inputs_.onPhrase : nullptr);
    phraseLarge_->setOnPressed(idle ? inputs_.onPhrase : nullptr);
    // The small and the large phrase button have opposite conditions, so just one of them is meant
    // to be seen: the large row needs a wide layout without a body.
    phraseSmall_->setVisible(compact_ || body);
    const QString recordText = text("Record on the microphone", "Grabar con el micrófono", "Gravar no microfone");
    recordAction_->setLabel(recordText);
    recordAction_->setCaption(recordText);
    recordAction_->setOnPressed(idle && !body ? inputs_.onRecord : nullptr);
    closeAction_->setLabel(text("Close the jingles", "Cerrar los jingles", "Fechar as vinhetas"));
    largeRow_->setVisible(!compact_ && !body);

    messageLine_->setVisible(message_.has_value());
    messageLine_->setText(message_.value_or(QString()));

    const QString volume = text("Jingle volume", "Volumen de los jingles", "Volume das vinhetas");
    volumeCaption_->setText(volume);
    fader_->setAccessibleName(volume);
    // The position is read back from the library each time, so the fader also follows a change
    // that was not made by dragging it.
    fader_->setValue(library_.faderPosition());
    buttonsCaption_->setText(text("Table buttons", "Botones de la kivo", "Botões da kivo"));

    const QString pick = text(" ← pick the sound", " ← elige el sonido", " ← escolha o som");
    const QList<JingleButtonView> views = library_.buttonViews();
    // busy_ is left out on purpose of this condition: tapping a pad only changes the selection and
    // starts no library action, so it stays possible while a sound is loading.
    const bool padsOn = !library_.microphoneRecording() && !body;
    for (int i = 0; i < int(kJingleButtons.size()) && i < views.size(); ++i) {
        const JingleButton button = kJingleButtons[std::size_t(i)];
        const JingleButtonView& view = views[i];
        const QString name = jingleButtonName(this, button);
        const QString on = jingleName(this, view.name);
        // When the sound has the same name as the button, the second line offers a swap instead of
        // showing that name twice.
        pads_[i]->setView(view, name, on == name ? text("Swap", "Cambiar", "Trocar") : on, compact_, selected_ == button,
                       padsOn, name + pick);
        listens_[i]->setLabel(text("Listen to ", "Escuchar ", "Ouvir ") + name);
        const QString id = library_.snapshot().buttons().of(button);
        // The callback holds the id found at this refresh. After a new assignment the next refresh
        // replaces it, so the button plays what its card shows.
        listens_[i]->setOnPressed(idle ? std::function<void()>([this, id] { start(play(id)); }) : nullptr);
    }
    refreshRight();
}

// Picks the page by priority: the supplied body, then an open question, then a pending speaker
// confirmation, and the list when there is none of these. A question or confirmation hidden by a
// body keeps its state and appears once the body is gone.
void JinglesScreen::refreshRight() {
    if (inputs_.body) {
        right_->setCurrentWidget(inputs_.body);
    } else if (question_) {
        questionPane_->setTexts(question_->title, question_->text, question_->action);
        right_->setCurrentWidget(questionPane_);
    } else if (!confirmationId_) {
        refreshList();
        right_->setCurrentWidget(listPane_);
    } else {
        if (!confirm_) {
            confirm_ = new SpeakerRehearsalConfirm(
                [this] {
                    // The rehearsal has to be confirmed at the sound gate before the jingle is
                    // triggered again, or the trigger could ask for the same confirmation once
                    // more.
                    if (inputs_.outputs) inputs_.outputs->soundGate().confirmSpeakerRehearsal();
                    // The id is taken out before refresh, which then returns to the list and drops
                    // the confirmation widget. The local copy is what the second attempt plays.
                    const std::optional<QString> id = std::exchange(confirmationId_, std::nullopt);
                    refresh();
                    if (id) start(play(*id));
                },
                [this] {
                    confirmationId_.reset();
                    refresh();
                },
                confirmPane_);
            confirm_->show();
        }
        right_->setCurrentWidget(confirmPane_);
    }
    if (!confirmationId_ && confirm_) {
        // This can run inside one of the widget's own callbacks, so it is hidden now and deleted
        // later from the event loop. Deleting it at once would destroy the object whose code is
        // still running.
        confirm_->hide();
        confirm_->deleteLater();
        confirm_ = nullptr;
    }
}

void JinglesScreen::refreshList() {
    const QString pick = text(" ← pick the sound", " ← elige el sonido", " ← escolha o som");
    // The text is cut to the label's present width, which is why resizeEvent calls this method
    // again while a button is selected.
    hint_->setText(selected_ ? hint_->fontMetrics().elidedText(jingleButtonName(this, *selected_) + pick,
                                                               Qt::ElideRight, std::max(0, hint_->width()))
                             : QString());
    const char* names[3][3] = {{"All", "Todas", "Todas"}, {"From the app", "De la app", "Do app"}, {"Mine", "Mías", "Minhas"}};
    for (int i = 0; i < chips_.size(); ++i) {
        auto* chip = static_cast<FilterChip*>(chips_[i]);
        chip->setFixedWidth(compact_ ? 68 : 80);
        chip->setCaption(text(names[i][0], names[i][1], names[i][2]));
        chip->setToggled(filter_ == i);
        chip->setColours(filter_ == i ? QColor::fromRgba(0xFF2E2E36) : kCard, filter_ == i ? QColor(Qt::white) : kEdge);
    }

    QList<JingleRecord> shown;
    for (const JingleRecord& jingle : library_.snapshot().jingles()) {
        const bool app = jingle.origin() == JingleOrigin::app;
        if ((filter_ == 1 && !app) || (filter_ == 2 && app)) continue;
        shown.append(jingle);
    }
    // The key gathers what the rows are built from, and an unchanged key keeps the rows and the
    // scroll position. In English, filter 1 with nothing busy or selected starts it as
    // "1|0|-1|en|". The picked word stands for the language, so a language change rebuilds the
    // rows. Anything new that a row depends on must be added to the key.
    QString key = QStringLiteral("%1|%2|%3|%4|").arg(filter_).arg(busy_).arg(selected_ ? int(*selected_) : -1).arg(text("en", "es", "pt"));
    for (const JingleRecord& jingle : shown) {
        key += jingle.id() + QLatin1Char('/') + jingle.name() + QLatin1Char('/') + QString::number(jingle.missing()) +
               QLatin1Char('/') + QString::number(jingle.durationSeconds().value_or(-1));
        for (JingleButton button : library_.assignedButtons(jingle.id())) key += QString::number(int(button));
        key += QLatin1Char(';');
    }
    if (key == listKey_) return;
    listKey_ = key;

    // setWidget would delete the old rows on the spot, although this call may come from a button
    // inside one of them. Taking the widget out first passes its ownership here, so the deletion
    // can wait for the event loop.
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    rows_ = new QWidget;
    rows_->setObjectName(QStringLiteral("jingles-rows"));
    auto* column = new QVBoxLayout(rows_);
    column->setContentsMargins(0, 0, 6, 0);
    column->setSpacing(4);
    scroll_->setWidget(rows_);
    const bool idle = !busy_;
    for (const JingleRecord& jingle : shown) {
        JingleRow::Inputs row;
        row.touchLock = inputs_.touchLock;
        row.buttons = library_.assignedButtons(jingle.id());
        row.selected = selected_;
        const QString id = jingle.id();
        // A jingle whose file is missing can be neither played nor assigned, but it can still be
        // deleted. While an action is running, the rows get no callbacks at all.
        if (idle && !jingle.missing()) {
            row.onPlay = [this, id] { start(play(id)); };
            // The record is copied into the callback, so it stays valid after the library has
            // moved on to another snapshot.
            row.onAssign = [this, jingle] { start(assign(jingle)); };
        }
        if (idle) row.onDelete = [this, jingle] { start(remove(jingle)); };
        column->addWidget(new JingleRow(jingle, std::move(row), rows_));
    }
    column->addStretch(1);
}

// Runs one library action with the buttons blocked. A call made while another action runs returns
// without starting its own and without a message. The action is taken by value so that it lives in
// this coroutine's frame: the lambdas passed in are coroutines themselves and read their captures
// after each wait.
QCoro::Task<void> JinglesScreen::run(std::function<QCoro::Task<void>()> action) {
    if (busy_) co_return;
    QPointer<JinglesScreen> self(this);
    busy_ = true;
    refresh();
    std::exception_ptr passOn;
    try {
        co_await action();
    } catch (const JingleLoadException& refused) {
        // Known load and file errors become a message on the screen and end here; refresh below
        // shows it.
        if (self) self->message_ = self->loadRefusal(refused.outcome().status);
    } catch (const JingleFileError&) {
        if (self) {
            self->message_ = jingleUnreadableText(self);
            self->report("a jingle file", std::current_exception());
        }
    } catch (...) {
        // Other errors are held back until busy_ is cleared. Thrown on directly, they would leave
        // the screen blocked for good.
        passOn = std::current_exception();
    }
    if (self) {
        self->busy_ = false;
        self->refresh();
    }
    if (passOn) std::rethrow_exception(passOn);
}

// Gives the line to show after a trigger, or nothing when the jingle played or only needs a
// confirmation. As play stores the result even when it is empty, a successful trigger also removes
// an older message.
std::optional<QString> jingleTriggerText(const QWidget* context, JingleTriggerOutcome outcome) {
    switch (outcome) {
        case JingleTriggerOutcome::played:
        case JingleTriggerOutcome::needsConfirmation: return std::nullopt;
        case JingleTriggerOutcome::refusedRecording:
            return pickFor(context, "A jingle is being recorded on the microphone",
                           "Se está grabando una cortina con el micrófono", "Uma vinheta está sendo gravada no microfone");
        case JingleTriggerOutcome::blockedByMeasurement:
            return pickFor(context, "Measurement is open: Kivo DJ cannot play",
                           "La medición está abierta: Kivo DJ no reproduce", "A medição está aberta: a Kivo DJ não toca");
        case JingleTriggerOutcome::blockedAfterDrop:
            return pickFor(context, "The output disconnected: check it before playing",
                           "Se perdió la salida: compruébela antes de reproducir",
                           "A saída caiu: confira a saída antes de tocar");
        case JingleTriggerOutcome::sessionFailed:
            return pickFor(context, "The audio output could not be prepared", "No se pudo preparar la salida de audio",
                           "Não foi possível preparar a saída do som");
        case JingleTriggerOutcome::cancelledByPanic:
            return pickFor(context, "Trigger cancelled by PANIC", "Disparo cancelado por PÁNICO",
                           "Disparo cancelado pelo PÂNICO");
        // Shares the general text about an unreadable file after the switch.
        case JingleTriggerOutcome::loadRefused: break;
    }
    return jingleUnreadableText(context);
}

QString jingleUnreadableText(const QWidget* context) {
    return pickFor(context, "The file could not be read.", "No se pudo leer el archivo.", "Não foi possível ler o arquivo.");
}

QString JinglesScreen::loadRefusal(JingleLoadStatus status) const {
    switch (status) {
        case JingleLoadStatus::refusedFormat:
            return text("This file format is not accepted. Use MP3, WAV, AIFF, FLAC or M4A.",
                        "Este formato de archivo no se acepta. Usa MP3, WAV, AIFF, FLAC o M4A.",
                        "Este formato de arquivo não é aceito. Use MP3, WAV, AIFF, FLAC ou M4A.");
        case JingleLoadStatus::refusedMemory:
            return text("There is not enough memory to load this jingle.", "Falta memoria para cargar este jingle.",
                        "Falta memória para carregar esta vinheta.");
        case JingleLoadStatus::refusedTooLong:
            return text("Too long for a jingle. A long track goes to Music.",
                        "Demasiado largo para un jingle. Una pista larga va a Música.",
                        "Longa demais para uma vinheta. Música longa vai para as Músicas.");
        // Statuses without a text of their own are reported as an unreadable file.
        default: return jingleUnreadableText(this);
    }
}

// Shows a question on the right and waits for answerQuestion or the destructor to complete it.
// Only one can be open: a second call returns false at once, which its caller treats as a no.
// busy_ is not set while waiting, since the callers enter run only after a yes.
QCoro::Task<bool> JinglesScreen::confirm(QString title, QString body, QString action) {
    if (question_) co_return false;
    Question question{std::move(title), std::move(body), std::move(action), {}};
    // This copy shares its result with the one stored in question_, which is cleared before the
    // answer arrives. After the wait only the local result is used, because the screen may no
    // longer exist.
    SharedCompletion<bool> answer = question.answer;
    question_ = std::move(question);
    refresh();
    const bool yes = co_await answer.future();
    co_return yes;
}

void JinglesScreen::answerQuestion(bool yes) {
    if (!question_) return;
    // The question is closed and the page redrawn before the answer is given, so the code that
    // continues after it finds no open question and may ask its own.
    SharedCompletion<bool> answer = question_->answer;
    question_.reset();
    refresh();
    answer.complete(yes);
}

QCoro::Task<void> JinglesScreen::import() {
    QPointer<JinglesScreen> self(this);
    const QString title = text("Load from file", "Cargar de archivo", "Carregar de arquivo");
    // Calls are made before their co_await: temporaries inside a co_await expression are not safe here.
    auto asking = confirm(title,
                          text("The jingle has to be yours or Tolvar's, never a piece of someone else's music.",
                               "El jingle tiene que ser tuyo o de Tolvar, nunca un trozo de música de otra persona.",
                               "A vinheta tem de ser sua ou da Tolvar, nunca um trecho de música de outra pessoa."),
                          title);
    const bool yes = co_await std::move(asking);
    // The screen may have been destroyed or hidden while the question was open; in both cases no
    // file picker should appear. The order matters: self is tested before it is used.
    if (!yes || !self || !self->isVisible()) co_return;
    auto library = self->inputs_.library;
    // The lambda captures the QPointer and the library but not the bare this, since picking a file
    // can take long enough for the screen to close in the meantime.
    auto importing = self->run([self, library]() -> QCoro::Task<void> {
        auto picking = library->importFile();
        const JingleImportOutcome outcome = co_await std::move(picking);
        if (!self) co_return;
        // Only a refusal sets a message. Other outcomes leave the present one, and a changed list
        // arrives through the library's signal.
        if (const auto* refused = std::get_if<JingleImportRefused>(&outcome))
            self->message_ = self->loadRefusal(refused->status);
    });
    co_await std::move(importing);
}

// Triggers a jingle and turns the outcome into screen state. If the speakers need a confirmation
// first, the id is kept in confirmationId_, the refresh at the end of run shows the confirmation
// page, and agreeing there calls play with the same id again.
QCoro::Task<void> JinglesScreen::play(QString id) {
    QPointer<JinglesScreen> self(this);
    auto library = inputs_.library;
    auto playing = run([self, library, id]() -> QCoro::Task<void> {
        auto triggering = library->triggerJingle(id);
        const JingleTriggerOutcome outcome = co_await std::move(triggering);
        if (!self) co_return;
        if (outcome == JingleTriggerOutcome::needsConfirmation) self->confirmationId_ = id;
        self->message_ = jingleTriggerText(self, outcome);
    });
    co_await std::move(playing);
}

QCoro::Task<void> JinglesScreen::assign(JingleRecord jingle) {
    if (!selected_) co_return;
    QPointer<JinglesScreen> self(this);
    auto library = inputs_.library;
    // Pads can still be tapped while the sound loads, so the target button is fixed here and a
    // later change of selection does not redirect the assignment.
    const JingleButton button = *selected_;
    auto assigning = run([self, library, button, id = jingle.id()]() -> QCoro::Task<void> {
        auto loading = library->assign(button, id);
        const JingleLoadOutcome outcome = co_await std::move(loading);
        if (!self) co_return;
        // Success ends the selection. After a refusal the button stays selected, so another sound
        // can be tried straight away.
        if (outcome.status == JingleLoadStatus::loaded)
            self->selected_.reset();
        else
            self->message_ = self->loadRefusal(outcome.status);
    });
    co_await std::move(assigning);
}

// The record comes by value because the rows, and the callback that held it, may be rebuilt while
// the question is open. Nothing is removed unless the answer is yes and the screen is still there
// and visible.
QCoro::Task<void> JinglesScreen::remove(JingleRecord jingle) {
    QPointer<JinglesScreen> self(this);
    const QString name = jingleName(this, jingle.name());
    auto asking = confirm(text("Delete the jingle ", "¿Borrar el jingle ", "Apagar a vinheta ") + name + QLatin1Char('?'),
                          text("If it is on a button, the button goes back to the app sound.",
                               "Si está en un botón, el botón vuelve al sonido de la app.",
                               "Se ela está num botão, o botão volta ao som do app."),
                          text("Delete", "Borrar", "Apagar"));
    const bool yes = co_await std::move(asking);
    if (!yes || !self || !self->isVisible()) co_return;
    auto library = self->inputs_.library;
    // The screen is not captured because nothing is written to it after the removal; run does the
    // refresh and turns known errors into a message.
    auto removing = self->run([library, id = jingle.id()]() -> QCoro::Task<void> {
        auto deleting = library->remove(id);
        co_await std::move(deleting);
    });
    co_await std::move(removing);
}

// Tapping the selected pad again clears the selection; another pad takes it over directly.
void JinglesScreen::tapPad(JingleButton button) {
    if (selected_ == button)
        selected_.reset();
    else
        selected_ = button;
    refresh();
}

void JinglesScreen::setFilter(int filter) {
    filter_ = filter;
    refresh();
}

// Works in two steps: with a button selected, the first press only leaves the selection, and the
// next one closes the panel.
void JinglesScreen::close() {
    if (selected_) {
        selected_.reset();
        refresh();
        return;
    }
    KivoPanelHost::of(this).close();
}

void JinglesScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool compact = width() < kCompactBelow;
    // The widgets are rearranged only when the width crosses the limit, not at each step of a
    // resize. Otherwise just the elided hint depends on the width, and refreshList keeps the rows
    // because their key is unchanged.
    if (compact != compact_) {
        compact_ = compact;
        arrange();
        refresh();
    } else if (selected_) {
        refreshList();
    }
}

void JinglesScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later show events, for example after the panel was hidden for a while, must not open the
    // import question again.
    if (opened_) return;
    opened_ = true;
    if (inputs_.opening == JinglesOpening::loadFile)
        QTimer::singleShot(0, this, [this] {
            if (isVisible()) start(import());
        });
}

void JinglesScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    // The inset of half a pixel puts the one-pixel edge line on whole pixels and keeps it inside
    // the widget.
    panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(panel, kPanel);
    painter.strokePath(panel, QPen(kEdge, 1));
}

}  // namespace quorvalen

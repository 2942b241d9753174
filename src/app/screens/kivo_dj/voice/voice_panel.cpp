/*
 * Shows the typed-phrase panel as a view over a VoicePanelPort. The lasting widgets are created
 * once in the constructor, and arrange moves them between three arrangements chosen by shapeFor
 * from the window size and the keyboard height. Taps and typing go to the composer, mostly as
 * detached tasks; the composer answers with its changed signal, on which refresh reads the whole
 * state again. relayout runs on show, resize and keyboard changes, and rebuilds the page only when
 * the arrangement or the box width differs. The first show opens the composer and the destructor
 * cancels it.
 */
#include "screens/kivo_dj/voice/voice_panel.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "core/async/detach.h"
#include "core/channels/method_channel_errors.h"
#include "l10n/app_localizations.h"
#include "screens/kivo_dj/layout/kivo_panel_host.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/voice/device_voice_channel.h"
#include "screens/kivo_dj/voice/voice_composer.h"
#include "screens/kivo_dj/voice/voice_panel_texts.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "widgets/layout_clearing.h"
#include "widgets/line_icon.h"
#include "widgets/plain_text_label.h"
#include "widgets/progress_ring.h"
#include "utils/text_graphemes.h"

namespace quorvalen {

namespace {

// The shorter side of the window decides between wide and narrow, so turning a device does not
// change the class it falls in.
constexpr int kWideSide = 600;
// Height a wide window must have left above the keyboard to get the compact arrangement instead of
// the phone one.
constexpr int kRoomForCompact = 480;
constexpr int kMenuWidth = 260;
// Offsets from the box's top left corner, not from the panel's.
constexpr int kMenuLeft = 14;
constexpr int kMenuTop = 74;
constexpr int kMenuEntry = 48;
constexpr int kCardHeight = 56;
const QColor kBox = QColor::fromRgba(0xF0121216);
const QColor kSurface = QColor::fromRgba(0xFF1E1E24);
const QColor kVoiceBorder = QColor::fromRgba(0xFF34343C);
const QColor kAccent = QColor::fromRgba(0xFF8A55F7);
const QColor kWarning = QColor::fromRgba(0xFFFFB347);
const QColor kMuted = QColor::fromRgba(0xFF8C8C96);
const QColor kInk = QColor::fromRgba(0xFFFFFFFF);

// The dark rounded box the panel sits on.
class VoiceBox final : public QWidget {
public:
    VoiceBox(QColor fill, QWidget* parent) : QWidget(parent), fill_(fill) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset puts the centre of the one-pixel border on pixel centres, which
        // keeps the line sharp and inside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        painter.fillPath(path, fill_);
        painter.strokePath(path, QPen(kVoiceBorder, 1));
    }

private:
    QColor fill_;
};

// One line of plain text cut with an ellipsis to the room it has.
class ElidedLabel final : public QLabel {
public:
    ElidedLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(10);
        // The layout ignores the text's own width, so the label can become narrower than its text.
        // Otherwise a long voice name would push the card wider and never be cut.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(full_);
    }
    const QString& fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Cuts from full_ and not from the text shown, so the lost characters come back when the
        // label grows.
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(width(), 0)));
    }

private:
    QString full_;
};

QLabel* styledLabel(const QString& text, const TextStyle& style, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and a text that looks like markup would be rendered
    // as such.
    label->setTextFormat(Qt::PlainText);
    applyTextStyle(label, style);
    return label;
}

void setInk(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Gives the panel's buttons one look around any content widget. The key names the button, and
// onTap runs on a tap, so whatever it captures must live as long as the button.
KivoPressable* deskButton(const QString& key, QWidget* child, std::function<void()> onTap, qreal radius = 12) {
    KivoPressable::Options options;
    options.key = key;
    options.fill = kSurface;
    options.border = kVoiceBorder;
    options.radius = radius;
    options.onTap = std::move(onTap);
    // Labels inside a button would take the button's text role; they keep their own ink.
    if (auto* label = qobject_cast<QLabel*>(child)) label->setForegroundRole(QPalette::WindowText);
    // findChildren lists descendants and not the widget itself, which is why a child that is a
    // label is handled separately above.
    for (QLabel* label : child->findChildren<QLabel*>()) label->setForegroundRole(QPalette::WindowText);
    return new KivoPressable(options, child);
}

void setButtonLabel(KivoPressable* button, const QString& label) {
    button->setAccessibleName(label);
    button->setText(label);
}

void markSelected(KivoPressable* button, bool selected) {
    button->setToggled(selected);
    // The selected fill is the accent colour at about a quarter opacity (0x40 of 0xFF), under a
    // full accent border.
    button->setColours(selected ? QColor(0x8A, 0x55, 0xF7, 0x40) : kSurface, selected ? kAccent : kVoiceBorder);
}

}  // namespace

// Creates the lasting widgets as children of box_ without placing most of them; the relayout at
// the end builds the first page and moves them in. The composer is held by reference and used as
// late as the destructor, so it must outlive the panel.
VoicePanel::VoicePanel(VoicePanelPort& composer, std::shared_ptr<platform::MethodChannels> channels,
                       Scheduler& scheduler, MetricsSource metrics, QWidget* parent)
    : QWidget(parent), composer_(composer), channels_(std::move(channels)), scheduler_(scheduler),
      metrics_(std::move(metrics)) {
    setObjectName(QStringLiteral("voicePanel"));
    box_ = new VoiceBox(kBox, this);
    auto* boxLayout = new QVBoxLayout(box_);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(box_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Neither the viewport nor the scroll area paints a background, so the rounded box behind them
    // stays visible.
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setAutoFillBackground(false);
    boxLayout->addWidget(scroll_);

    header_ = new QWidget(box_);
    auto* headRow = new QHBoxLayout(header_);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(8);
    auto* voiceIcon = new LineIcon(LineIconKind::megaphone, 22, header_);
    voiceIcon->setColor(kAccent);
    headRow->addWidget(voiceIcon);
    title_ = styledLabel(pickText("Phrase", "Frase", "Frase"), KivoTextStyles::heavy18(), header_);
    headRow->addWidget(title_);

    auto* chipContent = new QWidget;
    auto* chipRow = new QHBoxLayout(chipContent);
    chipRow->setContentsMargins(4, 0, 0, 0);
    chipRow->setSpacing(4);
    chipText_ = styledLabel(QString(), KivoTextStyles::bold13(), chipContent);
    chipRow->addWidget(chipText_);
    auto* arrow = new LineIcon(LineIconKind::arrowDropDown, 20, chipContent);
    arrow->setColor(kInk);
    chipRow->addWidget(arrow);
    // The tap only flips the flag; refreshMenu builds or hides the menu from it, as it does for
    // the other paths that change menuOpen_.
    chip_ = deskButton(QStringLiteral("voicePanelChip"), chipContent, [this] {
        menuOpen_ = !menuOpen_;
        refreshMenu();
    }, 20);
    chip_->setParent(box_);
    chip_->setMinimumHeight(44);

    auto* closeIcon = new LineIcon(LineIconKind::close, 22);
    closeIcon->setColor(kInk);
    // The host is looked up at the tap, so the panel can be constructed before it is placed in
    // one.
    close_ = deskButton(QStringLiteral("voicePanelClose"), closeIcon, [this] { KivoPanelHost::of(this).close(); });
    close_->setParent(box_);
    setButtonLabel(close_, pickText("Close", "Cerrar", "Fechar"));
    close_->setFixedSize(48, 48);

    field_ = new QPlainTextEdit(box_);
    field_->setObjectName(QStringLiteral("voicePanelField"));
    const QString fieldLabel = pickText("What the voice will say", "Lo que dirá la voz", "O que a voz vai falar");
    field_->setAccessibleName(fieldLabel);
    field_->setPlaceholderText(fieldLabel);
    // The stored phrase is put in before textChanged is connected, so restoring it does not run
    // limitText or send the text back to the composer.
    field_->setPlainText(composer_.draft().text);
    field_->setTabChangesFocus(true);
    field_->setMinimumHeight(44);
    field_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #1A1A20; color: #FFFFFF; border: 1px solid #34343C;"
                                         " border-radius: 10px; padding: 6px; font-size: 15px; }"));
    // limitText falls back to this text when an edit goes over the limit, so it has to hold the
    // field's content from the start.
    acceptedText_ = field_->toPlainText();
    connect(field_, &QPlainTextEdit::textChanged, this, &VoicePanel::limitText);
    counter_ = styledLabel(QString(), KivoTextStyles::semibold11(), box_);
    counter_->setObjectName(QStringLiteral("voicePanelCounter"));
    counter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* playContent = new QWidget;
    auto* playRow = new QHBoxLayout(playContent);
    playRow->setContentsMargins(0, 0, 0, 0);
    playRow->setSpacing(8);
    playIcon_ = new LineIcon(LineIconKind::play, 22, playContent);
    playRing_ = new ProgressRing(scheduler_, 22, playContent);
    playRing_->setColor(kInk);
    playText_ = styledLabel(QString(), KivoTextStyles::heavy14(), playContent);
    playRow->addWidget(playIcon_);
    playRow->addWidget(playRing_);
    playRow->addWidget(playText_);
    play_ = deskButton(QStringLiteral("voicePanelPlay"), playContent, [this] {
        // The handler cannot wait for the task. Progress and failure come back through the
        // composer's status and failure on its changed signal.
        detach(composer_.playOnSound(), "kivo_voice_panel");
    });
    play_->setParent(box_);
    play_->setMinimumHeight(52);

    auto* keepContent = new QWidget;
    auto* keepRow = new QHBoxLayout(keepContent);
    keepRow->setContentsMargins(0, 0, 0, 0);
    keepRow->setSpacing(8);
    keepIcon_ = new LineIcon(LineIconKind::save, 20, keepContent);
    keepText_ = styledLabel(QString(), KivoTextStyles::bold13(), keepContent);
    keepRow->addWidget(keepIcon_);
    keepRow->addWidget(keepText_);
    keep_ = deskButton(QStringLiteral("voicePanelKeep"), keepContent, [this] {
        detach(composer_.saveAsJingle(), "kivo_voice_panel");
    });
    keep_->setParent(box_);
    keep_->setMinimumHeight(52);

    failureLine_ = new QWidget(box_);
    failureLine_->setObjectName(QStringLiteral("voicePanelFailure"));
    auto* failureRow = new QHBoxLayout(failureLine_);
    failureRow->setContentsMargins(0, 0, 0, 0);
    failureRow->setSpacing(6);
    failureIcon_ = new LineIcon(LineIconKind::warning, 18, failureLine_);
    failureIcon_->setColor(kWarning);
    failureText_ = styledLabel(QString(), KivoTextStyles::semibold12(kWarning), failureLine_);
    failureText_->setWordWrap(true);
    failureRow->addWidget(failureIcon_, 0, Qt::AlignTop);
    failureRow->addWidget(failureText_, 1);

    voiceColumn_ = new QWidget(box_);
    voiceColumn_->setObjectName(QStringLiteral("voicePanelVoices"));
    // Only an empty layout for now; refreshVoiceColumn fetches it with a cast and fills it, so it
    // must exist and be a QVBoxLayout.
    new QVBoxLayout(voiceColumn_);

    // A child of the panel and not of the box, so the menu can reach below the box's lower edge
    // and does not scroll with the page.
    menu_ = new VoiceBox(QColor::fromRgba(0xFF18181D), this);
    menu_->setObjectName(QStringLiteral("voicePanelMenu"));
    new QVBoxLayout(menu_);
    menu_->hide();

    connect(&composer_, &VoicePanelPort::changed, this, &VoicePanel::refresh);
    // A given metrics source replaces the platform's keyboard altogether: metrics() does not read
    // the input method then, so its signal is not followed either.
    if (!metrics_)
        if (QInputMethod* input = QGuiApplication::inputMethod())
            connect(input, &QInputMethod::keyboardRectangleChanged, this, &VoicePanel::relayout);
    relayout();
}

VoicePanel::~VoicePanel() {
    *alive_ = false;
    // The task belongs to the composer and uses nothing of the panel, so it may end after the
    // panel is gone.
    detach(composer_.cancel(), "kivo_voice_panel");
}

QString VoicePanel::pickText(const char* en, const char* es, const char* pt) const { return pickFor(this, en, es, pt); }

// Measures the room for shapeFor, from the given source when there is one, otherwise from the
// window and the visible keyboard.
VoicePanelMetrics VoicePanel::metrics() const {
    if (metrics_) return metrics_(this);
    VoicePanelMetrics m;
    // The window's size stands for the screen, so a small window on a large display gets the
    // arrangement that fits the window.
    m.screen = window()->size();
    // A hidden keyboard may still report a rectangle, so its height counts only while it is
    // visible. It is rounded up so that a fraction of a pixel is not lost: 251.2 becomes 252.
    if (const QInputMethod* input = QGuiApplication::inputMethod(); input && input->isVisible())
        m.bottomInset = int(std::ceil(input->keyboardRectangle().height()));
    return m;
}

// Picks arrangement and box size from its arguments alone, changing nothing. A 1280x800 window is
// wide; with a keyboard of 300 it keeps 500, which is at least 480, so it gets compact at height
// 280. With a keyboard of 350 only 450 remain, so it gets phoneKeyboard at height 180. An 800x360
// window is narrow and gets phoneKeyboard at height 280 for any keyboard, or full at 319 without
// one.
VoicePanel::Shape VoicePanel::shapeFor(const VoicePanelMetrics& m, QSize available) const {
    Shape shape;
    shape.wide = std::min(m.screen.width(), m.screen.height()) >= kWideSide;
    const bool keyboardUp = m.bottomInset > 0;
    const bool phoneKeyboard = keyboardUp && !(shape.wide && m.screen.height() - m.bottomInset >= kRoomForCompact);
    shape.content = phoneKeyboard ? Content::phoneKeyboard : keyboardUp ? Content::compact : Content::full;
    const int width = std::min(available.width(), shape.wide ? 1256 : 750);
    int height = 0;
    if (shape.wide) height = keyboardUp ? (phoneKeyboard ? 180 : 280) : 400;
    else height = keyboardUp ? 280 : 319;
    // The box never exceeds the room available nor goes below zero; when it is lower than its
    // page, the scroll area makes up the difference.
    shape.box = QSize(std::max(width, 0), std::max(std::min(height, available.height()), 0));
    return shape;
}

// A huge available size leaves only shapeFor's own limits in force, so the hint does not depend on
// the panel's present size. A narrow window without keyboard gives 750x319.
QSize VoicePanel::sizeHint() const { return shapeFor(metrics(), QSize(100000, 100000)).box; }

QSize VoicePanel::boxSize() const { return box_->size(); }

void VoicePanel::relayout() {
    const VoicePanelMetrics m = metrics();
    const Shape shape = shapeFor(m, size());
    // Compared before wide_ and the box geometry are overwritten below, since both still hold the
    // previous arrangement here. Resizes that change only the height of the box skip the rebuild.
    const bool rearrange = !arranged_ || shape.content != content_ || shape.wide != wide_ ||
                           shape.box.width() != box_->width();
    wide_ = shape.wide;
    // Centred across and held to the top: a panel 1000 wide with a box of 750 puts it at x 125.
    // This has to come before arrange, which reads the box width to size the voice column.
    box_->setGeometry((width() - shape.box.width()) / 2, 0, shape.box.width(), shape.box.height());
    if (rearrange) arrange(shape.content);
    // Runs after arrange, so the scrolling it schedules concerns the page now in place.
    followInset(m.bottomInset);
    // An open menu is positioned from the box, so it has to be placed again after the box has
    // moved.
    refreshMenu();
}

// Moves the shared field, counter, failure line and buttons into a new column, so it can be used
// once for each page. Without withKeep the Keep button stays where arrange left it, hidden under
// the box.
QWidget* VoicePanel::textAndActions(bool withKeep) {
    auto* part = new QWidget;
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(field_, 1);
    column->addWidget(counter_);
    column->addWidget(failureLine_);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    // Play and Keep share the width three to two; alone, Play takes it whole.
    actions->addWidget(play_, 3);
    if (withKeep) actions->addWidget(keep_, 2);
    column->addLayout(actions);
    return part;
}

// Rebuilds the page for one arrangement out of the lasting widgets. They are taken out of the old
// page, placed in a new one and shown again as the arrangement needs, and refresh then fills in
// their state. wide_ and the box geometry must already be up to date.
void VoicePanel::arrange(Content content) {
    content_ = content;
    arranged_ = true;
    // A new lasting widget that gets placed in a page must be listed here, or it is deleted
    // together with the old page.
    const QList<QWidget*> kept{header_, chip_, close_, field_, counter_, play_, keep_, failureLine_, voiceColumn_};
    // takeWidget hands the old page over without deleting it. The lasting widgets then return to
    // box_ before the page goes, because a QWidget deletes its children with it.
    QWidget* old = scroll_->takeWidget();
    for (QWidget* w : kept) {
        w->hide();
        w->setParent(box_);
    }
    // There is no old page on the first run, from the constructor.
    if (old) old->deleteLater();

    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 12, 16, 14);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(header_);
    head->addStretch(1);
    bool withKeep = false;
    bool withChip = false;
    bool withColumn = false;
    switch (content) {
    // With least height to spend, field, counter, Play and close share one row of 80 and the voice
    // is picked from the chip's menu. Keep and the voice column are left out.
    case Content::phoneKeyboard: {
        head->addWidget(chip_);
        column->addLayout(head);
        auto* row = new QWidget;
        row->setFixedHeight(80);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* fieldColumn = new QVBoxLayout;
        fieldColumn->setSpacing(2);
        fieldColumn->addWidget(field_, 1);
        fieldColumn->addWidget(counter_);
        line->addLayout(fieldColumn, 1);
        // This fixes both the minimum and the maximum width on a button that outlives the page, so
        // the other two arrangements have to lift both again.
        play_->setFixedWidth(192);
        line->addWidget(play_);
        line->addWidget(close_, 0, Qt::AlignTop);
        column->addWidget(row);
        column->addWidget(failureLine_);
        column->addStretch(1);
        withChip = true;
        break;
    }
    // The chip stands beside the text in place of the voice column, and Keep follows the wide
    // flag.
    case Content::compact: {
        head->addWidget(close_);
        column->addLayout(head);
        auto* body = new QHBoxLayout;
        body->setSpacing(12);
        body->addWidget(chip_, 0, Qt::AlignTop);
        play_->setMinimumWidth(0);
        play_->setMaximumWidth(QWIDGETSIZE_MAX);
        body->addWidget(textAndActions(wide_), 1);
        column->addLayout(body, 1);
        withChip = true;
        withKeep = wide_;
        break;
    }
    // There is room for the voices as cards here, so the chip is not placed.
    case Content::full: {
        head->addWidget(close_);
        column->addLayout(head);
        auto* body = new QHBoxLayout;
        body->setSpacing(16);
        play_->setMinimumWidth(0);
        play_->setMaximumWidth(QWIDGETSIZE_MAX);
        body->addWidget(textAndActions(true), 1);
        // Never more than half the box, so a narrow window still shows the text and the close button.
        voiceColumn_->setFixedWidth(std::min(wide_ ? 420 : 300, box_->width() / 2));
        body->addWidget(voiceColumn_);
        column->addLayout(body, 1);
        withKeep = true;
        withColumn = true;
        break;
    }
    }
    scroll_->setWidget(page);
    // setWidget turns the page's background filling on, so it must be turned off after that call
    // for the box to show through.
    page->setAutoFillBackground(false);
    // Changing the parent hides a widget, so those placed must be shown explicitly. The failure
    // line is missing here because refreshFailure decides whether it is visible.
    for (QWidget* w : std::initializer_list<QWidget*>{header_, close_, field_, counter_, play_}) w->show();
    chip_->setVisible(withChip);
    if (!withChip) menuOpen_ = false;  // the menu belongs to the chip
    keep_->setVisible(withKeep);
    voiceColumn_->setVisible(withColumn);
    // A key is never empty, so clearing the stored one makes the refresh below rebuild the column
    // even when the voices are unchanged.
    voiceColumnKey_.clear();
    refresh();
}

void VoicePanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The panel may have been constructed before it was put in its window, so the size is measured
    // again now.
    relayout();
    // Show events repeat each time the panel reappears, while the composer is opened once for each
    // panel.
    if (opened_) return;
    opened_ = true;
    detach(composer_.open(), "kivo_voice_panel");
}

void VoicePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void VoicePanel::mousePressEvent(QMouseEvent* event) {
    // A press that no child took ends the typing, which lets an on-screen keyboard close.
    field_->clearFocus();
    QWidget::mousePressEvent(event);
}

// Brings the field and Play into view after the keyboard appears or changes height. An unchanged
// inset does nothing, so ordinary resizes do not move the user's scroll position.
void VoicePanel::followInset(int inset) {
    if (inset == lastInset_) return;
    lastInset_ = inset;
    if (inset == 0) return;
    std::weak_ptr<bool> alive = alive_;
    QPointer<VoicePanel> self = this;
    // Waits two turns of the event loop so that the posted layout work of a new page is done and
    // the widgets have their final positions. The panel is the timer's context, so the outer step
    // does not run once it is destroyed.
    QTimer::singleShot(0, this, [alive, self] {
        QTimer::singleShot(0, self, [alive, self] {
            if (alive.expired() || !self) return;
            self->scroll_->ensureWidgetVisible(self->field_, 0, 0);
            // Play comes second on purpose: if both do not fit, the last call decides what stays
            // in view.
            self->scroll_->ensureWidgetVisible(self->play_, 0, 0);
        });
    });
}

// Holds the field to the composer's limit and hands over each edit. Length is counted in
// graphemes, so an emoji made of several code units counts as one character.
void VoicePanel::limitText() {
    const QString text = field_->toPlainText();
    const int limit = composer_.textLimit();
    const QStringList characters = graphemesOf(text);
    if (characters.size() > limit) {
        // setPlainText would emit textChanged and enter this method again while it is still
        // correcting the text.
        const QSignalBlocker blocker(field_);
        // Read before the text is replaced, because setPlainText moves the cursor to the start.
        const int cursor = field_->textCursor().position();
        // If the accepted text was already full, the edit is refused whole; cutting the end
        // instead would let a letter typed in the middle push out the last one. If there was room,
        // as when 30 characters are pasted after 190 with a limit of 200, the first 200 are kept.
        const QString held = graphemesOf(acceptedText_).size() >= limit ? acceptedText_
                                                                         : characters.mid(0, limit).join(QString());
        field_->setPlainText(held);
        QTextCursor place = field_->textCursor();
        // Moves the cursor back by the number of code units dropped and keeps it inside the text.
        // A letter typed after position 50 of a full text leaves the cursor at 51, and dropping
        // one unit returns it to 50.
        place.setPosition(std::min<int>(std::max(cursor - int(text.size() - held.size()), 0), int(held.size())));
        field_->setTextCursor(place);
    }
    acceptedText_ = field_->toPlainText();
    composer_.setText(acceptedText_);
}

// Brings the widgets in line with the composer's state and can be called at any time. It reads the
// text field but does not write it, so a change arriving while the user types leaves the text and
// the cursor alone.
void VoicePanel::refresh() {
    const VoiceDraft& draft = composer_.draft();
    const VoiceComposerStatus status = composer_.status();
    const QList<VoiceOption>& voices = composer_.voices();

    const QString shownName = draft.voice ? voiceDisplayName(this, *draft.voice, voices)
                                          : pickText("reading the voices", "leyendo las voces", "lendo as vozes");
    chipText_->setText(shownName);
    setButtonLabel(chip_, pickText("Pick the voice", "Elige la voz", "Escolha a voz") + QStringLiteral(": ") + shownName);
    chip_->setPressableEnabled(!voices.isEmpty());
    // The menu has nothing to list without voices, so it closes along with the disabled chip.
    if (voices.isEmpty()) menuOpen_ = false;

    const int count = int(graphemesOf(field_->toPlainText()).size());
    counter_->setText(QStringLiteral("%1/%2").arg(count).arg(composer_.textLimit()));
    // The colour warns on reaching the limit and not past it, since limitText stops typing there.
    setInk(counter_, count >= composer_.textLimit() ? kWarning : kMuted);

    const bool generating = status == VoiceComposerStatus::generating;
    // Governs both Play and Keep: a phrase of blanks, no chosen voice, a device without voices or
    // a phrase in the making disables them.
    const bool ready = draft.hasText() && draft.voice && status != VoiceComposerStatus::noVoice && !generating;
    playIcon_->setVisible(!generating);
    playRing_->setVisible(generating);
    const QString playWords = generating ? pickText("MAKING THE VOICE", "GENERANDO LA VOZ", "GERANDO A VOZ")
                                         : pickText("PLAY THE PHRASE", "REPRODUCIR LA FRASE", "TOCAR A FRASE");
    playText_->setText(playWords);
    setButtonLabel(play_, playWords);
    play_->setPressableEnabled(ready);
    play_->setColours(ready ? kAccent : kSurface, ready ? kAccent : kVoiceBorder);
    // While a phrase is being made the button is disabled, yet its words keep the bright ink
    // because they tell the progress.
    setInk(playText_, ready || generating ? kInk : kMuted);
    playIcon_->setColor(ready ? kInk : kMuted);

    const bool kept = composer_.kept();
    keepIcon_->setKind(kept ? LineIconKind::check : LineIconKind::save);
    keepText_->setText(kept ? pickText("Kept as a jingle", "Guardado como viñeta", "Guardado como vinheta")
                            : pickText("Keep", "Guardar", "Guardar"));
    // The visible label is short, so the button itself gets the longer wording.
    setButtonLabel(keep_, kept ? keepText_->text()
                               : pickText("Keep as a jingle", "Guardar como viñeta", "Guardar como vinheta"));
    keep_->setPressableEnabled(ready);
    setInk(keepText_, ready ? kInk : kMuted);
    keepIcon_->setColor(ready ? kInk : kMuted);

    refreshFailure();
    refreshVoiceColumn();
    refreshMenu();
}

// Shows one failure line at most. A failure to open the device's settings belongs to the panel and
// comes before the composer's own failure, borrowing the engineRefused icon.
void VoicePanel::refreshFailure() {
    std::optional<VoiceFailureReason> reason;
    std::optional<QString> text;
    if (settingsFailed_) {
        reason = VoiceFailureReason::engineRefused;
        text = pickText("Could not open voice settings", "No se pudo abrir los ajustes de voz",
                        "Não foi possível abrir os ajustes de voz");
    } else if (const auto failure = composer_.failure()) {
        reason = failure;
        text = voiceFailureText(this, *failure);
    }
    if (!reason || !text) {
        // The line is hidden and not just emptied, so the layout gives its room to the field.
        failureLine_->setVisible(false);
        failureText_->clear();
        return;
    }
    failureIcon_->setKind(voiceFailureIcon(*reason));
    failureText_->setText(*text);
    failureLine_->setVisible(true);
}

// Sums up what the voice column draws, so that equal keys mean nothing to rebuild. Two voices with
// the first chosen in a wide window give "0|VoiceOption(a, One, device)1|VoiceOption(b, Two,
// device)0|1". Anything new the column shows from changing state has to enter the key, or the
// column goes stale.
QString VoicePanel::voiceColumnKey() const {
    QString key = QString::number(int(composer_.status() == VoiceComposerStatus::noVoice));
    for (const VoiceOption& option : composer_.voices())
        key += QLatin1Char('|') + option.toString() + QString::number(int(composer_.draft().voice == option));
    return key + QLatin1Char('|') + QString::number(int(wide_));
}

// Rebuilds the voice column from nothing when its key has changed. Composer changes are frequent,
// for instance during playback, and most of the time leave the cards as they are.
void VoicePanel::refreshVoiceColumn() {
    // Outside the full arrangement the column is hidden; arrange clears the key, so the next full
    // page builds it afresh.
    if (!voiceColumn_->isVisibleTo(box_) && content_ != Content::full) return;
    const QString key = voiceColumnKey();
    if (key == voiceColumnKey_) return;
    voiceColumnKey_ = key;
    auto* column = static_cast<QVBoxLayout*>(voiceColumn_->layout());
    deleteLayoutItems(column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QList<VoiceOption>& voices = composer_.voices();
    // The content goes on one widget, so the next rebuild has a single item to take out of the
    // column.
    auto* part = new QWidget;
    auto* inner = new QVBoxLayout(part);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(8);
    // The status is asked before the list, so noVoice with an empty list gives the settings hint
    // and not the reading line.
    if (composer_.status() == VoiceComposerStatus::noVoice) {
        part->setObjectName(QStringLiteral("voicePanelNoVoice"));
        auto* icon = new LineIcon(LineIconKind::download, 30, part);
        icon->setColor(kAccent);
        inner->addStretch(1);
        inner->addWidget(icon, 0, Qt::AlignHCenter);
        auto* title = styledLabel(pickText("No Portuguese voice on this device", "Ninguna voz en portugués en el dispositivo",
                                           "Nenhuma voz em português no aparelho"),
                                  KivoTextStyles::bold15(), part);
        title->setObjectName(QStringLiteral("voicePanelNoVoiceTitle"));
        title->setWordWrap(true);
        title->setAlignment(Qt::AlignCenter);
        inner->addWidget(title);
        auto* hint = styledLabel(pickText("Download one in the device's voice settings (Text-to-speech)",
                                          "Descarga una en los ajustes de voz del dispositivo (Texto a voz)",
                                          "Baixe uma nos ajustes de voz do aparelho (Texto para fala)"),
                                 KivoTextStyles::semibold12(kMuted), part);
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignCenter);
        inner->addWidget(hint);
        const QString open = pickText("Open Settings", "Abrir los Ajustes", "Abrir os Ajustes");
        auto* settings = deskButton(QStringLiteral("voicePanelSettings"), styledLabel(open, KivoTextStyles::bold13()),
                                    [this] { openSettings(); });
        settings->setMinimumSize(180, 44);
        setButtonLabel(settings, open);
        inner->addWidget(settings, 0, Qt::AlignHCenter);
        inner->addStretch(1);
    } else if (voices.isEmpty()) {
        auto* reading = styledLabel(pickText("reading the voices", "leyendo las voces", "lendo as vozes"),
                                    KivoTextStyles::semibold14(kMuted), part);
        reading->setObjectName(QStringLiteral("voicePanelReading"));
        reading->setAlignment(Qt::AlignCenter);
        inner->addWidget(reading, 1);
    } else {
        inner->addWidget(styledLabel(pickText("Pick the voice", "Elige la voz", "Escolha a voz"), KivoTextStyles::bold13(kMuted), part));
        auto* grid = new QGridLayout;
        grid->setSpacing(8);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        for (int i = 0; i < voices.size(); ++i) {
            // Copied, since the tap handler captures it and the composer may replace its list
            // before the tap comes.
            const VoiceOption option = voices.at(i);
            const QString name = voiceDisplayName(this, option, voices);
            auto* words = new ElidedLabel(name, nullptr);
            applyTextStyle(words, KivoTextStyles::bold13());
            words->setAlignment(Qt::AlignCenter);
            auto* card = deskButton(QStringLiteral("voicePanelVoice-%1").arg(i), words, [this, option] {
                detach(composer_.chooseVoice(option), "kivo_voice_panel");
            });
            // An empty alignment lets the label fill the card; it cuts its text to its own width,
            // so it needs the full width to show as much of the name as fits.
            card->layout()->setAlignment(words, Qt::Alignment());
            setButtonLabel(card, name);
            card->setFixedHeight(kCardHeight);
            markSelected(card, composer_.draft().voice == option);
            // Two cards to a row, filled from the left: index 5 lands in row 2, column 1, counted
            // from zero.
            grid->addWidget(card, i / 2, i % 2);
        }
        inner->addLayout(grid);
        inner->addStretch(1);
    }
    column->addWidget(part);
}

// Draws the chip's menu from menuOpen_. An open menu is rebuilt on each call, while a closed one
// is only hidden and keeps its entries until it opens again.
void VoicePanel::refreshMenu() {
    if (!menuOpen_) {
        menu_->hide();
        return;
    }
    auto* list = static_cast<QVBoxLayout*>(menu_->layout());
    deleteLayoutItems(list);
    list->setContentsMargins(6, 6, 6, 6);
    list->setSpacing(2);
    const QList<VoiceOption>& voices = composer_.voices();
    for (int i = 0; i < voices.size(); ++i) {
        const VoiceOption option = voices.at(i);
        const QString name = voiceDisplayName(this, option, voices);
        auto* words = new ElidedLabel(name, nullptr);
        applyTextStyle(words, KivoTextStyles::bold13());
        auto* entry = deskButton(QStringLiteral("voicePanelMenuEntry-%1").arg(i), words, [this, option] {
            // Closed before the choice is sent: a refresh coming from the choice then only hides
            // the menu, instead of clearing the entry whose tap is still running.
            menuOpen_ = false;
            refreshMenu();
            detach(composer_.chooseVoice(option), "kivo_voice_panel");
        }, 8);
        entry->layout()->setAlignment(words, Qt::Alignment());
        setButtonLabel(entry, name);
        entry->setFixedHeight(kMenuEntry);
        markSelected(entry, composer_.draft().voice == option);
        list->addWidget(entry);
    }
    // Given in the panel's coordinates, hence the box's position is added. Each entry takes 48
    // plus a gap of 2, and the margins add 12, so four voices make a height of 212.
    menu_->setGeometry(box_->x() + kMenuLeft, box_->y() + kMenuTop, kMenuWidth, int(voices.size()) * (kMenuEntry + 2) + 12);
    menu_->show();
    menu_->raise();
}

// Asks the device to open its voice settings and shows a failure line if that fails. The task may
// end after the panel was closed, so it works on a channel of its own and checks the panel before
// touching it.
void VoicePanel::openSettings() {
    // Everything is passed as a parameter and nothing captured: parameters taken by value are kept
    // in the coroutine's frame, while captures would go with the lambda when openSettings returns.
    auto run = [](DeviceVoiceChannel channel, std::weak_ptr<bool> alive, QPointer<VoicePanel> panel) -> QCoro::Task<void> {
        bool failed = false;
        try {
            co_await channel.openVoiceSettings();
        } catch (const PlatformCallError&) {
            failed = true;
        }
        if (alive.expired() || !panel) co_return;
        // A successful attempt sets this back to false, which removes the line of an earlier
        // failure.
        panel->settingsFailed_ = failed;
        panel->refresh();
    };
    detach(run(DeviceVoiceChannel(channels_, scheduler_, VoiceComposer::kCallTimeout), alive_, QPointer<VoicePanel>(this)),
           "kivo_voice_panel");
}

}  // namespace quorvalen

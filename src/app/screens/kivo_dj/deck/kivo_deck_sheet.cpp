/*
 * Builds one deck's tabbed panel and keeps it current: a header, a row of square tab buttons with
 * a close button, and a scrolling body. The constructor lays out the frame once; after that
 * active_ decides which name, button colour and body are shown. A tap goes through setActive,
 * which swaps the body and then refreshes tabs and header, while deck view changes arrive through
 * a listener and touch the header alone. Work that depends on laid-out geometry is queued on the
 * event loop or redone on resize.
 */
#include "screens/kivo_dj/deck/kivo_deck_sheet.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/deck/letter_tab.h"
#include "screens/kivo_dj/layout/kivo_panel_controller.h"
#include "screens/kivo_dj/layout/kivo_panel_host.h"
#include "screens/kivo_dj/modules/kivo_module_catalog.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_output_names.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "screens/landing/dialogs/lab_dialog_styles.h"
#include "utils/minutes_and_seconds.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

const QColor kLight = QColor::fromRgba(0xFFDEDEDE);
const QColor kTabFill = QColor::fromRgba(0xFF111114);
const QColor kTabEdge = QColor::fromRgba(0xFF2A2A2E);
const QColor kActive = QColor::fromRgba(0xFF00D4FF);

// Callers pass an empty label because refreshTabs names the buttons later, in the current
// language. Clearing the layout margins leaves the whole fixed 48-pixel square to the 24-pixel
// icon.
KivoPressable* squareButton(const QString& key, LineIconKind icon, const QString& label, std::function<void()> onTap) {
    KivoPressable::Options options;
    options.key = key;
    options.label = label;
    options.fill = kTabFill;
    options.border = kTabEdge;
    options.onTap = std::move(onTap);
    auto* button = new KivoPressable(options, new LineIcon(icon, 24));
    static_cast<LineIcon*>(button->child())->setColor(kLight);
    button->setFixedSize(48, 48);
    button->layout()->setContentsMargins(0, 0, 0, 0);
    return button;
}

}  // namespace

KivoDeckSheet::KivoDeckSheet(DeckId deck, const KivoModuleCatalog& catalog, KivoStageForm form, QSize size,
                             ListenableValue<KivoDeckView>& deckView, KivoModule initialTab, QWidget* parent)
    : QWidget(parent), deck_(deck), catalog_(catalog), form_(form), deckView_(deckView), active_(initialTab) {
    const QList<const KivoModuleSpec*> tabs = catalog_.submenuTabs();
    // This check has to stay ahead of addListener: a constructor that throws never runs its
    // destructor, so a listener added earlier would stay registered with a dangling this.
    if (std::none_of(tabs.begin(), tabs.end(), [&](const KivoModuleSpec* tab) { return tab->module == initialTab; }))
        throw KivoArgumentError(QStringLiteral("initialTab"), kivoModuleName(initialTab), QStringLiteral("needs a deck module"));
    // On the phone form the size argument is ignored and the sheet stays free to be resized by its
    // surroundings.
    if (form_ != KivoStageForm::phone) setFixedSize(size);

    auto* column = new QVBoxLayout(this);
    // Inside the border, clear of the rounded corners at the bottom.
    column->setContentsMargins(1, 1, 1, 8);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    buildHeader(header);
    column->addLayout(header);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(4);
    tabs_ = new QScrollArea;
    tabs_->setObjectName(QStringLiteral("kivoDeckSheetTabs"));
    tabs_->setFrameShape(QFrame::NoFrame);
    tabs_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabs_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabs_->viewport()->setAutoFillBackground(false);
    tabs_->setFixedHeight(kTabRow);
    auto* strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto* buttons = new QHBoxLayout(strip);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    for (const KivoModuleSpec* tab : tabs) {
        const KivoModule module = tab->module;
        KivoPressable* button = squareButton(QStringLiteral("kivoDeckSheet-") + kivoModuleName(module),
                                             tab->placement().icon, QString(), [this, module] { setActive(module); });
        buttons_.insert(module, button);
        buttons->addWidget(button);
    }
    // The strip is stretched to at least the viewport's width, so this spare space keeps the
    // buttons packed at the start instead of spread apart.
    buttons->addStretch(1);
    tabs_->setWidget(strip);
    // Repeated on purpose: QScrollArea::setWidget switches the widget's background fill back on.
    strip->setAutoFillBackground(false);
    // The strip grows with the viewport but does not shrink below its buttons, so surplus tabs
    // overflow. The hidden scroll bar still holds the offset, which revealActive sets.
    tabs_->setWidgetResizable(true);
    row->addWidget(tabs_, 1);
    // The host is looked up at the tap, not here, since the sheet may be built before it is placed
    // in one.
    close_ = squareButton(QStringLiteral("kivoDeckSheetClose"), LineIconKind::close, QString(),
                          [this] { KivoPanelHost::of(this).close(); });
    row->addWidget(close_);
    column->addLayout(row);

    bodyArea_ = new QScrollArea;
    bodyArea_->setFrameShape(QFrame::NoFrame);
    bodyArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bodyArea_->setWidgetResizable(true);
    makeTransparent(bodyArea_);  // also a thin dark scroll bar
    column->addWidget(bodyArea_, 1);

    // Added only after the header widgets exist, because refreshHeader writes to them.
    listener_ = deckView_.addListener([this] { refreshHeader(); });
    buildBody();
    refreshTabs();
    refreshHeader();
}

// The deck view outlives the sheet, so without this its next change would call into a destroyed
// object.
KivoDeckSheet::~KivoDeckSheet() { deckView_.removeListener(listener_); }

QString KivoDeckSheet::tabName(KivoModule module) const {
    // Gain has its own wording in the header; its tab button keeps the catalogue's title, which
    // refreshTabs reads directly.
    if (module == KivoModule::gain) return pickFor(this, "Track volume", "Volumen de la música", "Volume da música");
    return catalog_.spec(module).title(kivoTextsOf(this));
}

// Outside the phone form stateIcon_ and time_ stay null, so any use of them must come after a
// check of the form, as in refreshHeader.
void KivoDeckSheet::buildHeader(QHBoxLayout* row) {
    const QString letter = deckName(deck_).toUpper();
    name_ = new QLabel;
    name_->setObjectName(QStringLiteral("kivoDeckSheetHeaderName"));
    applyTextStyle(name_, KivoTextStyles::bold15(kLight));
    // With the Ignored policy and a minimum of 1 the label's text asks for no width, so a long
    // name is cut to the room left over instead of pushing the sheet wider.
    name_->setMinimumWidth(1);
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (form_ != KivoStageForm::phone) {
        row->setContentsMargins(8, 6, 8, 2);
        row->setSpacing(8);
        auto* tab = new LetterTab(deck_);
        tab->setObjectName(QStringLiteral("kivoDeckSheetHeaderLetter"));
        tab->setFixedHeight(28);
        row->addWidget(tab);
        name_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        row->addWidget(name_, 1);
        return;
    }
    // Inset as on the tablets, clear of the rounded corners.
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    auto* letterLabel = new QLabel(letter);
    letterLabel->setObjectName(QStringLiteral("kivoDeckSheetHeaderLetter"));
    applyTextStyle(letterLabel, KivoTextStyles::heavy20(KivoPalette::deck(deck_)));
    letterLabel->setFixedHeight(48);
    row->addWidget(letterLabel);
    stateIcon_ = new LineIcon(LineIconKind::pause, 24);
    stateIcon_->setColor(kLight);
    row->addWidget(stateIcon_);
    time_ = new QLabel;
    applyTextStyle(time_, KivoTextStyles::heavy20(kLight));
    time_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(time_);
    name_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(name_, 1);
}

void KivoDeckSheet::refreshHeader() {
    const QString name = tabName(active_);
    // Elided from the full name each time, so the text grows back when the label widens. The floor
    // of 1 covers a label that has no width yet; the accessible name stays uncut.
    name_->setText(name_->fontMetrics().elidedText(name, Qt::ElideRight, std::max(1, name_->width())));
    name_->setAccessibleName(name);
    if (form_ != KivoStageForm::phone) return;
    const KivoDeckView& view = deckView_.value();
    const QString letter = deckName(deck_).toUpper();
    // Every state other than playing shows as paused.
    const bool playing = view.state == DeckState::playing;
    stateIcon_->setKind(playing ? LineIconKind::play : LineIconKind::pause);
    stateIcon_->setAccessibleName((playing ? pickFor(this, "Play and pause %1: playing", "Reproducir y pausar %1: reproduciendo",
                                                     "Tocar e pausar %1: tocando")
                                           : pickFor(this, "Play and pause %1: paused", "Reproducir y pausar %1: en pausa",
                                                     "Tocar e pausar %1: pausado"))
                                      .arg(letter));
    time_->setVisible(view.remaining.has_value());
    if (view.remaining) {
        const QString shown = minutesAndSeconds(*view.remaining, 2);
        time_->setText(shown);
        // The two-argument arg() fills both places in one pass, so the inserted letter and time
        // are not searched for place markers themselves.
        time_->setAccessibleName(pickFor(this, "Deck %1 time remaining: %2", "Tiempo restante del deck %1: %2",
                                         "Tempo restante do deck %1: %2")
                                     .arg(letter, shown));
    }
}

void KivoDeckSheet::refreshTabs() {
    for (auto it = buttons_.begin(); it != buttons_.end(); ++it) {
        const bool on = it.key() == active_;
        it.value()->setColours(on ? kActive : kTabFill, kTabEdge);
        it.value()->setToggled(on);
        const QString title = catalog_.spec(it.key()).title(kivoTextsOf(this));
        it.value()->setAccessibleName(title);
        it.value()->setText(title);
    }
    close_->setAccessibleName(pickFor(this, "Close the menu of deck %1 and go back to the kivo",
                                      "Cerrar el submenú del deck %1 y volver a la kivo",
                                      "Fechar o submenu do deck %1 e voltar à kivo")
                                  .arg(deckName(deck_).toUpper()));
    // Button positions are settled only once the layout has run, hence the queued call. With this
    // as context, the call is dropped if the sheet is destroyed first.
    QTimer::singleShot(0, this, [this] { revealActive(); });
}

// Replaces the body with a fresh widget for active_, so state held only in the old tab's widgets
// is lost. bodyTexts_ records the language source used, which changeEvent later compares.
void KivoDeckSheet::buildBody() {
    // takeWidget hands ownership back, so the old body must be deleted here. Deferring it keeps
    // the body alive until the current event has finished.
    if (QWidget* old = bodyArea_->takeWidget()) old->deleteLater();
    bodyTexts_ = AppLocalizations::of(this);
    QWidget* body = catalog_.spec(active_).buildSheetTab(this, deck_);
    if (!body) body = new QWidget;
    // A viewport shorter than the floor scrolls instead of squeezing the tab: at 200 high, a body
    // held at 266 leaves 66 to scroll.
    if (form_ != KivoStageForm::phone) body->setMinimumHeight(kBodyFloor);
    bodyArea_->setWidget(body);
    // The scroll area turns the fill on; the sheet's box shows through.
    body->setAutoFillBackground(false);
}

void KivoDeckSheet::setActive(KivoModule module) {
    // Unlike the constructor, an unknown module is ignored here without an error. Choosing the
    // open tab again does nothing, so its body is not rebuilt.
    if (!buttons_.contains(module) || module == active_) return;
    // Must be set before the three calls below, which all read it.
    active_ = module;
    buildBody();
    refreshTabs();
    refreshHeader();
}

void KivoDeckSheet::revealActive() {
    KivoPressable* button = buttons_.value(active_);
    if (!isVisible() || !button) return;
    QScrollBar* bar = tabs_->horizontalScrollBar();
    const int centre = button->geometry().center().x();
    // Centres the button, and the bar clamps the result to its range. With 48-pixel buttons and
    // gaps of 4, the sixth starts at 260 and has its centre at 283; a 300-wide viewport gives 283
    // - 150 = 133. For the first button 23 - 150 is negative and becomes 0.
    bar->setValue(centre - tabs_->viewport()->width() / 2);
    button->setFocus(Qt::OtherFocusReason);
}

void KivoDeckSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(0xFF3D3D3D), 1));
    p.setBrush(QColor::fromRgba(0xFF0D0D0F));
    // The one-pixel pen is centred on the path, so the half-pixel inset keeps the whole border
    // inside the widget and on full pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

void KivoDeckSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Reveal once it stands, after the host's own focus entry, which it queues when it shows a panel.
    QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { revealActive(); }); });
}

void KivoDeckSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The name is cut to the room the layout gave it.
    refreshHeader();
}

void KivoDeckSheet::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A language change renews the tab and header texts but leaves the body widget in place; only
    // a move to a parent with other texts rebuilds it.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) {
        // A sheet built before it was placed has a body in the wrong language.
        if (event->type() == QEvent::ParentChange && AppLocalizations::of(this) != bodyTexts_) buildBody();
        refreshTabs();
        refreshHeader();
    }
}

}  // namespace quorvalen

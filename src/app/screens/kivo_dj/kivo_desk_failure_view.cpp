/*
 * Shows a failed desk opening as selectable, scrollable text with two disabled deck panels below
 * it. The constructor builds everything once and takes the form as fixed, so a different form
 * needs a new view. emptyDeck() fills a real deck panel with an empty, unplayable view and
 * handlers that do nothing. Both panels point at the view's own positions, which sets the order in
 * which the view has to be destroyed.
 */
#include "screens/kivo_dj/kivo_desk_failure_view.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "screens/kivo_dj/deck/kivo_deck_panel.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "theme/text_style.h"
#include "widgets/plain_scroll_area.h"

namespace quorvalen {

namespace {
constexpr double kGreyedOpacity = 0.38;
constexpr int kPhoneDecksRow = 166;
constexpr int kCompactDecksRow = 238;
}

KivoDeskFailureView::KivoDeskFailureView(const QString& failure, KivoStageForm form, KivoLayoutState& layout,
                                         Scheduler& scheduler, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* page = new QWidget;
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(16, 16, 16, 16);
    text_ = new QLabel(failure);
    text_->setObjectName(textKey());
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setAccessibleName(failure);
    applyTextStyle(text_, KivoTextStyles::bold18());
    pageColumn->addWidget(text_);
    pageColumn->addStretch(1);
    // The text takes the spare height and the decks row none, so a long failure scrolls instead of
    // pushing the decks out.
    column->addWidget(plainScrollArea(page, this), 1);

    decks_ = new QWidget;
    decks_->setObjectName(decksKey());
    auto* row = new QHBoxLayout(decks_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(form == KivoStageForm::phone ? 8 : 12);
    deckA_ = emptyDeck(DeckId::a, form, layout, scheduler);
    deckB_ = emptyDeck(DeckId::b, form, layout, scheduler);
    row->addWidget(deckA_, 1);
    row->addWidget(deckB_, 1);
    // Greyed, without touches or focus.
    decks_->setEnabled(false);
    decks_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // findChildren() searches the whole subtree, so this must come after both panels are in the
    // row; a widget added later would keep its own focus policy.
    for (QWidget* inside : decks_->findChildren<QWidget*>()) inside->setFocusPolicy(Qt::NoFocus);
    auto* grey = new QGraphicsOpacityEffect(decks_);
    grey->setOpacity(kGreyedOpacity);
    decks_->setGraphicsEffect(grey);
    // As high as the desk's decks row for these panel forms.
    decks_->setFixedHeight(form == KivoStageForm::phone ? kPhoneDecksRow : kCompactDecksRow);
    column->addWidget(decks_, 0);

    // Screen readers read the failure as soon as it shows.
    QAccessibleEvent alert(text_, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

// The decks go before the positions they follow.
KivoDeskFailureView::~KivoDeskFailureView() { delete decks_; }

KivoDeckPanel* KivoDeskFailureView::emptyDeck(DeckId deck, KivoStageForm form, KivoLayoutState& layout,
                                               Scheduler& scheduler) {
    KivoDeckPanel::Inputs inputs;
    inputs.deck = deck;
    inputs.form = form == KivoStageForm::phone ? KivoDeckPanelForm::phone : KivoDeckPanelForm::compact;
    inputs.sizing = KivoDeckPanelSizing::desk();
    inputs.view = KivoDeckView{};
    inputs.view.playable = false;
    // Members are destroyed before QWidget deletes its children, so without the explicit delete in
    // the destructor the panels would outlive what this points at.
    inputs.positions = &positions_;
    inputs.layout = &layout;
    inputs.scheduler = &scheduler;
    // A callable that does nothing, because calling an empty std::function throws.
    const auto nothing = [](DeckId) {};
    inputs.onPlay = nothing;
    inputs.onCueDown = nothing;
    inputs.onCueUp = nothing;
    inputs.onSync = nothing;
    inputs.onTrack = nothing;
    inputs.onSettings = nothing;
    inputs.onHide = nothing;
    return new KivoDeckPanel(std::move(inputs));
}

}  // namespace quorvalen

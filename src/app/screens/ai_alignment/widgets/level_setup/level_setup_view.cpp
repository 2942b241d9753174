/*
 * Builds the three pages shown while an alignment level is being set: the user bringing the volume
 * into a window, the app resetting it by itself, and the loopback gain. levelViewFor names the
 * page from the flow state; a page keeps its LevelViewInputs and pushes them into its widgets
 * through a private refresh. The base class builds the scrolling card and the common parts, and
 * each page places those it needs into the column. Refresh also runs on parent and palette
 * changes, so headers, chips and notes are rebuilt only when their remembered text differs. Clicks
 * leave through the callbacks in the inputs.
 */
#include "screens/ai_alignment/widgets/level_setup/level_setup_view.h"

#include <QEvent>
#include <algorithm>
#include <cmath>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/widgets/assistant/help_button.h"
#include "screens/ai_alignment/widgets/assistant/info_chip.h"
#include "screens/ai_alignment/widgets/assistant/section_header.h"
#include "screens/ai_alignment/widgets/level_setup/level_button_style.h"
#include "screens/ai_alignment/widgets/level_setup/level_meter.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "services/haptic_feedback.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/branded_surface_card.h"
#include "widgets/frame_animation.h"
#include "widgets/layout_clearing.h"
#include "widgets/line_icon.h"
#include "widgets/plain_scroll_area.h"
#include "widgets/processor_wait_indicator.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace {

constexpr int kCardMaxWidth = 760;
constexpr int kMargin = 16;
// Shared by the confirm button and the loopback continue button, so the main action is equally
// tall on both pages.
constexpr int kButtonHeight = 56;

QColor hintColor(const QuorvalenTheme& colors, HintTone tone) {
    switch (tone) {
        case HintTone::low: return colors.warning;
        case HintTone::good: return colors.success;
        case HintTone::high: return colors.danger;
        case HintTone::waiting: return colors.textSecondary;
    }
    // Reached only for a value outside the enumerators, since every tone returns inside the
    // switch.
    return colors.textSecondary;
}

// Passes the absence of a reading on as an empty optional, not as a number: 0 dBFS would be a
// real, very loud level, while an empty level counts as outside the window.
std::optional<double> readingLevel(const AiAlignmentFlowState& state) {
    if (!state.levelReading) return std::nullopt;
    return state.levelReading->levelDbfs;
}

// A status chip taking the free width, with its help button at the right. Its height follows its
// width, held fixed so that every enclosing layout keeps it.
class ChipWithHelp : public QWidget {
public:
    // Takes both widgets over as children; help may be null. The first height is worked out at the
    // natural width, chip plus help room, where the chip needs no narrowing. place() corrects it
    // once a layout gives the real width.
    ChipWithHelp(InfoChip* chip, HelpButton* help) : chip_(chip), help_(help) {
        chip_->setParent(this);
        if (help_) help_->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setFixedHeight(heightAt(chip_->sizeHint().width() + helpRoom()));
    }
    QSize sizeHint() const override { return {chip_->sizeHint().width() + helpRoom(), height()}; }

protected:
    bool event(QEvent* event) override {
        // The chip's text style arrives when it shows: fit again.
        if (event->type() == QEvent::LayoutRequest) place();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    // The help button's width plus a gap of 6, or 0 without a button, so a chip without help may
    // use the full width.
    int helpRoom() const { return help_ ? help_->sizeHint().width() + 6 : 0; }
    // The chip never grows past its natural width and never shrinks below 40. With a help room of
    // 30 and a natural width of 200, a row of 300 gives 200, a row of 150 gives 120, and a row of
    // 60 gives 40 and not 30.
    int chipWidth(int width) const { return std::min(chip_->sizeHint().width(), std::max(40, width - helpRoom())); }
    // The row is as tall as the taller of the two: the chip wrapped at its width, or the help
    // button. Both sizeHint and place() depend on this height being the fixed one.
    int heightAt(int width) const {
        return std::max(chip_->heightForWidth(chipWidth(width)), help_ ? help_->sizeHint().height() : 0);
    }
    void place() {
        const int height = heightAt(width());
        // Fixing the height asks the enclosing layout for a new pass and can bring a resize, which
        // calls place() again. The comparison ends that cycle: on the second run the width is the
        // same, so the height matches and nothing more is requested.
        if (height != this->height()) setFixedHeight(height);
        const int chipHeight = chip_->heightForWidth(chipWidth(width()));
        // Both parts are centred vertically by hand, as no layout manages them. A chip 30 tall in
        // a row of 40 starts at 5; the help button keeps to the right edge even when the chip is
        // short.
        chip_->setGeometry(0, (height - chipHeight) / 2, chipWidth(width()), chipHeight);
        if (help_) {
            const QSize size = help_->sizeHint();
            help_->setGeometry(width() - size.width(), (height - size.height()) / 2, size.width(), size.height());
        }
    }

    InfoChip* chip_;
    HelpButton* help_;
};

}  // namespace

// The order of the tests is the priority: with both flags set the loopback page wins, and the
// setup page is what remains when neither is set.
LevelViewKind levelViewFor(const AiAlignmentFlowState& state) {
    if (state.isSettingLoopbackGain) return LevelViewKind::loopback;
    if (state.isRedoingLevel) return LevelViewKind::redo;
    return LevelViewKind::setup;
}

// The flag is set once and not cleared, so a level that drifts out of the window and returns stays
// silent. Each view holds its own instance, so a newly built view can buzz again.
void FirstWindowEntryHaptic::buzzOnFirstEntry(bool inWindow) {
    if (!inWindow || buzzed_) return;
    buzzed_ = true;
    HapticFeedback::impact(HapticImpact::medium);
}

LevelHintLine::LevelHintLine(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), icon_(new LineIcon(LineIconKind::arrowUp, 20, this)), text_(new QLabel(this)) {
    setObjectName("ai_level_hint_line");
    text_->setObjectName("ai_level_hint");
    text_->setWordWrap(true);
    text_->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Equal stretches on both sides centre the icon and text as a pair. They also fix the
    // positions in the row: 0 is the stretch, 1 the icon, 2 the text, which applyLook relies on
    // when it inserts the ring.
    row->addStretch(1);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addWidget(text_, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

QString LevelHintLine::text() const { return text_->text(); }

QColor LevelHintLine::color() const { return hintColor(QuorvalenTheme::of(this), hint_.tone); }

void LevelHintLine::setHint(const LevelHint& hint) {
    // The default hint_ equals a default LevelHint, so equality alone would skip the first styling
    // of such a hint. Requiring a text on the label as well makes sure that an unchanged hint is
    // skipped only after it has been applied.
    const bool same = hint == hint_ && !text_->text().isEmpty();
    hint_ = hint;
    if (!same) applyLook();
}

void LevelHintLine::applyLook() {
    const QColor color = hintColor(QuorvalenTheme::of(this), hint_.tone);
    const int size = iconSize();
    auto* row = static_cast<QHBoxLayout*>(layout());
    if (hint_.tone == HintTone::waiting) {
        icon_->hide();
        // The ring gets its diameter when it is constructed, so a change of emphasis replaces it
        // instead of resizing it: 16 beside body text (20 - 4), 24 beside an emphasised hint (28 -
        // 4).
        if (!ring_ || ring_->width() != size - 4) {
            delete ring_;
            ring_ = new ProgressRing(scheduler_, size - 4, this);
            ring_->setObjectName("ai_level_hint_spinner");
            // Takes the place just after the left stretch, ahead of the hidden icon. A hidden
            // widget takes no room in a box layout, so ring and icon alternate in what looks like
            // one spot.
            row->insertWidget(1, ring_, 0, Qt::AlignVCenter);
        }
        ring_->setColor(color);
        ring_->show();
    } else {
        if (ring_) ring_->hide();
        icon_->setKind(hint_.tone == HintTone::good ? LineIconKind::check : LineIconKind::arrowUp);
        // One arrow serves both directions: half a turn makes the upward arrow point down for a
        // level that is too high. The other tones must set 0 again, because the same icon widget
        // is reused from hint to hint.
        icon_->setRotation(hint_.tone == HintTone::high ? M_PI : 0.0);
        icon_->setFixedSize(size, size);
        icon_->setColor(color);
        icon_->show();
    }
    text_->setText(hint_.text);
    applyTextStyle(text_, hint_.emphasised ? AppTypography::instructionLarge(color) : AppTypography::body(color));
    // Comes after the text and its style, because the width is measured with the label's current
    // font.
    fitText();
}

void LevelHintLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitText();
}

// A short hint stays on one line; a long one wraps within the row.
void LevelHintLine::fitText() {
    // What is left for the text after the icon and the row's spacing of 8. At a width of 300 with
    // the small icon that is 272; the outer max keeps a row narrower than its icon from giving a
    // negative width.
    const int room = std::max(0, width() - iconSize() - 8);
    // Between two stretches a wrapping label could settle for less width than its text needs, so
    // its minimum is raised to the measured text plus 2. With 272 of room, a text of 200 gets 202
    // and stays on one line, while one of 400 gets 272 and wraps.
    text_->setMinimumWidth(std::min(text_->fontMetrics().horizontalAdvance(text_->text()) + 2, room));
}

MasterWaitLine::MasterWaitLine(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), indicator_(new ProcessorWaitIndicator(scheduler, {}, this)),
      open_(new FrameAnimation(scheduler, kOpen, this)) {
    indicator_->setObjectName("ai_level_master_wait");
    indicator_->hide();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Each tick of the animation sets a new fixed height, so the widgets below in the column move
    // along as the line opens or closes.
    connect(open_, &FrameAnimation::ticked, this, &MasterWaitLine::fit);
    fit();
}

void MasterWaitLine::setMessage(const std::optional<QString>& message) {
    const bool wasOpen = message_.has_value();
    message_ = message;
    // With no message the indicator keeps its last text, so the line does not go blank while it is
    // still closing.
    if (message) {
        indicator_->setMessage(*message);
        indicator_->show();
    }
    // The animation starts only when the line goes from empty to showing or back. Replacing one
    // message by another leaves it open and just changes the text. Where motionFor gives a zero
    // duration, the call is told not to animate.
    if (wasOpen != message.has_value()) {
        moveOrJumpTo(*open_, message ? 1 : 0, motionFor(this, kOpen).count() > 0);
    }
    // Needed besides the ticks: a new text can change the indicator's full height while the
    // animation stands still.
    fit();
}

void MasterWaitLine::fit() {
    const int full = indicator_->sizeHint().height();
    // The line's height is a share of the indicator's full height: 40 at an animation value of 0.5
    // gives 20. The indicator itself keeps its full height, so it is uncovered from the top down
    // instead of being squeezed.
    const int height = int(std::lround(full * open_->value()));
    setFixedHeight(height);
    indicator_->setGeometry(0, 0, width(), full);
    // While closing there is no message but still some height, so the indicator stays visible
    // until the height has rounded to 0.
    indicator_->setVisible(message_.has_value() || height > 0);
}

ConfirmButton::ConfirmButton(Scheduler& scheduler, QWidget* parent)
    : QPushButton(parent), fade_(new FrameAnimation(scheduler, kGlow, this)), halo_(new QGraphicsDropShadowEffect(this)) {
    setObjectName("ai_level_confirm");
    setFixedHeight(kButtonHeight);
    halo_->setOffset(0, 0);
    halo_->setBlurRadius(14);
    setGraphicsEffect(halo_);
    connect(fade_, &FrameAnimation::ticked, this, &ConfirmButton::applyLook);
    applyLook();
}

double ConfirmButton::glow() const { return fade_->value(); }

// Called on every refresh of the setup page, so a repeated value returns early and does not
// restart the fade. The direct applyLook at the end brings the look up to date without waiting for
// a tick.
void ConfirmButton::setGlowing(bool glowing) {
    if (glowing == glowing_) return;
    glowing_ = glowing;
    moveOrJumpTo(*fade_, glowing ? 1 : 0, motionFor(this, kGlow).count() > 0);
    applyLook();
}

void ConfirmButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // A new parent can bring a theme and a language that were not reachable before, and a palette
    // change can mean other colours; both are read afresh in applyLook.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyLook();
}

void ConfirmButton::applyLook() {
    // Styling the button can itself raise a palette change, which comes back here through
    // changeEvent; styling_ stops that recursion. Without theme data nothing is set yet, not even
    // the text, and a later parent or palette change tries again.
    if (styling_ || !findThemeData(this)) return;
    styling_ = true;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    setText(pickFor(this, "Good — start measuring", "Bien: empezar a medir", "Bom — começar a medir"));
    setIcon(lineIcon(LineIconKind::check, colors.onButtonFill, 20));
    stylePrimaryLevelButton(this, colors, 14);
    QColor halo = colors.success;
    // Fades the halo through its opacity, from 0 up to 120 of 255: a glow of 0.5 gives 60. At 0
    // the effect is switched off altogether, so an unlit button is not drawn through it.
    halo.setAlpha(int(std::lround(120 * glow())));
    halo_->setColor(halo);
    halo_->setEnabled(glow() > 0);
    styling_ = false;
}

// Runs before QWidget deletes its children, so the pointers to placed parts are still valid and
// their parent can be asked for. Those with a parent are left to Qt; deleting them here is neither
// needed nor done. The casts give the list one element type.
LevelViewBase::~LevelViewBase() {
    for (QWidget* part : {static_cast<QWidget*>(meter_), static_cast<QWidget*>(hint_), noteSlot_,
                          static_cast<QWidget*>(masterWait_)})
        if (!part->parent()) delete part;
}

// The meter, hint, note slot and wait line are created without a parent. A derived constructor
// decides which of them appear, and in what order, by adding them to column_, which also hands
// their ownership to the widget tree.
LevelViewBase::LevelViewBase(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), column_(nullptr), meter_(new LevelMeter(scheduler)),
      hint_(new LevelHintLine(scheduler)), noteSlot_(new QWidget), masterWait_(new MasterWaitLine(scheduler)) {
    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(14);
    auto* noteColumn = new QVBoxLayout(noteSlot_);
    noteColumn->setContentsMargins(0, 0, 0, 0);
    // Stays hidden until showNote gets a text. The remembered note also starts empty, so a first
    // empty note returns early and depends on this.
    noteSlot_->hide();

    auto* card = new BrandedSurfaceCard(content, QMargins(20, 20, 20, 20));
    card->setObjectName("ai_level_card");
    card->setMaximumWidth(kCardMaxWidth);
    card->installEventFilter(this);
    card_ = card;
    auto* page = new QWidget;
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    pageColumn->addWidget(card);
    pageColumn->addStretch(1);
    QScrollArea* scroll = plainScrollArea(page, this);
    scroll->setObjectName("ai_level_scroll");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

// The wrapped texts grow the card: its height for its width is held as its minimum, which the scroll
// page keeps.
bool LevelViewBase::eventFilter(QObject* watched, QEvent* event) {
    // Reacts to new content and to a new width, as either can change how the texts wrap. A result
    // of 0 or less means no height depends on the width and is ignored. Setting the minimum can
    // cause further events, so an unchanged height is not set again. The event is passed on in
    // every case.
    if (watched == card_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) {
        const int height = card_->heightForWidth(card_->width());
        if (height > 0 && height != card_->minimumHeight()) card_->setMinimumHeight(height);
    }
    return QWidget::eventFilter(watched, event);
}

// Rebuilds the chip only when the text changes, as refresh calls this on every update. An empty
// note removes the chip and hides the slot, so the column keeps no gap for it.
void LevelViewBase::showNote(const QString& note) {
    if (note == shownNote_) return;
    shownNote_ = note;
    deleteLayoutItems(noteSlot_->layout());
    noteSlot_->setVisible(!note.isEmpty());
    if (!note.isEmpty())
        noteSlot_->layout()->addWidget(
            new InfoChip(LineIconKind::warning, note, InfoChipTone::warning, "ai_level_automation_note"));
}

LevelSetupView::LevelSetupView(Scheduler& scheduler, LevelViewInputs inputs, QWidget* parent)
    : LevelViewBase(scheduler, parent), inputs_(std::move(inputs)), headerSlot_(new QWidget), instruction_(new QLabel),
      chips_(new QWidget), confirm_(new ConfirmButton(scheduler)), skip_(new QPushButton) {
    setObjectName("ai_level_setup");
    auto* headerColumn = new QVBoxLayout(headerSlot_);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    instruction_->setObjectName("ai_level_instruction");
    instruction_->setWordWrap(true);
    instruction_->setTextFormat(Qt::PlainText);
    auto* chipColumn = new QVBoxLayout(chips_);
    chipColumn->setContentsMargins(0, 0, 0, 0);
    chipColumn->setSpacing(8);
    skip_->setObjectName("ai_level_skip");
    skip_->setFlat(true);
    // The callback is looked up at the time of the click, so setInputs can replace it without
    // connecting again. An unset callback makes the click do nothing.
    connect(confirm_, &QPushButton::clicked, this, [this] {
        if (inputs_.confirm) inputs_.confirm();
    });
    connect(skip_, &QPushButton::clicked, this, [this] {
        if (inputs_.skip) inputs_.skip();
    });
    column_->addWidget(headerSlot_);
    column_->addWidget(instruction_);
    column_->addWidget(meter_);
    column_->addWidget(hint_);
    column_->addWidget(chips_);
    column_->addWidget(noteSlot_);
    column_->addWidget(masterWait_);
    column_->addWidget(confirm_);
    column_->addWidget(skip_, 0, Qt::AlignHCenter);
    // Must come last: refresh touches the header slot, meter, chips and both buttons, so all of
    // them have to exist and be placed.
    refresh();
}

void LevelSetupView::setInputs(LevelViewInputs inputs) {
    inputs_ = std::move(inputs);
    refresh();
}

void LevelSetupView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) {
        // The remembered texts say nothing about colours. Clearing them forces the chips and the
        // header to be built again under the new theme, even though their wording is the same.
        shownChips_.clear();
        headerHelp_.clear();
        refresh();
    }
}

void LevelSetupView::refresh() {
    const AppLocalizations& texts = currentL10n();
    const AppLocalizations* own = AppLocalizations::of(this);
    // The localizations found from this widget win; before it sits in a tree that provides them,
    // the current ones stand in, so refresh can run from the constructor.
    const AppLocalizations& l10n = own ? *own : texts;
    const AiAlignmentFlowState& state = inputs_.state;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const std::optional<double> level = readingLevel(state);
    // Computed once and handed to the meter, the confirm button and the haptic, so they cannot
    // disagree about the same reading.
    const bool inWindow = isInLevelWindow(inputs_.window, level);

    const LevelInstruction instruction =
        level_setup::instructionFor(l10n, state, inputs_.window, inputs_.automationOn);
    const QString title = l10n.pick("Alignment volume", "Volumen de alineación", "Volume de alinhamento");
    const QStringList help{
        l10n.pick("Each via alone pressurizes less than all together — a good volume here guarantees signal when "
                  "each one is measured on its own.",
                  "Cada vía sola presuriza menos que todas juntas: un buen volumen aquí garantiza señal cuando se mide "
                  "cada una por separado.",
                  "Cada via sozinha pressuriza menos que todas juntas — um bom volume aqui garante sinal quando cada "
                  "uma for medida sozinha."),
        instruction.help};
    // The help paragraphs serve as the key for the whole header. The first one is translated like
    // the title, so a language change is noticed too. Between such changes the help button
    // survives the stream of new readings.
    if (help != headerHelp_) {
        headerHelp_ = help;
        // On the first run this deletes null, which does nothing. Later, deleting the old header
        // also takes it out of the slot's layout, so the slot holds one header at a time.
        delete header_;
        header_ = new SectionHeader(title, new HelpButton(title, help, "ai_level_help"));
        headerSlot_->layout()->addWidget(header_);
    }
    instruction_->setText(instruction.line);
    applyTextStyle(instruction_, AppTypography::body(colors.textPrimary));

    meter_->setInputs(inputs_.window, level, state.levelReading && state.levelReading->clipped, inWindow);
    hint_->setHint(level_setup::hintFor(l10n, state, inputs_.window));
    rebuildChips(level_setup::statusChips(l10n, state, inputs_.window));
    showNote(inputs_.automationNote);
    masterWait_->setMessage(level_setup::masterWaitMessage(l10n, state, inputs_.masterActivity));

    // Confirming needs a reading inside the window and an idle flow, while the glow follows the
    // window alone: a good level during a busy moment glows but cannot be pressed. Skipping needs
    // only an idle flow, so it works without any reading.
    confirm_->setEnabled(!state.busy && inWindow);
    confirm_->setGlowing(inWindow);
    skip_->setEnabled(!state.busy);
    skip_->setText(l10n.pick("Skip", "Omitir", "Pular"));
    styleTextLevelButton(skip_, colors);
    haptic_.buzzOnFirstEntry(inWindow);
}

void LevelSetupView::rebuildChips(const QList<LevelStatusChip>& chips) {
    QStringList shown;
    // Key, text and help paragraph make up the comparison: two lists equal in these count as the
    // same, whatever their icons or tones, and the widgets stay.
    for (const LevelStatusChip& chip : chips) shown << chip.key + chip.text + chip.helpParagraph;
    if (shown == shownChips_) return;
    shownChips_ = shown;
    deleteLayoutItems(chips_->layout());
    for (const LevelStatusChip& chip : chips) {
        // An empty helpKey means the chip has no help, and ChipWithHelp then gets null and
        // reserves no room for a button.
        chips_->layout()->addWidget(
            new ChipWithHelp(new InfoChip(chip.icon, chip.text, chip.tone, chip.key),
                             chip.helpKey.isEmpty() ? nullptr : new HelpButton(chip.helpTitle, {chip.helpParagraph}, chip.helpKey)));
    }
    chips_->setVisible(!chips.isEmpty());
}

// This page only reports: it has no buttons, and the confirm, skip and leave callbacks of its
// inputs are not used.
LevelRedoView::LevelRedoView(Scheduler& scheduler, LevelViewInputs inputs, QWidget* parent)
    : LevelViewBase(scheduler, parent), inputs_(std::move(inputs)), headerSlot_(new QWidget), body_(new QLabel) {
    setObjectName("ai_level_redo");
    auto* headerColumn = new QVBoxLayout(headerSlot_);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    body_->setObjectName("ai_level_redo_body");
    body_->setWordWrap(true);
    body_->setTextFormat(Qt::PlainText);
    column_->addWidget(headerSlot_);
    column_->addWidget(body_);
    column_->addWidget(meter_);
    column_->addWidget(hint_);
    column_->addWidget(noteSlot_);
    column_->addWidget(masterWait_);
    refresh();
}

void LevelRedoView::setInputs(LevelViewInputs inputs) {
    inputs_ = std::move(inputs);
    refresh();
}

void LevelRedoView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) {
        headerTitle_.clear();
        refresh();
    }
}

void LevelRedoView::refresh() {
    const AppLocalizations* own = AppLocalizations::of(this);
    const AppLocalizations& l10n = own ? *own : currentL10n();
    const AiAlignmentFlowState& state = inputs_.state;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const std::optional<double> level = readingLevel(state);
    const bool inWindow = isInLevelWindow(inputs_.window, level);
    // Chooses between two stories for title, help and body: a raise because a via came in weak, or
    // a fresh setting of the volume.
    const bool weak = state.isRaisingForWeakVia;

    const QString title = weak ? l10n.pick("Raising the master volume", "Subiendo el volumen maestro",
                                           "Subindo o volume master")
                               : l10n.pick("Setting the volume again", "Ajustando el volumen de nuevo",
                                           "Ajustando o volume de novo");
    // The title alone is enough as a key, because title and help both follow from the weak flag
    // and the language. changeEvent clears it to force a new header under a new theme.
    if (title != headerTitle_) {
        headerTitle_ = title;
        const QString help =
            weak ? l10n.pick("The server did not find enough signal in a via. The app raises the processor volume with "
                             "every via playing, a little above the measurement volume and within the limits of the "
                             "microphone and of the volume. Then it measures every via again. The output gains are not "
                             "touched, and the client's volume comes back at the end.",
                             "El servidor no encontró señal suficiente en una vía. La app sube el volumen del "
                             "procesador con todas las vías sonando, un poco por encima del volumen de medición y "
                             "dentro de los límites del micrófono y del volumen. Luego mide de nuevo todas las vías. "
                             "Las ganancias de salida no se tocan y el volumen del cliente vuelve al final.",
                             "O servidor não encontrou sinal suficiente em uma via. O app sobe o volume do processador "
                             "com todas as vias tocando, um pouco acima do volume de medição e dentro dos limites do "
                             "microfone e do volume. Depois mede todas as vias de novo. Os ganhos de saída não são "
                             "tocados, e o volume do cliente volta no fim.")
                 : l10n.pick("The alignment volume was found with the system unadjusted. With gain and crossover in "
                             "the processor the system plays quieter, and the measurement that comes now needs signal. "
                             "The app raises the processor volume up to the green window and goes on to the "
                             "measurement by itself.",
                             "El volumen de alineación se encontró con el sistema sin ajustar. Con ganancia y crossover "
                             "en el procesador el sistema suena más bajo, y la medición que viene ahora necesita señal. "
                             "La app sube el volumen del procesador hasta la ventana verde y sigue sola con la medición.",
                             "O volume de alinhamento foi encontrado com o sistema sem ajuste. Com ganho e crossover no "
                             "processador o sistema toca mais baixo, e a medição que vem agora precisa de sinal. O app "
                             "sobe o volume do processador até a janela verde e segue sozinho para a medição.");
        delete header_;
        header_ = new SectionHeader(title, new HelpButton(title, {help}, "ai_level_redo_help"));
        headerSlot_->layout()->addWidget(header_);
    }
    body_->setText(weak ? l10n.pick("A via came in weak. The app raises the volume by itself and measures everything "
                                    "again. Do not touch anything.",
                                    "Una vía llegó débil. La app sube el volumen sola y mide todo de nuevo. No toques "
                                    "nada.",
                                    "Uma via chegou fraca. O app sobe o volume sozinho e mede tudo de novo. Não mexa "
                                    "em nada.")
                        : l10n.pick("The app sets the volume by itself. Do not touch anything.",
                                    "La app ajusta el volumen sola. No toques nada.",
                                    "O app ajusta o volume sozinho. Não mexa em nada."));
    applyTextStyle(body_, AppTypography::body(colors.textPrimary));
    meter_->setInputs(inputs_.window, level, state.levelReading && state.levelReading->clipped, inWindow);
    hint_->setHint(level_setup::redoHintFor(l10n, state, inputs_.window));
    showNote(inputs_.automationNote);
    masterWait_->setMessage(level_setup::masterWaitMessage(l10n, state, inputs_.masterActivity));
    haptic_.buzzOnFirstEntry(inWindow);
}

LoopbackGainView::LoopbackGainView(Scheduler& scheduler, LevelViewInputs inputs, QWidget* parent)
    : LevelViewBase(scheduler, parent), inputs_(std::move(inputs)), instruction_(new QLabel), minimumSlot_(new QWidget),
      continue_(new QPushButton), skip_(new QPushButton) {
    setObjectName("ai_loopback_gain");
    instruction_->setObjectName("ai_loopback_instruction");
    instruction_->setWordWrap(true);
    instruction_->setAlignment(Qt::AlignCenter);
    auto* minimumColumn = new QVBoxLayout(minimumSlot_);
    minimumColumn->setContentsMargins(0, 0, 0, 0);
    continue_->setObjectName("ai_loopback_continue");
    continue_->setFixedHeight(kButtonHeight);
    skip_->setObjectName("ai_loopback_skip");
    skip_->setFlat(true);
    // Continue and skip both end in the same leave callback; they differ in when they are enabled,
    // not in what they trigger.
    for (QPushButton* button : {continue_, skip_})
        connect(button, &QPushButton::clicked, this, [this] {
            if (inputs_.leave) inputs_.leave();
        });
    hint_->hide();  // the loopback view has no hint line
    column_->addWidget(instruction_);
    column_->addWidget(meter_);
    column_->addWidget(minimumSlot_);
    column_->addWidget(noteSlot_);
    column_->addWidget(continue_);
    column_->addWidget(skip_, 0, Qt::AlignHCenter);
    refresh();
}

void LoopbackGainView::setInputs(LevelViewInputs inputs) {
    inputs_ = std::move(inputs);
    refresh();
}

void LoopbackGainView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) refresh();
}

void LoopbackGainView::refresh() {
    const AppLocalizations* own = AppLocalizations::of(this);
    const AppLocalizations& l10n = own ? *own : currentL10n();
    const AiAlignmentFlowState& state = inputs_.state;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    // This page judges by its own fixed window and not by the one in the inputs. Both bounds count
    // as inside: -24 and -12 pass, -18 passes, -11.9 does not.
    const LevelSetupWindow window{kFloorDbfs, kTopDbfs};
    std::optional<double> level;
    // Uses the reference level of the reading, not the level the other two pages show. A reading
    // without one leaves the level empty, which keeps the continue button disabled.
    if (state.levelReading && state.levelReading->referenceLevelDbfs) level = state.levelReading->referenceLevelDbfs;
    const bool inWindow = isInLevelWindow(window, level);

    instruction_->setText(l10n.pick("Raise the loopback gain and the output into the frame",
                                    "Sube la ganancia del loopback y la salida hasta el marco",
                                    "Suba o ganho do loopback e a saída até a moldura"));
    applyTextStyle(instruction_, AppTypography::instructionLarge(colors.textPrimary));
    meter_->setInputs(window, level, false, inWindow);

    const bool asksMinimum = state.levelAutoStatus == AutoLevelStatus::off;
    // The slot's own item count tells whether the chip is there, so it is built or removed only
    // when the need changes: status off with an empty slot adds it, any other status with a filled
    // slot removes it.
    if (asksMinimum != (minimumSlot_->layout()->count() > 0)) {
        deleteLayoutItems(minimumSlot_->layout());
        if (asksMinimum)
            minimumSlot_->layout()->addWidget(new InfoChip(
                LineIconKind::speakerOff,
                l10n.pick("Set the system volume to minimum", "Pon el volumen del sistema al mínimo",
                          "Coloque o volume do sistema no mínimo"),
                InfoChipTone::warning, "ai_loopback_system_minimum"));
    }
    minimumSlot_->setVisible(asksMinimum);
    showNote(inputs_.automationNote);

    continue_->setText(l10n.pick("Continue", "Continuar", "Continuar"));
    continue_->setEnabled(!state.busy && inWindow);
    stylePrimaryLevelButton(continue_, colors, 14);
    skip_->setText(l10n.pick("Skip", "Omitir", "Pular"));
    skip_->setEnabled(!state.busy);
    styleTextLevelButton(skip_, colors);
}

}  // namespace quorvalen

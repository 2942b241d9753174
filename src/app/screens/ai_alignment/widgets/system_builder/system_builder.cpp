/*
 * Lets the user edit the ways of a speaker system and shows the frequency range they cover.
 * SystemBuilderState derives bands, taken channels and edited lists from the ways and the selected
 * index; SystemBuilder holds one and passes the results to the rack, the picker and the coverage
 * card in rebuild(). An edit in the picker does not change the state: it goes to onChanged as a
 * complete new list, and shows up when the owner hands a list back through setWays(). Selection is
 * different, as choose() changes it here and rebuilds at once.
 */
#include "screens/ai_alignment/widgets/system_builder/system_builder.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/models/ai_alignment_flow_state.h"
#include "screens/ai_alignment/widgets/assistant/help_button.h"
#include "screens/ai_alignment/widgets/assistant/info_chip.h"
#include "screens/ai_alignment/widgets/common/scroll_into_view.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "screens/ai_alignment/widgets/system_builder/coverage_spectrum.h"
#include "screens/ai_alignment/widgets/system_builder/system_rack.h"
#include "screens/ai_alignment/widgets/system_builder/transducer_picker.h"
#include "theme/always_dark_theme.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

namespace {

constexpr int kGap = 16;

// The card of the coverage, painted in the dark colours it lives under.
class CoverageCard final : public QWidget {
public:
    explicit CoverageCard(QWidget* parent = nullptr) : QWidget(parent) { setObjectName("ai_coverage_card"); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!findThemeData(this)) return;
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colors.border, 1));
        painter.setBrush(colors.surfaceRaised);
        // The half-pixel inset puts the one-pixel outline on whole pixels inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
    // Labels are styled on show because the card is built before AlwaysDarkTheme wraps it, so the
    // colours it should use cannot be looked up during construction. The object name tells the
    // caption from the hint.
    void showEvent(QShowEvent* event) override {
        if (findThemeData(this)) {
            const QuorvalenTheme& colors = QuorvalenTheme::of(this);
            for (QLabel* label : findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                applyTextStyle(label, label->objectName() == QLatin1String("ai_coverage_caption")
                                          ? AppTypography::chipCompact(colors.textSecondary)
                                          : AppTypography::bodySmall(colors.textSecondary));
        }
        QWidget::showEvent(event);
    }
};

}  // namespace

// With three ways a selectedIndex of 4 gives 2. An empty list gives 0, which is no valid index, so
// via() and the edit methods need at least one way. selectedIndex itself is left alone: when the
// list grows again, the old selection is back.
int SystemBuilderState::clampedIndex() const { return std::clamp(selectedIndex, 0, std::max(0, int(ways.size()) - 1)); }

// A way is passed over if it has no transducer or if its class is not found. The band of the way
// being edited is marked by its index in the ways, which can differ from its index in the result.
QList<CoverageBand> SystemBuilderState::bands() const {
    QList<CoverageBand> bands;
    const int current = clampedIndex();
    for (int i = 0; i < ways.size(); ++i) {
        const AiViaConfig& way = ways[i];
        if (!way.transducer) continue;
        const std::optional<TransducerClass> transducer = way.transducer->transducerClass();
        if (!transducer) continue;
        bands.push_back({way.id, viaLabel(ways, way.id) + QString::fromUtf8(" · ") + transducer->label(), transducer->hpfMinHz,
                         transducer->lpfMaxHz, i == current});
    }
    return bands;
}

// Compares ids, not positions, so ways that share the given id are left out together. A channel
// used twice appears once.
QSet<int> SystemBuilderState::channelsTakenBy(const QString& wayId) const {
    QSet<int> taken;
    for (const AiViaConfig& way : ways)
        if (way.id != wayId)
            for (int channel : way.channels) taken.insert(channel);
    return taken;
}

// Works on a copy, so the state stays as it was until the owner hands the list back.
QList<AiViaConfig> SystemBuilderState::replacingCurrent(const AiViaConfig& way) const {
    QList<AiViaConfig> next = ways;
    next[clampedIndex()] = way;
    return next;
}

QList<AiViaConfig> SystemBuilderState::update(const ViaTransducer& transducer) const {
    return replacingCurrent(via().copyWith(std::nullopt, transducer));
}

QList<AiViaConfig> SystemBuilderState::updateRole(const QString& role) const {
    // A change of role keeps the count: a way with 4 speakers still has 4 of the new class.
    // Without a transducer it starts at 1.
    const int quantity = via().transducer ? via().transducer->quantity : 1;
    return replacingCurrent(via().copyWith(role, ViaTransducer{TransducerCatalog::defaultClassIdFor(role), quantity}));
}

QList<AiViaConfig> SystemBuilderState::updateChannels(QList<int> channels) const {
    // Sorts its own copy, so the order in which channels were picked leaves no trace; sameVias()
    // compares channel lists in order and would otherwise see a difference.
    std::sort(channels.begin(), channels.end());
    return replacingCurrent(via().copyWith(std::nullopt, std::nullopt, channels));
}

int SystemBuilderState::firstWayWithoutOutput() const {
    for (int i = 0; i < ways.size(); ++i)
        if (ways[i].channels.isEmpty()) return i;
    return -1;
}

// The callbacks for the picker read state_ when they run, not when they are made, so an edit
// starts from the latest list. options_ keeps a reference to the scheduler, which has to outlive
// the builder.
SystemBuilder::SystemBuilder(QList<AiViaConfig> ways, Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), hint_(new QLabel), gapNotice_(new QWidget) {
    setObjectName("ai_system_builder");
    state_.ways = std::move(ways);
    Scheduler& scheduler = options_.scheduler;
    rack_ = new SystemRack(scheduler, [this](int index) { choose(index); });
    picker_ = new TransducerPicker(scheduler, options_.roles,
                                   {.update = [this](ViaTransducer transducer) { edit(state_.update(transducer)); },
                                    .updateRole = [this](QString role) { edit(state_.updateRole(role)); },
                                    .updateChannels = [this](QList<int> channels) { edit(state_.updateChannels(channels)); }});
    top_ = new QBoxLayout(QBoxLayout::TopToBottom);
    top_->setSpacing(kGap);
    top_->addWidget(rack_, 5);
    top_->addWidget(picker_, 6);

    auto* card = new CoverageCard;
    auto* caption = new QLabel(pickFor(this, "SYSTEM COVERAGE", "COBERTURA DEL SISTEMA", "COBERTURA DO SISTEMA"), card);
    caption->setObjectName("ai_coverage_caption");
    spectrum_ = new CoverageSpectrum(scheduler, {}, card);
    hint_->setParent(card);
    hint_->setObjectName("ai_coverage_hint");
    hint_->setWordWrap(true);
    hint_->setText(pickFor(this, "Pick the transducers to see the range your system covers.",
                           "Elige los transductores para ver el rango que cubre tu sistema.",
                           "Escolha os transdutores para ver a faixa que o seu sistema cobre."));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(14, 12, 14, 12);
    cardColumn->setSpacing(10);
    cardColumn->addWidget(caption);
    cardColumn->addWidget(spectrum_);
    cardColumn->addWidget(hint_);
    // The wrapper is what goes into the column, so the card and its labels find the dark colours
    // when they look up their theme.
    coverage_ = new AlwaysDarkTheme(card);

    auto* noticeRow = new QHBoxLayout(gapNotice_);
    noticeRow->setContentsMargins(0, 0, 0, 0);
    noticeRow->setSpacing(4);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kGap);
    // The rack and the picker were made without a parent; they become children of the builder when
    // their layout joins this one.
    column->addLayout(top_);
    column->addWidget(coverage_);
    column->addWidget(gapNotice_);
    setPointer(options_.pointer);
    // Comes last because it fills the widgets made above.
    rebuild();
}

SystemBuilder::~SystemBuilder() {
    // The pointer belongs to the caller. As a QPointer it reads null if the caller deleted it
    // first.
    if (pointer_) disconnect(pointer_, nullptr, this, nullptr);
}

// Does not call onChanged, so the owner can hand the list back from inside that callback without
// starting a loop.
void SystemBuilder::setWays(QList<AiViaConfig> ways) {
    state_.ways = std::move(ways);
    rebuild();
}

void SystemBuilder::setPointer(SystemBuilderPointer* pointer) {
    if (pointer_ == pointer) return;
    // Without this the former pointer could still move the selection after being replaced.
    if (pointer_) disconnect(pointer_, nullptr, this, nullptr);
    pointer_ = pointer;
    if (pointer_) connect(pointer_, &SystemBuilderPointer::pointed, this, &SystemBuilder::pointAtWayWithNoOutput);
}

void SystemBuilder::edit(QList<AiViaConfig> ways) {
    if (options_.onChanged) options_.onChanged(std::move(ways));
}

void SystemBuilder::rebuild() {
    // Has to return before the calls to via() below, which would index into the empty list.
    if (state_.ways.isEmpty()) {
        // Nothing to edit: the callers always hand at least one way.
        rack_->setWays({}, 0);
        picker_->hide();
        spectrum_->setBands({});
        spectrum_->hide();
        hint_->show();
        gapNotice_->hide();
        return;
    }
    picker_->show();
    const int current = state_.clampedIndex();
    rack_->setWays(state_.ways, current);
    // Channels used by the other ways are passed separately from the way's own, so the picker can
    // tell them apart.
    picker_->setState(state_.via(), state_.ways, state_.channelsTakenBy(state_.via().id), options_.channelCount);
    const QList<CoverageBand> bands = state_.bands();
    spectrum_->setBands(bands);
    spectrum_->setVisible(!bands.isEmpty());
    hint_->setVisible(bands.isEmpty());

    const QString gaps = gapsText(gapsBetween(bands));
    // The chip and the help button are made anew when the text changes, not on each rebuild, so
    // choosing another way leaves them in place.
    if (gaps != shownGaps_) {
        shownGaps_ = gaps;
        // Direct children suffice, since each deletes its own descendants; a recursive search
        // would list widgets already gone by the time their turn comes.
        qDeleteAll(gapNotice_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        if (!gaps.isEmpty()) {
            auto* row = static_cast<QHBoxLayout*>(gapNotice_->layout());
            row->addWidget(new InfoChip(LineIconKind::warning,
                                        pickFor(this, "No coverage: ", "Sin cobertura: ", "Sem cobertura: ") + gaps,
                                        InfoChipTone::warning, "ai_coverage_gap_notice"));
            row->addWidget(new HelpButton(
                pickFor(this, "SYSTEM COVERAGE", "COBERTURA DEL SISTEMA", "COBERTURA DO SISTEMA"),
                {pickFor(this, "This system does not cover ", "Este sistema no cubre ", "Este sistema não cobre ") + gaps +
                 pickFor(this,
                         ". If that is the design, carry on — the alignment treats that range as expected. If it is not, "
                         "review the transducers.",
                         ". Si es el diseño, sigue — la alineación trata ese rango como esperado. Si no, revisa los "
                         "transductores.",
                         ". Se esse é o projeto, siga — o alinhamento trata essa faixa como esperada. Se não, revise os "
                         "transdutores.")},
                "ai_coverage_gap_help"));
            row->addStretch(1);
        }
    }
    // Stands outside the comparison because the branch for an empty list hides the notice without
    // clearing shownGaps_; the same text may have to be shown again.
    gapNotice_->setVisible(!gaps.isEmpty());
}

void SystemBuilder::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Acts when the width crosses 720 and returns early on other resizes, so the layout is not
// disturbed while a window is dragged.
void SystemBuilder::arrange() {
    const bool sideBySide = width() >= kSideBySideFrom;
    if (sideBySide == sideBySide_) return;
    sideBySide_ = sideBySide;
    top_->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // At 720 px the gap of 16 leaves 704, which 5 : 6 splits into 320 for the rack and 384 for the
    // picker, if their size limits allow it.
    top_->setStretch(0, sideBySide ? 5 : 0);
    top_->setStretch(1, sideBySide ? 6 : 0);
    // Lets the rack keep its own height beside a taller picker instead of being stretched.
    top_->setAlignment(rack_, sideBySide ? Qt::AlignTop : Qt::Alignment());
}

// Stores the index as given; clampedIndex() brings it into range on reading. The rebuild comes
// first, so that the scrolling deals with the picker of the newly chosen way.
void SystemBuilder::choose(int index) {
    state_.selectedIndex = index;
    rebuild();
    bringOutputsIntoSight();
}

void SystemBuilder::bringOutputsIntoSight() {
    QPointer<SystemBuilder> self(this);
    QPointer<QWidget> grid(picker_->channels());
    // Queued, so the scroll runs after the current event and not in the middle of the rebuild. By
    // then the builder or the grid may have been deleted or hidden, hence the guarded pointers and
    // the checks.
    QMetaObject::invokeMethod(
        this,
        [self, grid] {
            if (!self || !grid || !self->isVisible() || !grid->isVisible()) return;
            Scheduler& scheduler = self->options_.scheduler;
            const Millis glide = motionFor(self.data(), kBringIntoSight);
            scrollIntoView(grid, scheduler, glide, ScrollPolicy::keepVisibleAtEnd);
            // Waits out the first glide so that the two scrolls do not work against each other.
            // The start of the grid comes last and so has the final say where start and end do not
            // both fit.
            scheduler.singleShot(glide, [self, grid] {
                if (self && grid && grid->isVisible())
                    scrollIntoView(grid, self->options_.scheduler, motionFor(self.data(), kBringIntoSight),
                                   ScrollPolicy::keepVisibleAtStart);
            });
        },
        Qt::QueuedConnection);
}

// If the channel lists are [1], [], [2] this chooses index 1. When no way lacks an output, the
// selection stays and nothing blinks.
void SystemBuilder::pointAtWayWithNoOutput() {
    const int index = state_.firstWayWithoutOutput();
    if (index < 0) return;
    choose(index);
    // Made at the first use and then kept, so pointing again does not connect a second handler.
    if (!blink_) {
        blink_ = new FrameAnimation(options_.scheduler, kBlink, this);
        connect(blink_, &FrameAnimation::ticked, this, [this] {
            const double t = blink_->value();
            // The end of the run passes no value, which takes the blink off the grid.
            picker_->channels()->setBlink(t >= 1.0 ? std::nullopt : std::optional(t));
        });
    }
    // Pointing again during a blink starts it over with its full length. The 0.0 below shows the
    // first frame without waiting for a tick.
    blink_->stop();
    blink_->setValue(0);
    picker_->channels()->setBlink(0.0);
    // Runs its 1.5 s also with reduced motion: the frame then stays at full strength.
    blink_->animateTo(1.0);
}

// blink_ is null until the user has been pointed at a way for the first time.
bool SystemBuilder::isBlinking() const { return blink_ && blink_->isRunning(); }

}  // namespace quorvalen

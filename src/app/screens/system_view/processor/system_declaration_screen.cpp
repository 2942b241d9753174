/*
 * Builds the page on which a system's ways are edited. ways_ is the page's current list: the count
 * buttons, starting over and the builder all change it through setWays(), which also updates the
 * builder and the buttons. Confirming pops the page with that list as its result, while the back
 * button asks the navigator to pop without one. A catalogue fetched in the background may rebuild
 * the builder later, keeping the current ways.
 */
#include "screens/system_view/processor/system_declaration_screen.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "screens/ai_alignment/widgets/system_builder/default_vias.h"
#include "screens/ai_alignment/widgets/system_builder/system_builder.h"
#include "screens/system_view/processor/adjustment_parts.h"
#include "screens/system_view/widgets/edge_fade.h"
#include "screens/system_view/widgets/framed_target.h"
#include "screens/system_view/widgets/held_target.h"
#include "services/ai_alignment_api_client.h"
#include "theme/quorvalen_theme.h"
#include "core/async/detach.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {
// The icon ignores the mouse so that a press lands on the target that carries it.
LineIcon* iconOf(LineIconKind kind, const QColor& color) {
    auto* icon = new LineIcon(kind, 28);
    icon->setColor(color);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    return icon;
}
}  // namespace

// Channels count from zero, so with 6 outputs a way on channels 0, 5 and 7 keeps 0 and 5. A way
// that loses all its channels stays in the list, and canConfirm() then refuses until it is given
// an output.
QList<AiViaConfig> SystemDeclarationScreen::initialWays(const QList<AiViaConfig>& declared, int outputCount) {
    if (declared.isEmpty()) return defaultViasFor(3);
    QList<AiViaConfig> ways;
    for (AiViaConfig way : declared) {
        QList<int> kept;
        for (int channel : way.channels)
            if (channel < outputCount) kept << channel;
        way.channels = kept;
        ways << way;
    }
    return ways;
}

SystemDeclarationScreen::SystemDeclarationScreen(Scheduler& scheduler, Navigator& navigator,
                                                 QList<AiViaConfig> declared, int outputCount, AlignAction align,
                                                 CatalogFetch fetchCatalog, QWidget* parent)
    : QWidget(parent),
      scheduler_(scheduler),
      navigator_(navigator),
      outputCount_(outputCount),
      align_(std::move(align)),
      ways_(initialWays(declared, outputCount)) {
    setObjectName("system_declaration_screen");
    const QuorvalenTheme& theme = themeFor(parent);
    pointer_ = new SystemBuilderPointer(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* back = new FramedTarget(scheduler_, l10n(this).backTooltip(), [this] { navigator_.maybePop(); }, {},
                                  iconOf(LineIconKind::arrowBack, theme.textPrimary), 56);
    back->setObjectName("system_declaration_back");
    row->addWidget(back);
    row->addStretch(1);
    auto* count = new QWidget;
    count->setObjectName("system_declaration_way_count");
    auto* segments = new QHBoxLayout(count);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    // The checked background needs the HexArgb form, since a plain colour name would drop the
    // alpha of 60 and paint solid accent.
    count->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; font-weight: 600; }"
                       "QPushButton:checked { background: %3; color: %4; font-weight: 800; }")
            .arg(theme.textSecondary.name(), theme.frameOutline.name(),
                 QColor(theme.accent.red(), theme.accent.green(), theme.accent.blue(), 60).name(QColor::HexArgb),
                 theme.textPrimary.name()));
    // Buttons are added in order from 2 to 5, and refresh() depends on it: the button at index i
    // stands for i + 2 ways.
    for (int n = 2; n <= 5; ++n) {
        auto* segment = new QPushButton(QString::number(n));
        segment->setObjectName(QStringLiteral("system_declaration_way_count_%1").arg(n));
        segment->setCheckable(true);
        segment->setMinimumSize(48, 40);
        connect(segment, &QPushButton::clicked, this, [this, n] {
            // Deselecting the selected count changes nothing.
            if (int(ways_.size()) != n) setWays(defaultViasFor(n));
            // A checkable button has already toggled itself when clicked arrives. Pressing 3 while
            // there are three ways unchecks it and skips setWays(), so this call checks it again.
            refresh();
        });
        segments->addWidget(segment);
        counts_ << segment;
    }
    row->addWidget(count);
    row->addStretch(1);
    auto* startOverTarget = new HeldTarget(
        scheduler_, pickFor(this, "Start over: hold", "Empezar de cero: mantén pulsado", "Começar do zero: segure"),
        pickFor(this, "Start over? What is built here is discarded, and nothing is saved until you confirm.",
                "¿Empezar de cero? Lo armado aquí se descarta, y nada se guarda hasta que confirmes.",
                "Começar do zero? O que foi montado aqui é descartado, e nada é gravado até você confirmar."),
        pickFor(this, "Start over", "Empezar de cero", "Começar do zero"), [this] { this->startOver(); },
        iconOf(LineIconKind::restart, theme.textPrimary));
    startOverTarget->setObjectName("system_declaration_start_over");
    row->addWidget(startOverTarget);
    confirm_ = new FramedTarget(scheduler_, l10n(this).dialogOk(), [this] { confirm(); }, {},
                                iconOf(LineIconKind::check, theme.success), 56);
    confirm_->setObjectName("system_declaration_confirm");
    row->addWidget(confirm_);
    column->addLayout(row);

    // An edit in the builder arrives in setWays(), which passes the list back to the builder. The
    // builder's own setWays must therefore not call this callback, or the two would call each
    // other without end.
    builder_ = new SystemBuilder(ways_, SystemBuilder::Options{scheduler_, outputCount_,
                                                               {"sub", "grave", "medio", "driver", "tweeter"},
                                                               [this](QList<AiViaConfig> ways) { setWays(ways); },
                                                               pointer_});
    auto* scroll = clearScrollArea(this, true, builder_);
    scroll->setObjectName("system_declaration_builder");
    column->addWidget(scroll, 1);
    // Without an alignment action the page has no such button.
    if (align_) {
        auto* open = new QPushButton(lineIcon(LineIconKind::tune, theme.textPrimary, 20),
                                     pickFor(this, "Open guided alignment", "Abrir alineación guiada",
                                             "Abrir alinhamento guiado"));
        open->setObjectName("system_declaration_open_alignment");
        open->setMinimumSize(48, 48);
        QFont font = open->font();
        font.setPixelSize(14);
        open->setFont(font);
        connect(open, &QPushButton::clicked, this, [this] {
            // Calls a copy, because the action may close this page and destroy align_ while it is
            // still running.
            const auto align = align_;
            align(ways_);
        });
        column->addWidget(open);
    }
    refresh();
    // Comes last because a finished load calls setWays(), which needs the builder, the count
    // buttons and the confirm button in place.
    loadCatalog(std::move(fetchCatalog));
}

SystemDeclarationScreen::~SystemDeclarationScreen() = default;

// With 4 outputs, ways on channels 0 and 1, 3 pass, while a way on channel 4 or one without
// channels fails.
bool SystemDeclarationScreen::canConfirm() const {
    for (const AiViaConfig& way : ways_) {
        if (way.channels.isEmpty()) return false;
        for (int channel : way.channels)
            if (channel >= outputCount_) return false;
    }
    return true;
}

// Returns to the same three default ways that an empty declaration opens with; only the list in
// memory changes.
void SystemDeclarationScreen::startOver() { setWays(defaultViasFor(3)); }

void SystemDeclarationScreen::confirm() {
    // Checks again whatever the button looks like, so a list that fails canConfirm() never leaves
    // the page as a result.
    if (!canConfirm()) {
        pointer_->pointAtWayWithNoOutput();
        return;
    }
    // The ways travel inside a QVariant, so whoever opened the page must read them back as the
    // same list type.
    navigator_.pop(QVariant::fromValue(ways_));
}

void SystemDeclarationScreen::loadCatalog(CatalogFetch fetch) {
    if (!fetch) return;
    // The lambda captures nothing and takes its data as parameters, because parameters live in the
    // coroutine's frame while captures would vanish with the temporary lambda. The QPointer turns
    // null if the page is destroyed during the fetch.
    detach(
        [](QPointer<SystemDeclarationScreen> self, CatalogFetch fetch) -> QCoro::Task<void> {
            auto loading = loadTransducerCatalog(std::move(fetch));
            const std::optional<RemoteTransducerCatalog> catalog = co_await std::move(loading);
            // Setting the same ways again makes the builder take up the new catalogue. ways_ is
            // read only now, after the wait, so edits made meanwhile are kept.
            if (self && catalog && !catalog->classes.isEmpty()) self->setWays(self->ways_);
        }(QPointer<SystemDeclarationScreen>(this), std::move(fetch)),
        "system_declaration_catalog");
}

// Takes the list by value, so that a caller may pass ways_ itself, as loadCatalog() does. ways_ is
// stored first because refresh() reads it.
void SystemDeclarationScreen::setWays(QList<AiViaConfig> ways) {
    ways_ = std::move(ways);
    builder_->setWays(ways_);
    refresh();
}

void SystemDeclarationScreen::refresh() {
    // Checks the one button that matches the number of ways; a declaration with, say, six ways
    // leaves them all unchecked.
    for (int i = 0; i < counts_.size(); ++i)
        static_cast<QPushButton*>(counts_[i])->setChecked(int(ways_.size()) == i + 2);
    confirm_->setFaded(!canConfirm());
}

}  // namespace quorvalen

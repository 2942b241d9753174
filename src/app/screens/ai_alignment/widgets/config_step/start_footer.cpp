/*
 * Builds the bar that starts the alignment or its demo and reports ways without channels. Presses
 * leave through the callbacks in actions_, while setState brings in the busy flag and the missing
 * ways. The window's size picks one of two arrangements, and arrange rebuilds the layout around
 * the same widgets when that choice changes. fitStartLabel then sizes the start button's content;
 * it runs after each change of state, size or theme, because the label, icon and spinner depend on
 * all three.
 */
#include "screens/ai_alignment/widgets/config_step/start_footer.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/models/ai_alignment_flow_state.h"
#include "screens/ai_alignment/screen/frame_buttons.h"
#include "screens/ai_alignment/widgets/assistant/help_button.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/line_icon.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace {
constexpr int kSpinner = 20;
constexpr int kStartIcon = 20;
constexpr int kStartLabelSize = 15;
// The icon's gap and the button's side padding around its label.
constexpr int kStartLabelFrame = 48;
constexpr int kLandscapeFreeRight = 64;
}  // namespace

StartFooter::StartFooter(Scheduler& scheduler, Actions actions, QWidget* parent)
    : ThemedSection(parent),
      actions_(std::move(actions)),
      content_(new QWidget(this)),
      start_(new QPushButton),
      spinner_(new ProgressRing(scheduler, kSpinner, start_)),
      demoRow_(new QWidget),
      demo_(new QPushButton),
      demoHelp_(new HelpButton(pickFor(this, "Watch a demo", "Ver una demostración", "Ver uma demonstração"),
                               {pickFor(this, "See the whole flow with example data — no gear needed.",
                                        "Mira todo el flujo con datos de ejemplo — sin equipo.",
                                        "Veja todo o fluxo com dados de exemplo — sem equipamento.")})),
      missing_(new QLabel) {
    setObjectName("ai_config_footer");
    start_->setObjectName("ai_config_start");
    start_->setText(pickFor(this, "Start alignment", "Iniciar alineación", "Iniciar alinhamento"));
    start_->setIconSize(QSize(kStartIcon, kStartIcon));
    start_->setMinimumWidth(120);
    spinner_->setObjectName("ai_config_start_progress");
    spinner_->hide();
    connect(start_, &QPushButton::clicked, this, [this] {
        // The action is tested because calling an empty std::function throws.
        if (!busy_ && actions_.start) actions_.start();
    });
    demo_->setObjectName("ai_config_demo");
    demo_->setText(pickFor(this, "Watch a demo", "Ver una demostración", "Ver uma demonstração"));
    demo_->setFlat(true);
    demo_->setCursor(Qt::PointingHandCursor);
    connect(demo_, &QPushButton::clicked, this, [this] {
        if (!busy_ && actions_.demo) actions_.demo();
    });
    auto* demoLayout = new QHBoxLayout(demoRow_);
    demoLayout->setContentsMargins(0, 0, 0, 0);
    demoLayout->setSpacing(2);
    demoLayout->addWidget(demo_);
    demoLayout->addWidget(demoHelp_);
    demoRow_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    missing_->setObjectName("ai_config_missing_status");
    missing_->setAlignment(Qt::AlignCenter);
    missing_->setWordWrap(true);
    missing_->setTextFormat(Qt::PlainText);
    missing_->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter turns the mouse release on it into the
    // showWays action.
    missing_->installEventFilter(this);
    missing_->hide();
    // The layout can resize the button without the footer itself being resized; watching it keeps
    // the label fitted and the spinner centred.
    start_->installEventFilter(this);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 10, 16, 10);
    outer->addWidget(content_);
    content_->setMaximumWidth(kMaxContentWidth);
    arrange();
}

void StartFooter::setState(bool busy, const QStringList& viasWithoutChannels, const QList<AiViaConfig>& vias) {
    busy_ = busy;
    start_->setEnabled(!busy);
    demo_->setEnabled(!busy);
    spinner_->setVisible(busy);
    // Must come after busy_ is set, since it reads the flag to choose between the label and an
    // empty face for the spinner.
    fitStartLabel();
    missing_->setVisible(!viasWithoutChannels.isEmpty());
    if (!viasWithoutChannels.isEmpty())
        missing_->setText(pickFor(this, "Missing channels: ", "Faltan canales: ", "Faltam canais: ") +
                          viaLabels(vias, viasWithoutChannels));
}

void StartFooter::arrange() {
    // The widgets move between the two arrangements; the old layout goes, the widgets stay.
    for (QWidget* widget : {static_cast<QWidget*>(start_), demoRow_, static_cast<QWidget*>(missing_)}) widget->setParent(content_);
    // A widget accepts a new layout only once its old one is gone. Deleting a layout leaves the
    // widgets it managed alive, as they belong to content_.
    delete content_->layout();
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (landscape_) {
        start_->setMinimumHeight(kLandscapeStartHeight);
        // The stacked branch fixes the height at 52, which pins both limits. Here the minimum
        // becomes 48 and the maximum is lifted, while the Fixed policy keeps the button from
        // growing vertically.
        start_->setMaximumHeight(QWIDGETSIZE_MAX);
        start_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        column->addWidget(missing_);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addStretch(1);
        row->addWidget(demoRow_);
        row->addWidget(start_);
        column->addLayout(row);
    } else {
        start_->setFixedHeight(kStartHeight);
        start_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(start_);
        column->addWidget(demoRow_, 0, Qt::AlignHCenter);
        column->addWidget(missing_);
    }
    // This is the outer layout, so the constructor has to create it before its first call to
    // arrange. In landscape the right margin is 16 + 64 = 80.
    layout()->setContentsMargins(16, 10, landscape_ ? 16 + kLandscapeFreeRight : 16, 10);
    // Giving a widget a new parent hides it, so these two are shown again. The missing line is
    // left out because its visibility depends on the state.
    for (QWidget* widget : {static_cast<QWidget*>(start_), demoRow_}) widget->show();
    arranged_ = true;
}

void StartFooter::resizeEvent(QResizeEvent* event) {
    ThemedSection::resizeEvent(event);
    const QWidget* screen = window();
    // Measured on the window, not on this low, wide bar, which would nearly always count as
    // landscape. A window of 800 by 400 is landscape; 560 by 300 is too narrow and 700 by 900 too
    // tall.
    const bool landscape = screen->width() > screen->height() && screen->width() >= kLandscapeFrom;
    if (landscape != landscape_) {
        landscape_ = landscape;
        // isHidden reads the label's own flag, so the answer holds even while the footer is not on
        // screen, where isVisible would be false.
        const bool missingShown = !missing_->isHidden();
        arrange();
        missing_->setVisible(missingShown);
    }
    fitStartLabel();
}

bool StartFooter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == missing_ && event->type() == QEvent::MouseButtonRelease) {
        if (actions_.showWays) actions_.showWays();
        return true;
    }
    if (watched == start_ && event->type() == QEvent::Resize) fitStartLabel();
    return ThemedSection::eventFilter(watched, event);
}

// Centres the spinner, sets the button's minimum width for the arrangement, then either empties
// the button while busy or finds the largest font size at which the label fits.
void StartFooter::fitStartLabel() {
    spinner_->move((start_->width() - kSpinner) / 2, (start_->height() - kSpinner) / 2);
    const QString label = pickFor(this, "Start alignment", "Iniciar alineación", "Iniciar alinhamento");
    QFont font = start_->font();
    font.setPixelSize(kStartLabelSize);
    const int frame = kStartIcon + kStartLabelFrame;
    if (landscape_) {
        // Beside the demo the button asks for its full label and gives way when the row is short.
        const int room = content_->width() - demoRow_->sizeHint().width() - 12;
        // The label's width plus a frame of 68 is wanted, but no more than the room beside the
        // demo and no less than 96. A label of 110 asks for 178; with a room of 150 it gets 150,
        // and with 80 it gets 96.
        start_->setMinimumWidth(std::max(96, std::min(QFontMetrics(font).horizontalAdvance(label) + frame, room)));
    } else {
        start_->setMinimumWidth(0);
    }
    if (busy_) {
        start_->setText({});
        start_->setIcon({});
        return;
    }
    start_->setText(label);
    // The icon takes its colour from the theme. Without one only the text is set, and applyLook
    // calls this method again once a theme is found.
    if (findThemeData(this)) start_->setIcon(lineIcon(LineIconKind::sparkles, QuorvalenTheme::of(this).onButtonFill, kStartIcon));
    // The label stays on one line, smaller when the button is narrow.
    int size = kStartLabelSize;
    // The layout may not have applied the new minimum width yet, so the larger of the two widths
    // counts. A button of 160 leaves 92 for the text.
    const int room = std::max(start_->width(), start_->minimumWidth()) - frame;
    // Sizes 15 down to 10 are measured and the first that fits is taken. If none does, the loop
    // ends at 9, which is used without being measured.
    for (; size > 9; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(label) <= room) break;
    }
    font.setPixelSize(size);
    start_->setFont(font);
}

void StartFooter::paintEvent(QPaintEvent*) {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), colors.surface);
    painter.fillRect(QRect(0, 0, width(), 1), colors.border);
}

void StartFooter::applyLook() {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    styleFilledButton(start_, colors.buttonFill, colors.onButtonFill);
    spinner_->setColor(colors.onButtonFill);
    demo_->setIcon(lineIcon(LineIconKind::play, colors.accent, 18));
    demo_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 0 8px; "
                                        "font-weight: 600; min-height: 40px; } QPushButton:disabled { color: %2; }")
                             .arg(colors.accent.name(), colors.textMuted.name()));
    applyTextStyle(missing_, AppTypography::bodySmall(colors.warning));
    // The restyled button needs its icon in the new colours and its label fitted again.
    fitStartLabel();
    update();
}

}  // namespace quorvalen

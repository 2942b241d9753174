/*
 * Shows saved graphs in a panel that slides open beside an edge handle and can be dragged to
 * another width. State comes in through setInputs, which orders panel and handle for the screen
 * side, rebuilds the rows only if the list's signature changed, then restyles and lays out. User
 * actions go out through the callbacks with the graph's index; the list itself is never edited
 * here. Opening, closing and resizing all meet in relayout, which works out a target width and
 * lets the frame animation move the sidebar there.
 */
#include "screens/landing/widgets/saved_snapshots_sidebar.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "screens/landing/dialogs/lab_dialog_styles.h"
#include "screens/landing/widgets/sidebar_handle_drag.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/landing_texts.h"
#include "widgets/frame_animation.h"
#include "widgets/line_icon.h"
#include "widgets/sidebar_panel_container.h"

namespace quorvalen {

namespace {

// One saved graph: colour dot, eye, name and the menu button; a tap shows or hides it.
class SnapshotRow : public QWidget {
public:
    // A row takes its colour, name and visibility once, here. It is not updated later: a change in
    // any of them alters the list signature and brings a new row.
    SnapshotRow(int index, const SavedGraphSnapshot& graph, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), color_(graph.color()), onTap_(std::move(onTap)) {
        const QString key = QStringLiteral("saved_snapshots_sidebar_item_%1").arg(index);
        setObjectName(key);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(40);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 4, 0, 4);
        row->setSpacing(8);
        indicator = new QWidget(this);
        indicator->setObjectName(key + "_indicator");
        indicator->setFixedSize(10, 10);
        eye = new LineIcon(graph.isVisible() ? LineIconKind::eye : LineIconKind::eyeOff, 18, this);
        name = new QLabel(this);
        name->setObjectName(key + "_name");
        // The label's text gets shortened, so the full name is kept here for elide to start from
        // after each resize.
        name->setProperty("fullName", graph.name());
        // Ignored lets a long name shrink with the panel instead of forcing it wider.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        menu = new QToolButton(this);
        menu->setObjectName(key + "_menu");
        menu->setAutoRaise(true);
        menu->setFixedSize(30, 30);
        row->addWidget(indicator);
        row->addWidget(eye);
        row->addWidget(name, 1);
        row->addWidget(menu);
        visible_ = graph.isVisible();
    }

    void applyLook() {
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        const QColor text = visible_ ? colors.textPrimary : colors.dim;
        eye->setColor(text);
        applyTextStyle(name, AppTypography::snapshotName(text));
        menu->setIcon(lineIcon(LineIconKind::moreVertical, colors.textSecondary, 20));
        indicator->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(cssColor(color_)));
        // Comes after the text style, because the cut depends on the label's font.
        elide();
    }

    QWidget* indicator;
    LineIcon* eye;
    QLabel* name;
    QToolButton* menu;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Letting go outside the row cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
    }
    void resizeEvent(QResizeEvent*) override { elide(); }

private:
    void elide() {
        const QString full = name->property("fullName").toString();
        name->setText(QFontMetrics(name->font()).elidedText(full, Qt::ElideRight, std::max(0, name->width())));
    }

    QColor color_;
    std::function<void()> onTap_;
    bool visible_ = true;
};

QToolButton* iconButton(const char* key, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setFixedSize(32, 32);
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

double SavedSnapshotsSidebar::resolvePanelWidth(bool open, double availableWidth, std::optional<double> preferredWidth) {
    if (!open) return 0.0;
    // Room for the panel is what remains after the handle and a fixed 264 pixels, and never less
    // than 0.
    const double room = std::max(0.0, availableWidth - 4 - kHandleWidth - 260);
    const double share = std::max(0.0, availableWidth * kMaxShare);
    const double preferred = preferredWidth.value_or(kDefaultWidth);
    // The share limit applies first, then the minimum. The minimum is itself held to the preferred
    // width, so a preference below kMinWidth is not raised.
    const double width = std::max(std::min(preferred, share), std::min(kMinWidth, preferred));
    // Room has the last word: in a narrow window the panel can fall below kMinWidth, down to 0,
    // where it counts as closed.
    return std::min(width, room);
}

SavedSnapshotsSidebar::SavedSnapshotsSidebar(Scheduler& scheduler, Actions actions, QWidget* parent)
    : QWidget(parent),
      actions_(std::move(actions)),
      handle_(new SidebarEdgeHandle(scheduler, QStringLiteral("saved_snapshots_sidebar_toggle"), this)),
      row_(new QHBoxLayout(this)),
      motion_(new FrameAnimation(scheduler, kWidthMotion, this)) {
    setObjectName("saved_snapshots_sidebar_root");
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    title_ = new QLabel(content);
    add_ = iconButton("saved_snapshots_sidebar_add_button", content);
    save_ = iconButton("saved_snapshots_sidebar_save_button", content);
    load_ = iconButton("saved_snapshots_sidebar_load_button", content);
    header->addWidget(title_, 1);
    header->addWidget(add_);
    header->addWidget(save_);
    header->addWidget(load_);
    column->addLayout(header);
    empty_ = new QLabel(content);
    empty_->setObjectName("saved_snapshots_sidebar_empty");
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    list_ = new QScrollArea(content);
    list_->setObjectName("saved_snapshots_sidebar_list");
    list_->setWidgetResizable(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_ = new QWidget;
    auto* rowsColumn = new QVBoxLayout(rows_);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    list_->setWidget(rows_);
    makeTransparent(list_);
    // Label and list share the same stretch because rebuildRows shows one of them at a time.
    column->addWidget(empty_, 1);
    column->addWidget(list_, 1);
    connect(add_, &QToolButton::clicked, this, [this] {
        if (actions_.onAddSnapshot) actions_.onAddSnapshot();
    });
    connect(save_, &QToolButton::clicked, this, [this] {
        if (actions_.onSaveToFile) actions_.onSaveToFile();
    });
    connect(load_, &QToolButton::clicked, this, [this] {
        if (actions_.onLoadFromFile) actions_.onLoadFromFile();
    });

    panel_ = new SidebarPanelContainer(0, content, QMargins(10, 10, 10, 10), this);
    panel_->setObjectName("saved_snapshots_sidebar_panel");
    panel_->hide();
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    // The open state is read through a callback, so the drag follows the current inputs and not
    // those at construction.
    new SidebarHandleDrag(handle_, [this] { return inputs_.isOpen; }, [this](double dx) { dragBy(dx); });
    // At 1.0 the animation counts as finished, so nothing is left to play before the first change
    // of width.
    motion_->setValue(1.0);
    connect(motion_, &FrameAnimation::ticked, this, [this] {
        // Blends between the two widths: from 20 to 320, an eased value of 0.5 gives 170.
        setFixedWidth(int(std::lround(fromWidth_ + (toWidth_ - fromWidth_) * easeOutCubic(motion_->value()))));
        // A closing panel stays visible during the slide and is hidden at the last step. The check
        // on panelWidth spares one that was opened again meanwhile.
        if (motion_->value() >= 1.0 && panelWidth() <= 0) panel_->hide();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setFixedWidth(kHandleWidth);
    // Runs the normal update once with default inputs; this is also what first puts panel and
    // handle into the row.
    setInputs({});
}

void SavedSnapshotsSidebar::setInputs(Inputs inputs) {
    // Compared before inputs_ is overwritten. sideKnown_ makes the first call place the widgets
    // even if the side equals the default.
    const bool sideChanged = !sideKnown_ || inputs.side != inputs_.side;
    inputs_ = std::move(inputs);
    if (sideChanged) {
        sideKnown_ = true;
        // Both are taken out and added again because a box layout orders its widgets by insertion.
        row_->removeWidget(panel_);
        row_->removeWidget(handle_);
        // The handle at the screen's outer edge.
        const bool left = inputs_.side == SidebarEdgeSide::left;
        row_->addWidget(left ? static_cast<QWidget*>(handle_) : panel_);
        row_->addWidget(left ? static_cast<QWidget*>(panel_) : handle_);
    }
    SidebarEdgeHandle::Inputs handle;
    handle.open = inputs_.isOpen;
    handle.onTap = actions_.onToggle;
    handle.tooltip = inputs_.isOpen ? LandingTexts::snapshotSidebarCloseTooltip() : LandingTexts::snapshotSidebarOpenTooltip();
    handle.side = inputs_.side;
    // While open, the arrow points to the sidebar's own edge, the way the panel will close.
    handle.openIcon = inputs_.side == SidebarEdgeSide::left ? LineIconKind::chevronLeft : LineIconKind::chevronRight;
    handle.closedIcon = LineIconKind::bookmarkPlus;
    handle_->setInputs(std::move(handle));
    // Must come before applyLook, which picks the icon colours by whether each button is enabled.
    save_->setEnabled(!inputs_.isFileBusy);
    load_->setEnabled(!inputs_.isFileBusy);
    // An unchanged list keeps its rows, so a mere change of width or busy state does not recreate
    // them. New rows must exist before applyLook, which gives them their colours and icons.
    if (listSignature() != shownSignature_) rebuildRows();
    applyLook();
    relayout();
}

QString SavedSnapshotsSidebar::listSignature() const {
    // Joins name, colour and visibility of each graph, with control characters as separators so
    // that neighbouring fields do not run together. The empty-list text is added so that a change
    // of language also counts as a change.
    QString signature;
    for (const SavedGraphSnapshot& graph : inputs_.snapshots)
        signature += graph.name() + QChar(0x1F) + QString::number(graph.color().rgba()) + (graph.isVisible() ? "1" : "0") +
                     QChar(0x1E);
    return signature + LandingTexts::snapshotSidebarEmpty();
}

double SavedSnapshotsSidebar::panelWidth() const {
    // Worked out anew at each call, so a narrow window limits the panel without overwriting the
    // width the user chose.
    return resolvePanelWidth(inputs_.isOpen, inputs_.availableWidth, preferredWidth_);
}

QSize SavedSnapshotsSidebar::sizeHint() const { return {targetWidth(), SidebarEdgeHandle::kHeight}; }

void SavedSnapshotsSidebar::dragBy(double dx) {
    if (!inputs_.isOpen) return;
    // On the right side, moving left widens the panel: at 280 a dx of -15 gives 295, if the limits
    // allow it.
    const double delta = inputs_.side == SidebarEdgeSide::left ? dx : -dx;
    // Starts from the width in effect, not the stored preference, so a drag back from a limit
    // responds at once. Upper limits are left to resolvePanelWidth.
    preferredWidth_ = std::max(panelWidth() + delta, kMinWidth);
    relayout();
}

void SavedSnapshotsSidebar::relayout() {
    const int panel = int(std::floor(panelWidth()));
    if (panel > 0) {
        // The panel gets its final width at once and only the sidebar around it is animated, so
        // its contents are not laid out again at each frame. When closing, it keeps its last width
        // while it slides away.
        panel_->setFixedWidth(panel);
        panel_->show();
    }
    const int target = panel + kHandleWidth;
    if (target != toWidth_) {
        // Starting from the present width lets a toggle in the middle of a slide turn round
        // without a jump.
        fromWidth_ = width();
        toWidth_ = target;
        playFromStart(*motion_);
    }
    // Covers a closed panel with no slide under way; during one, the tick handler hides it at the
    // end.
    if (panel <= 0 && !motion_->isRunning()) panel_->hide();
}

void SavedSnapshotsSidebar::rebuildRows() {
    shownSignature_ = listSignature();
    auto* column = static_cast<QVBoxLayout*>(rows_->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // The rebuild may have been set off by a tap on one of these rows, whose handler is
            // still running; deleteLater keeps it alive until control is back in the event loop.
            // Hiding it first takes it off the screen right away.
            widget->deleteLater();
        }
        // The layout item is owned by the caller after takeAt, apart from the widget it held.
        delete item;
    }
    const int count = int(inputs_.snapshots.size());
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            auto* divider = new QWidget(rows_);
            divider->setObjectName("saved_snapshots_sidebar_divider");
            divider->setFixedHeight(1);
            column->addWidget(divider);
        }
        // The index is captured by value and stays right because a changed list gets new rows.
        auto* row = new SnapshotRow(i, inputs_.snapshots[std::size_t(i)], [this, i] {
            if (actions_.onToggleVisibility) actions_.onToggleVisibility(i);
        }, rows_);
        connect(row->menu, &QToolButton::clicked, this, [this, i, anchor = row->menu] { showMenu(i, anchor); });
        column->addWidget(row);
    }
    // Keeps a short list at the top instead of spreading its rows over the height.
    column->addStretch(1);
    empty_->setVisible(count == 0);
    list_->setVisible(count > 0);
}

void SavedSnapshotsSidebar::showMenu(int index, QToolButton* anchor) {
    // Closing a menu that is still open keeps it to one at a time.
    if (menu_) menu_->close();
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    auto* menu = new QMenu(this);
    // The menu deletes itself on closing, and its destroyed signal is what starts the deferred
    // actions below.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName("saved_snapshots_sidebar_menu");
    menu_ = menu;
    const QString key = QStringLiteral("saved_snapshots_sidebar_item_%1").arg(index);
    // Rename and colour open their dialogs once the menu has gone; delete acts at once.
    auto deferred = [this, menu](std::function<void()> action) {
        // Connected only once an entry is chosen, so closing the menu without a choice runs
        // nothing.
        connect(menu, &QObject::destroyed, this, [self = QPointer<SavedSnapshotsSidebar>(this), action] {
            // The zero timer moves the action out of the menu's destruction and into the event
            // loop. By then the sidebar may be gone or hidden; the guarded pointer and the
            // visibility check drop the action in that case.
            QTimer::singleShot(0, self, [self, action] {
                if (self && self->isVisible()) action();
            });
        });
    };
    QAction* rename = menu->addAction(lineIcon(LineIconKind::pencil, colors.textPrimary, 18), LandingTexts::snapshotSidebarRenameTooltip());
    rename->setObjectName(key + "_rename");
    connect(rename, &QAction::triggered, this, [this, index, deferred] {
        deferred([this, index] {
            if (actions_.onRename) actions_.onRename(index);
        });
    });
    QAction* color = menu->addAction(lineIcon(LineIconKind::palette, colors.textPrimary, 18), LandingTexts::snapshotSidebarColorTooltip());
    color->setObjectName(key + "_color");
    connect(color, &QAction::triggered, this, [this, index, deferred] {
        deferred([this, index] {
            if (actions_.onEditColor) actions_.onEditColor(index);
        });
    });
    QAction* remove = menu->addAction(lineIcon(LineIconKind::deleteBin, colors.textPrimary, 18), LandingTexts::snapshotSidebarDeleteTooltip());
    remove->setObjectName(key + "_delete");
    connect(remove, &QAction::triggered, this, [this, index] {
        if (actions_.onDelete) actions_.onDelete(index);
    });
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; }"
                                       " QMenu::item { min-height: 48px; padding: 0 16px 0 8px; }"
                                       " QMenu::item:selected { background: %4; }")
                            .arg(cssColor(colors.surface), cssColor(colors.textPrimary), cssColor(colors.border),
                                 cssColor(lerpColor(colors.surface, colors.textPrimary, 0.1))));
    // popup returns at once, so the menu lives on the heap and outlasts this call. It opens at the
    // button's lower left corner.
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void SavedSnapshotsSidebar::applyLook() {
    // Without theme data neither texts nor colours are set, so this has to run again once the
    // sidebar is inside the application.
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    title_->setText(LandingTexts::snapshotSidebarTitle());
    styleLabel(title_, colors.textPrimary, 15, 700);
    empty_->setText(LandingTexts::snapshotSidebarEmpty());
    styleLabel(empty_, colors.dim, 13);
    const struct {
        QToolButton* button;
        LineIconKind icon;
        QString tip;
    } buttons[] = {{add_, LineIconKind::plus, LandingTexts::snapshotSidebarAddButton()},
                   {save_, LineIconKind::save, LandingTexts::saveSnapshotsFileButton()},
                   {load_, LineIconKind::uploadFile, LandingTexts::loadSnapshotsFileButton()}};
    for (const auto& b : buttons) {
        // The colour is drawn into the icon, so a change between enabled and disabled needs a new
        // one.
        b.button->setIcon(lineIcon(b.icon, b.button->isEnabled() ? colors.textPrimary : colors.dim, 18));
        b.button->setToolTip(b.tip);
        b.button->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 8px; background: transparent; }"
                                               " QToolButton:disabled { border-color: %2; }")
                                    .arg(cssColor(colors.borderStrong), cssColor(colors.dim)));
    }
    for (QWidget* divider : rows_->findChildren<QWidget*>("saved_snapshots_sidebar_divider"))
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(colors.divider)));
    // SnapshotRow has no Q_OBJECT, hence dynamic_cast. Replaced rows that still wait for deletion
    // are among the children too; they are alive, so styling them does no harm.
    for (QObject* child : rows_->children())
        if (auto* row = dynamic_cast<SnapshotRow*>(child)) row->applyLook();
}

}  // namespace quorvalen

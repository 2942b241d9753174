/*
 * Builds the settings page as a set of section buttons with one active section, and keeps it in
 * step with SettingsScreenState. Changes of state, theme mode or locale and resizes of body_ go
 * through scheduleRebuild(), which queues one rebuild(). That replaces the frame if the layout
 * differs, marks the active button and fills sectionHost_ with either the shared
 * LandingSettingsPanel or a card made here. Section buttons, mode cards and toggles write to the
 * state or the theme provider. Palette changes take a shorter path and rerun the closures in
 * restyles_. Logging out is a coroutine that checks the screen still exists after a wait.
 */
#include "screens/settings/settings_screen.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "navigation/navigator.h"
#include "navigation/orientation_lock.h"
#include "platform/plugin_registry.h"
#include "providers/app_scope.h"
#include "screens/landing/dialogs/lab_dialog_styles.h"
#include "screens/landing/settings/landing_settings_panel.h"
#include "screens/licenses/license_page.h"
#include "screens/settings/settings_screen_state.h"
#include "screens/settings/settings_widgets.h"
#include "services/auth_failure.h"
#include "services/auth_provider.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "utils/landing_texts.h"
#include "widgets/app_notification_overlay.h"
#include "widgets/branded_background_shell.h"
#include "widgets/branded_surface_card.h"
#include "widgets/frosted_surface.h"
#include "widgets/progress_ring.h"
#include "widgets/question_dialog.h"

namespace quorvalen {

namespace {

// Both limits are compared with the full width of body_, including its layout margins of 12 on
// each side. At 600 the frame gets 576, which leaves 344 for the section after a rail of 220 and a
// gap of 12.
constexpr int kTabsBelow = 600;
constexpr int kWideRailFrom = 960;

// The content is resized with the viewport, so it scrolls vertically while its width follows the
// window. The scroll area takes ownership of the content; the caller has to place the returned
// area in a layout.
QScrollArea* verticalScroll(QWidget* content, const char* key) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(key);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparent(scroll);
    scroll->setWidget(content);
    return scroll;
}

}  // namespace

// The result also selects the layout: 599 gives 0 and so tabs, 600 and 959 give 220, and 960 gives
// 280.
int SettingsScreen::railWidthFor(int contentWidth) {
    if (contentWidth < kTabsBelow) return 0;
    return contentWidth >= kWideRailFrom ? 280 : 220;
}

SettingsScreen::SettingsScreen(AppScope& scope, Navigator& navigator, QWidget* parent)
    : QWidget(parent), scope_(scope), navigator_(navigator) {
    setObjectName("settings_screen");
    SettingsScreenState::Parts parts;
    parts.preferences = &scope.preferences();
    parts.devices = scope.audioDevices();
    parts.locale = &scope.locale();
    // The scope may have no plugin registry; the two parts then keep their default values.
    if (platform::PluginRegistry* plugins = scope.plugins()) {
        parts.files = plugins->fileSelector;
        parts.channels = plugins->methodChannels;
    }
    parts.notify = [this](const QString& message) { showNotification(message, this); };
    state_ = new SettingsScreenState(std::move(parts), this);

    body_ = new QWidget;
    body_->setObjectName("settings_body");
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(12, 8, 12, 12);
    // The width of body_ decides the layout, so its resizes are watched here and handled in
    // eventFilter().
    body_->installEventFilter(this);
    BrandedBackgroundShell::Options options;
    options.title = LandingTexts::settingsTooltip();
    options.body = body_;
    shell_ = new BrandedBackgroundShell(std::move(options), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell_);

    // The three signals share one slot, so several of them in a row end in a single rebuild.
    connect(state_, &SettingsScreenState::changed, this, &SettingsScreen::scheduleRebuild);
    connect(&scope.themeMode(), &AppThemeProvider::changed, this, &SettingsScreen::scheduleRebuild);
    connect(&scope.locale(), &AppLocaleProvider::changed, this, &SettingsScreen::scheduleRebuild);
    OrientationLock::openFor(this);
    // Called directly, so a frame exists when the constructor returns. It needs state_, body_ and
    // bodyLayout_, which are therefore set up above.
    rebuild();
    // The load runs after the loading card's first frame.
    QMetaObject::invokeMethod(state_, &SettingsScreenState::initialize, Qt::QueuedConnection);
}

// Closes the orientation lock opened in the constructor. dispose() is called here, while the
// screen's members still exist, and not left to the destruction of the child objects.
SettingsScreen::~SettingsScreen() {
    OrientationLock::closeFor(this);
    state_->dispose();
}

bool SettingsScreen::eventFilter(QObject* watched, QEvent* event) {
    // The event is noted and passed on, so body_ still handles its own resize. The rebuild is
    // queued and runs after the new size has taken effect.
    if (watched == body_ && event->type() == QEvent::Resize) scheduleRebuild();
    return QWidget::eventFilter(watched, event);
}

void SettingsScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    if (event->type() == QEvent::PaletteChange) {
        for (const auto& restyle : restyles_) restyle();
        // The scroll area's own sheet keeps palette changes from reaching the section inside it.
        if (ownSection_) {
            QEvent change(QEvent::PaletteChange);
            // findChildren() searches all levels, so nested labels and rows are reached too. The
            // one event can be reused because sendEvent() returns after delivery and does not take
            // ownership.
            for (QWidget* widget : ownSection_->findChildren<QWidget*>()) QCoreApplication::sendEvent(widget, &change);
        }
    }
    QWidget::changeEvent(event);
}

// The frame survives a language change when the layout stays the same, so the texts of the shell,
// rail and buttons are replaced in place. The section's own texts follow with the queued rebuild.
// rail_ is null in the tabs and loading frames, and buttons_ is empty while loading.
void SettingsScreen::retranslate() {
    shell_->setTitle(LandingTexts::settingsTooltip());
    if (rail_) rail_->setTitle(LandingTexts::settingsCompactTabsLabel());
    for (const auto& [section, button] : buttons_) {
        button->setText(SettingsSectionPresentation::label(section));
        button->setToolTip(button->text());
        // A translated label can need another width, so the layout is told to ask for the size
        // hint again.
        button->updateGeometry();
    }
    scheduleRebuild();
}

// Merges requests: while one rebuild is queued, further calls return at once. Dragging the window
// edge may thus send several resizes for one rebuild. Passing this as the context drops the queued
// call if the screen is destroyed first.
void SettingsScreen::scheduleRebuild() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before rebuild(), so a change signalled during the rebuild queues another
            // one instead of being lost.
            rebuildPending_ = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

void SettingsScreen::rebuild() {
    // Repeated calls during loading leave the existing card and its ring alone. Nothing below may
    // run yet, because the loading frame has no section host.
    if (state_->loading) {
        if (builtFrame_ != Frame::loading) buildFrame(Frame::loading, 0);
        return;
    }
    const int railWidth = railWidthFor(body_->width());
    const Frame frame = railWidth == 0 ? Frame::tabs : Frame::rail;
    // The width is compared as well as the kind: going from 959 to 960 keeps the rail layout but
    // needs a rail of 280 instead of 220. Growing from 700 to 800 changes neither, so the frame
    // and its buttons stay.
    if (frame != builtFrame_ || railWidth != builtRailWidth_) buildFrame(frame, railWidth);
    for (const auto& [section, button] : buttons_) button->setSelected(section == state_->activeSection);
    buildActiveSectionPanel();
}

void SettingsScreen::buildFrame(Frame frame, int railWidth) {
    // A new layout discards the panel; a new one starts with its loading card.
    discardFromWindow(frame_);
    frame_ = nullptr;
    // These pointers lead into the discarded frame. The two QPointers would empty themselves only
    // once their widgets are deleted, so they are reset too; otherwise the next panel step could
    // pick up a widget of the old frame.
    panel_ = nullptr;
    ownSection_ = nullptr;
    rail_ = nullptr;
    sectionHost_ = nullptr;
    buttons_.clear();
    builtFrame_ = frame;
    builtRailWidth_ = railWidth;
    frame_ = new QWidget(body_);
    frame_->setObjectName("settings_frame");
    bodyLayout_->addWidget(frame_);
    if (frame == Frame::loading) {
        auto* column = new QVBoxLayout(frame_);
        column->setContentsMargins(0, 0, 0, 0);
        auto* holder = new QWidget;
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 32, 0, 32);
        row->addWidget(new ProgressRing(scope_.scheduler(), 32), 0, Qt::AlignCenter);
        auto* card = new BrandedSurfaceCard(holder);
        card->setObjectName("settings_bootstrapping_card");
        column->addWidget(card, 0, Qt::AlignTop);
        column->addStretch(1);
        frame_->show();
        return;
    }
    auto* host = new QWidget;
    host->setObjectName("settings_active_section_host");
    sectionHost_ = new QVBoxLayout(host);
    sectionHost_->setContentsMargins(0, 0, 0, 0);
    if (frame == Frame::tabs) {
        auto* column = new QVBoxLayout(frame_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addWidget(buildUprightTabs());
        column->addWidget(host, 1);
    } else {
        auto* row = new QHBoxLayout(frame_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(buildSectionRail(railWidth), 0);
        row->addWidget(host, 1);
    }
    // Shown explicitly because a widget created under an already visible parent starts hidden.
    frame_->show();
}

// Creates the button and records it in buttons_, which rebuild() and retranslate() walk through. A
// click changes the state alone; the selected mark is moved by rebuild(), so it follows the active
// section however that was set.
SettingsSectionButton* SettingsScreen::buildSectionButton(SettingsSectionId section, bool compact) {
    auto* button = new SettingsSectionButton(scope_.scheduler(), SettingsSectionPresentation::icon(section),
                                             SettingsSectionPresentation::label(section), compact,
                                             section == state_->activeSection);
    button->setObjectName("settings_section_button_" + SettingsSectionPresentation::name(section));
    connect(button, &QAbstractButton::clicked, this, [this, section] { state_->setActiveSection(section); });
    buttons_.append({section, button});
    return button;
}

QWidget* SettingsScreen::buildSectionRail(int width) {
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (SettingsSectionId section : SettingsSectionPresentation::all()) column->addWidget(buildSectionButton(section, false));
    column->addStretch(1);
    auto* scroll = verticalScroll(list, "settings_section_rail_scroll");
    rail_ = new BrandedSurfaceCard(scroll, QMargins(10, 10, 10, 10), LandingTexts::settingsCompactTabsLabel());
    rail_->setObjectName("settings_section_rail");
    // The rail is rebuilt for another width rather than resized, so a fixed width is enough here.
    rail_->setFixedWidth(width);
    rail_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    return rail_;
}

QWidget* SettingsScreen::buildUprightTabs() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(8);
    for (SettingsSectionId section : SettingsSectionPresentation::all()) layout->addWidget(buildSectionButton(section, true));
    layout->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName("settings_section_tabs");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    makeTransparent(scroll);
    const QuorvalenTheme& colors = themeDataOf(this).colors;
    scroll->horizontalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:horizontal { height: 6px; background: transparent; margin: 0; }"
                       "QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 24px; }"
                       "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
                       "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }")
            .arg(cssColor(colors.borderStrong)));
    scroll->setWidget(row);
    // The vertical bar is off, so the height must hold the row and the horizontal bar together. A
    // row hint of 44 gives 58, with the 6 pixel bar inside the extra 14.
    scroll->setFixedHeight(row->sizeHint().height() + 14);
    return scroll;
}

// Swaps the contents of the section host. Sections with a panel section share one
// LandingSettingsPanel, while the others are made anew on each call, so their widgets must take
// their values from the state or providers and keep none of their own.
void SettingsScreen::buildActiveSectionPanel() {
    if (!sectionHost_) return;
    const std::optional<LandingSettingsPanelSection> panelSection =
        SettingsSectionPresentation::panelSection(state_->activeSection);
    if (panelSection) {
        discardFromWindow(ownSection_);
        // An existing panel stays in place and receives new inputs, also when the user moves from
        // one panel section to another.
        if (panel_) {
            panel_->setInputs(state_->panelInputs(*panelSection));
            return;
        }
        panel_ = new LandingSettingsPanel(scope_.scheduler(), state_->panelInputs(*panelSection));
        panel_->setObjectName("settings_active_panel");
        sectionHost_->addWidget(panel_);
        return;
    }
    discardFromWindow(panel_);
    panel_ = nullptr;
    discardFromWindow(ownSection_);
    // Both card builders append to this list, so without clearing it would grow with each rebuild.
    restyles_.clear();
    // In the window first, so the card is themed as it is placed.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    ownSection_ = verticalScroll(content, "settings_section_scroll");
    sectionHost_->addWidget(ownSection_);
    // Any section without a panel section other than aparencia ends up as the account card, so a
    // new one of this kind needs its own branch here.
    column->addWidget(state_->activeSection == SettingsSectionId::aparencia ? buildAppearanceSectionPanel()
                                                                            : buildAccountSectionPanel());
    column->addStretch(1);
}

QWidget* SettingsScreen::buildAppearanceSectionPanel() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    auto* icon = new LineIcon(LineIconKind::brightness, 20, body);
    auto* title = new QLabel(LandingTexts::appearanceSettingsTitle(), body);
    heading->addWidget(icon);
    heading->addWidget(title, 1);
    column->addLayout(heading);
    auto* caption = new QLabel(LandingTexts::themeModeLabel(), body);
    column->addWidget(caption);
    // The closure can outlive its widgets, because restyles_ is not cleared when the frame is
    // replaced or the shared panel takes over. The QPointers turn such a late call into a no-op.
    restyles_.append([this, icon = QPointer<LineIcon>(icon), title = QPointer<QLabel>(title),
                      caption = QPointer<QLabel>(caption)] {
        if (!icon || !title || !caption) return;
        const QuorvalenTheme& colors = themeDataOf(this).colors;
        icon->setColor(colors.accent);
        styleLabel(title, colors.textPrimary, 15, 600);
        styleLabel(caption, colors.textSecondary, 13);
    });
    // Run once now, so the first colours and those after a palette change come from the same code.
    restyles_.back()();

    auto* modes = new QHBoxLayout;
    modes->setSpacing(10);
    const ThemeMode current = scope_.themeMode().themeMode();
    const struct {
        ThemeMode mode;
        QString label;
        LineIconKind icon;
        const char* key;
    } choices[] = {{ThemeMode::dark, LandingTexts::themeModeDark(), LineIconKind::moon, "settings_theme_mode_dark"},
                   {ThemeMode::light, LandingTexts::themeModeLight(), LineIconKind::sun, "settings_theme_mode_light"},
                   {ThemeMode::system, LandingTexts::themeModeSystem(), LineIconKind::autoBrightness,
                    "settings_theme_mode_system"}};
    for (const auto& choice : choices) {
        auto* card = new ThemeModeCard(scope_.scheduler(), choice.icon, choice.label, choice.mode == current, body);
        card->setObjectName(choice.key);
        // Copied for the closure, since choice refers to a local array that is gone when the card
        // is clicked.
        const ThemeMode mode = choice.mode;
        connect(card, &QAbstractButton::clicked, this, [this, mode] { scope_.themeMode().setThemeMode(mode); });
        modes->addWidget(card, 1);
    }
    column->addLayout(modes);

    auto* swap = new SettingsToggleRow(QStringLiteral("settings_swap_sidebars_toggle"), std::nullopt,
                                       LandingTexts::swapSidebarsTitle(), LandingTexts::swapSidebarsExplanation(),
                                       state_->swapSidebars, body);
    // Connected after the row was built with the stored value, so setting up the row does not
    // write to the state.
    connect(swap, &QAbstractButton::toggled, this, [this](bool on) { state_->setSwapSidebars(on); });
    column->addWidget(swap);
    auto* control = new SettingsToggleRow(QStringLiteral("settings_device_control_toggle"), LineIconKind::remote,
                                          LandingTexts::processorControlTitle(),
                                          LandingTexts::processorControlExplanation(), state_->deviceControlEnabled,
                                          body);
    connect(control, &QAbstractButton::toggled, this, [this](bool on) { state_->setDeviceControlEnabled(on); });
    column->addWidget(control);

    auto* card = new BrandedSurfaceCard(body, QMargins(16, 14, 16, 16),
                                        SettingsSectionPresentation::label(SettingsSectionId::aparencia));
    card->setObjectName("settings_section_appearance_card");
    return card;
}

QWidget* SettingsScreen::buildAccountSectionPanel() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The helper captures locals by reference and is used within this method alone. The tap itself
    // is moved into the connection, so it must not refer to locals; the ones below capture this.
    auto tile = [&](const char* key, LineIconKind icon, const QString& label, std::function<void()> tap,
                    std::optional<QColor> color = std::nullopt, std::optional<QColor> border = std::nullopt) {
        auto* row = new AccountActionTile(icon, label, color, border, body);
        row->setObjectName(key);
        connect(row, &QAbstractButton::clicked, this, std::move(tap));
        column->addWidget(row);
    };
    tile("settings_account_privacy_policy_item", LineIconKind::shield, LandingTexts::privacyPolicyTitle(),
         [this] { navigator_.pushNamed(QStringLiteral("/privacy-policy")); });
    tile("settings_licenses_item", LineIconKind::document, LandingTexts::licensesTitle(),
         [this] { openLicensePage(navigator_, scope_.licenses()); });
    tile("settings_account_logout_item", LineIconKind::logout, LandingTexts::accountLogoutTitle(),
         [this] { detach(confirmAndHandleLogout(), "settings_logout"); });
    tile("settings_account_delete_item", LineIconKind::deleteBin, LandingTexts::deleteAccountTitle(),
         [this] { navigator_.pushNamed(QStringLiteral("/delete-account")); });
    // Found again by its object name because the helper returns nothing; the name must match the
    // one passed above. Its colours come from the theme, so they are set in a restyle closure and
    // not passed to the helper.
    auto* remove = body->findChild<AccountActionTile*>("settings_account_delete_item");
    restyles_.append([this, remove = QPointer<AccountActionTile>(remove)] {
        if (!remove) return;
        const QColor error = themeDataOf(this).scheme.error;
        QColor border = error;
        // An alpha of 150 out of 255 draws the border at about 59 percent of the error colour.
        border.setAlpha(150);
        remove->setColors(error, border);
    });
    restyles_.back()();
    auto* card = new BrandedSurfaceCard(body, QMargins(16, 14, 16, 16),
                                        SettingsSectionPresentation::label(SettingsSectionId::conta));
    card->setObjectName("settings_section_account_card");
    return card;
}

QCoro::Task<void> SettingsScreen::confirmAndHandleLogout() {
    // The screen can be destroyed while the dialog is open. The guard lives in the coroutine's own
    // frame, so it can still be read when this no longer points to a live object.
    QPointer<SettingsScreen> self(this);
    auto* dialog = new QuestionDialog(QStringLiteral("settings_logout_confirm"),
                                      {LandingTexts::accountLogoutDialogTitle(),
                                       LandingTexts::accountLogoutDialogMessage(), LandingTexts::accountCancelButton(),
                                       LandingTexts::accountLogoutConfirmButton()},
                                      QuestionDialog::Tone::danger);
    if (auto* cancel = dialog->findChild<QAbstractButton*>("settings_logout_confirm_cancel"))
        cancel->setObjectName("settings_logout_confirm_cancel_button");
    if (auto* confirm = dialog->findChild<QAbstractButton*>("settings_logout_confirm_confirm"))
        confirm->setObjectName("settings_logout_confirm_confirm_button");
    const std::optional<QVariant> answer = co_await ModalDialog::open(this, dialog, QStringLiteral("settings_logout"));
    // The guard is tested first. No answer and an answer of false both end here, so the sign-out
    // needs an explicit true.
    if (!self || !answer || !answer->toBool()) co_return;
    co_await self->handleLogout();
}

QCoro::Task<void> SettingsScreen::handleLogout() {
    QPointer<SettingsScreen> self(this);
    AuthProvider& account = scope_.account();
    // Clears an earlier failure first, so that the one read after the sign-out is not left over
    // from a previous action.
    account.clearError();
    co_await account.signOutAsync();
    // Tested before the members are used again, since scope_ and navigator_ belong to a screen
    // that may be gone by now.
    if (!self) co_return;
    if (const std::optional<AuthFailure> failure = account.lastFailure()) {
        showNotification(authFailureMessage(scope_.locale().locale(), *failure), this);
        // On failure the user stays on this screen with the message; the login route is opened
        // when no failure was recorded.
        co_return;
    }
    navigator_.pushNamedAndRemoveUntil(QStringLiteral("/login"), nullptr);
}

}  // namespace quorvalen

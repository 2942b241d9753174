#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "screens/settings/settings_section.h"

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace quorvalen {

class AppScope;
class BrandedBackgroundShell;
class BrandedSurfaceCard;
class LandingSettingsPanel;
class Navigator;
class SettingsScreenState;
class SettingsSectionButton;

// The settings hub of route "/settings": a rail of eight sections (tabs in a narrow window) beside
// the active one. Six sections are the lab's settings panel; appearance and account are built here.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    // The rail's width for a content width; 0 for the tabs layout.
    static int railWidthFor(int contentWidth);

    SettingsScreen(AppScope& scope, Navigator& navigator, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    SettingsScreenState& state() const { return *state_; }
    LandingSettingsPanel* panel() const { return panel_; }
    QWidget* body() const { return body_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class Frame { none, loading, tabs, rail };
    void scheduleRebuild();
    void rebuild();
    void buildFrame(Frame frame, int railWidth);
    QWidget* buildSectionRail(int width);
    QWidget* buildUprightTabs();
    SettingsSectionButton* buildSectionButton(SettingsSectionId section, bool compact);
    void buildActiveSectionPanel();
    QWidget* buildAppearanceSectionPanel();
    QWidget* buildAccountSectionPanel();
    void retranslate();
    QCoro::Task<void> confirmAndHandleLogout();
    QCoro::Task<void> handleLogout();

    AppScope& scope_;
    Navigator& navigator_;
    SettingsScreenState* state_;
    BrandedBackgroundShell* shell_;
    QWidget* body_;
    QVBoxLayout* bodyLayout_;
    QWidget* frame_ = nullptr;
    Frame builtFrame_ = Frame::none;
    int builtRailWidth_ = -1;
    BrandedSurfaceCard* rail_ = nullptr;
    QList<QPair<SettingsSectionId, SettingsSectionButton*>> buttons_;
    QVBoxLayout* sectionHost_ = nullptr;
    QPointer<LandingSettingsPanel> panel_;
    QPointer<QWidget> ownSection_;
    bool rebuildPending_ = false;
    // Re-applies the theme's colours to the own sections' labels on every palette change.
    QList<std::function<void()>> restyles_;
};

}  // namespace quorvalen

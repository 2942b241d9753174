/*
 * Builds the home stage with its doors, entries and routes inside a themed window, so that tests
 * can run it on virtual time. StageRig's constructor sets the global motion switch, wires the
 * navigator, fills the stage, pushes it as page "/" and shows the window; tests then move time
 * through the scheduler. The resource call stands outside the namespace because Q_INIT_RESOURCE
 * needs that. The motion switch is shared by the whole process, so the destructor turns it back
 * on.
 */
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "core/motion/motion_settings.h"
#include "navigation/navigator.h"
#include "screens/initial/stage/home_stage.h"
#include "support/virtual_scheduler.h"
#include "theme/app_theme.h"
#include "widgets/line_icon.h"

// The compiled-in assets live in the application's static library.
inline void initStageAssets() { Q_INIT_RESOURCE(app_assets); }

namespace quorvalen::testing {

// A window root under a chosen theme.
class ThemedHost : public QWidget, public ThemeScope {
public:
    explicit ThemedHost(bool dark) : data_(dark ? AppTheme::dark() : AppTheme::light()) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    const AppThemeData& themeData() const override { return data_; }
    // As the application root does on a theme change: the palette tells every widget below.
    void setDark(bool dark) {
        // The data is replaced before the palette is set: setPalette() sends change events to the
        // widgets below at once, and those that ask themeData() then have to get the new theme.
        data_ = dark ? AppTheme::dark() : AppTheme::light();
        setPalette(data_.palette());
    }

private:
    AppThemeData data_;
};

// Four entries, without kivo, in the order in which cards are counted by index. They mix present
// and absent tags and details; the empty braces are unset optionals.
inline std::vector<StageEntry> homeEntries() {
    return {{StageEntryKind::alignment, "Guided alignment", QString("AI"), QString("Last plan 2 days ago"),
             QString("Your last alignment plan was made 2 days ago"), false, false},
            {StageEntryKind::measurement, "Measurement lab", QString("RTA"), QString("12 measurements"), {}, false,
             false},
            {StageEntryKind::soundProfile, "Sound profile test", {}, QString("No test yet"), {}, false, false},
            {StageEntryKind::settings, "Settings", {}, QString("Theme, language, account"), {}, false, false}};
}

// Holds a route for kivo as well, so a test can add that entry without changing the map.
inline QHash<StageEntryKind, QString> homeRoutes() {
    return {{StageEntryKind::alignment, "/ai-alignment"},
            {StageEntryKind::measurement, "/landing"},
            {StageEntryKind::soundProfile, "/sound-profile"},
            {StageEntryKind::settings, "/settings"},
            {StageEntryKind::kivo, "/kivo-dj"}};
}

// The stage as the home screen builds it, inside a navigator page, on virtual time.
struct StageRig {
    // Declared first and so destroyed last: the host, and the widgets in it that refer to the
    // scheduler, are gone by then.
    VirtualScheduler scheduler;
    ThemedHost host;
    Navigator* navigator;
    HomeStage* stage;
    QStringList built;
    bool animations_ = true;

    explicit StageRig(QSize size = {1280, 720}, bool dark = true, bool animations = true)
        : host(dark), navigator(new Navigator), stage(nullptr) {
        // Has to run before the logo is loaded from its ":/" path below, which would otherwise
        // give a null pixmap.
        initStageAssets();
        animations_ = animations;
        MotionSettings::setAnimationsEnabled(animations);
        host.layout()->addWidget(navigator);
        navigator->setTransitionScheduler(&scheduler);
        // The lambda captures this, so a rig must stay where it was built. Routes get plain
        // labelled pages, and their names are collected in built in the order they were asked for.
        navigator->setRouteBuilder([this](const QString& name, const QVariant&) -> QWidget* {
            built << name;
            auto* page = new QLabel(name);
            page->setAlignment(Qt::AlignCenter);
            page->setAutoFillBackground(true);
            return page;
        });
        stage = new HomeStage(scheduler);
        auto* logo = new QLabel;
        logo->setAlignment(Qt::AlignCenter);
        logo->setPixmap(QPixmap(":/assets/images/home/stage/logo.webp").scaledToHeight(44, Qt::SmoothTransformation));
        stage->setLogo(logo);
        const QColor ink = dark ? QColor(Qt::white) : QColor(0x1C, 0x1C, 0x20);
        auto* language = new QToolButton;
        language->setIcon(lineIcon(LineIconKind::language, ink, 22));
        language->setFixedSize(44, 44);
        language->setAutoRaise(true);
        language->setObjectName("initial_language_button");
        auto* privacy = new QToolButton;
        privacy->setIcon(lineIcon(LineIconKind::shield, ink, 22));
        privacy->setFixedSize(44, 44);
        privacy->setAutoRaise(true);
        stage->setActions({language, privacy});
        auto* pill = new QPushButton("Processor ready");
        pill->setObjectName("initial_processor_pill");
        stage->setPill(pill);
        auto* signIn = new QPushButton("Sign in");
        signIn->setMinimumHeight(48);
        stage->setSignInDoor(signIn);
        stage->setRoutes(homeRoutes());
        stage->setEntries(homeEntries());
        stage->setSignedIn(true);
        stage->setReady(true);
        stage->setOnShow(true);
        navigator->pushPage(stage, "/");
        host.resize(size);
        host.show();
        scheduler.runDue();
    }
    ~StageRig() { MotionSettings::setAnimationsEnabled(true); }

    // Ends the intro at once (a quiet moment) and lets a turn finish.
    void settle() {
        // Refreshing with animations off lets the stage jump to its end state. The second refresh
        // puts the rig's own choice back, which may itself be off, before the 900 ms pass.
        MotionSettings::setAnimationsEnabled(false);
        stage->refreshMotion();
        MotionSettings::setAnimationsEnabled(animations_);
        stage->refreshMotion();
        scheduler.advance(Millis(900));
    }
    QPoint cardCentre(int index) const {
        const StageCardSize size = stage->cardSize();
        // The card's middle is mapped through its transform, perspective included, so the point is
        // where the card is seen and can be clicked.
        const QPointF centre = stage->cardTransform(index).map(QPointF(size.width / 2, size.height / 2));
        return centre.toPoint();
    }
};

}  // namespace quorvalen::testing

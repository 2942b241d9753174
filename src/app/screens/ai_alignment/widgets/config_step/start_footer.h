/*
 * Declares a footer driven by two independent flags, busy_ from setState and landscape_ from the
 * window's size, that sends presses out through callbacks fixed at construction.
 */
#pragma once

#include <QList>
#include <QStringList>
#include <functional>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/ai_via_config.h"
#include "screens/ai_alignment/widgets/config_step/themed_section.h"

class QBoxLayout;
class QLabel;
class QPushButton;

namespace quorvalen {

class HelpButton;
class ProgressRing;

// The bar under the configuration: the start button, the demo and the line of ways without
// channels; side by side from 600 px in landscape, stacked otherwise.
class StartFooter : public ThemedSection {
    Q_OBJECT
public:
    static constexpr int kLandscapeFrom = 600;
    // Caps the content only; the bar's background still spans the full width.
    static constexpr int kMaxContentWidth = 960;
    static constexpr int kStartHeight = 52;
    static constexpr int kLandscapeStartHeight = 48;

    // Each action may be left empty; its press then does nothing.
    struct Actions {
        std::function<void()> start;
        std::function<void()> demo;
        std::function<void()> showWays;
    };

    StartFooter(Scheduler& scheduler, Actions actions, QWidget* parent = nullptr);

    void setState(bool busy, const QStringList& viasWithoutChannels, const QList<AiViaConfig>& vias);
    // The arrangement chosen at the last resize; false until a resize has found a landscape
    // window.
    bool isLandscape() const { return landscape_; }

protected:
    void applyLook() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrange();
    void fitStartLabel();

    Actions actions_;
    bool busy_ = false;
    bool landscape_ = false;
    bool arranged_ = false;
    QWidget* content_;
    QPushButton* start_;
    // A child of start_ outside any layout, so it lies over the button and is placed by hand in
    // fitStartLabel.
    ProgressRing* spinner_;
    QWidget* demoRow_;
    QPushButton* demo_;
    HelpButton* demoHelp_;
    QLabel* missing_;
};

}  // namespace quorvalen

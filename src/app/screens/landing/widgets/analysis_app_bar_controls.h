#pragma once

#include <QWidget>
#include <functional>

#include "core/time/scheduler.h"

namespace quorvalen {

class LevelsSection;
class TransportButton;

// The lab's top-bar controls: the analysis, pink-noise and help buttons and, when the width
// allows, the levels section beside them.
class AnalysisAppBarControls : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 6;
    // Three buttons with their gaps: below this width the levels section is not shown.
    static constexpr int kLevelsFromWidth = (kGap + 48) * 3;

    struct Inputs {
        bool analyzing = false;
        bool generatorActive = false;
        bool analysisTransitioning = false;
        bool generatorTransitioning = false;
    };

    AnalysisAppBarControls(Scheduler& scheduler, LevelsSection* levels, std::function<void()> onToggleAnalysis,
                           std::function<void()> onToggleGenerator, std::function<void()> onHelp,
                           QWidget* parent = nullptr);

    void setInputs(const Inputs& inputs);
    TransportButton* analysisButton() const { return analysis_; }
    TransportButton* generatorButton() const { return generator_; }
    TransportButton* helpButton() const { return help_; }
    LevelsSection* levels() const { return levels_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    Inputs inputs_;
    TransportButton* analysis_;
    TransportButton* generator_;
    TransportButton* help_;
    LevelsSection* levels_;
};

}  // namespace quorvalen

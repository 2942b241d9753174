/*
 * Lays out a row of three buttons, for analysis, generator and help, with the levels section
 * filling the remaining width. Clicks go straight out through the callbacks and change nothing
 * here; the owner answers by passing new Inputs, which refresh turns into icons, colours and
 * tooltips. Colours come from the surrounding theme, so refresh does nothing until the widget sits
 * under one and is run again when it is shown, reparented or gets a new palette.
 */
#include "screens/landing/widgets/analysis_app_bar_controls.h"

#include <QEvent>
#include <QHBoxLayout>

#include "screens/landing/widgets/levels_section.h"
#include "screens/landing/widgets/transport_button.h"
#include "theme/app_theme.h"
#include "utils/landing_texts.h"

namespace quorvalen {

AnalysisAppBarControls::AnalysisAppBarControls(Scheduler& scheduler, LevelsSection* levels,
                                               std::function<void()> onToggleAnalysis,
                                               std::function<void()> onToggleGenerator,
                                               std::function<void()> onHelp, QWidget* parent)
    : QWidget(parent),
      analysis_(new TransportButton(scheduler)),
      generator_(new TransportButton(scheduler)),
      help_(new TransportButton(scheduler)),
      levels_(levels) {
    setObjectName("analysis_appbar_controls");
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* row = new QWidget(this);
    row->setObjectName("analysis_appbar_controls_row");
    auto* buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(kGap);
    analysis_->setObjectName("analysis_appbar_btn_transport");
    generator_->setObjectName("analysis_appbar_btn_pink_noise");
    buttons->addWidget(analysis_);
    buttons->addWidget(generator_);
    help_->setObjectName("analysis_appbar_btn_help");
    buttons->addWidget(help_);
    buttons->addSpacing(kGap);
    outer->addWidget(row);
    // The levels section is built elsewhere and passed in; from here on this widget is its parent
    // and deletes it along with itself.
    levels_->setParent(this);
    outer->addWidget(levels_, 1);
    // The analysis and generator callbacks are called unchecked and must be set; only the help
    // callback may be empty.
    connect(analysis_, &QAbstractButton::clicked, this, [cb = std::move(onToggleAnalysis)] { cb(); });
    connect(generator_, &QAbstractButton::clicked, this, [cb = std::move(onToggleGenerator)] { cb(); });
    connect(help_, &QAbstractButton::clicked, this, [cb = std::move(onHelp)] {
        if (cb) cb();
    });
    refresh();
}

void AnalysisAppBarControls::setInputs(const Inputs& inputs) {
    inputs_ = inputs;
    refresh();
}

void AnalysisAppBarControls::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Below kLevelsFromWidth the levels section is hidden and the buttons keep the bar to
    // themselves; this is decided anew on each resize.
    levels_->setVisible(width() >= kLevelsFromWidth);
}

void AnalysisAppBarControls::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new parent may bring a theme within reach for the first time, and a palette change may
    // mean other colours.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) refresh();
}

void AnalysisAppBarControls::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void AnalysisAppBarControls::refresh() {
    if (!findThemeData(this)) return;  // coloured once it is inside the application
    const QuorvalenTheme& colors = themeDataOf(this).colors;
    const Inputs& in = inputs_;
    // During a transition the analyzing flag picks the direction: set, the tooltip says stopping;
    // clear, it says starting. The icon follows the same flag, stop when set and play when clear.
    analysis_->setState(in.analyzing, in.analysisTransitioning, !in.analysisTransitioning,
                        in.analyzing ? LineIconKind::stop : LineIconKind::play, colors.analysisControl);
    analysis_->setToolTip(in.analysisTransitioning
                              ? (in.analyzing ? LandingTexts::stopAnalysisTransitionButton()
                                              : LandingTexts::startAnalysisTransitionButton())
                              : (in.analyzing ? LandingTexts::stopAnalysisButton() : LandingTexts::startAnalysisButton()));
    generator_->setState(in.generatorActive, in.generatorTransitioning, !in.generatorTransitioning,
                         in.generatorActive ? LineIconKind::speakerOff : LineIconKind::equalizer, colors.pinkNoiseChip);
    generator_->setToolTip(in.generatorTransitioning
                               ? (in.generatorActive ? LandingTexts::pinkNoiseStoppingButton()
                                                     : LandingTexts::pinkNoiseStartingButton())
                               : (in.generatorActive ? LandingTexts::pinkNoiseOffButton()
                                                     : LandingTexts::pinkNoiseOnButton()));
    help_->setState(false, false, true, LineIconKind::help, colors.accent);
    help_->setToolTip(LandingTexts::helpTooltip());
}

}  // namespace quorvalen

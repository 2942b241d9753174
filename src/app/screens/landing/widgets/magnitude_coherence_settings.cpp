/*
 * Pairs a switch with a threshold slider and reports both values whenever the user changes either.
 * The two signal handlers update the local copies before calling the owner; setInputs carries
 * values the other way, from the owner into the controls. applyLook renews the texts and colours
 * after construction, new inputs, and palette or language changes.
 */
#include "screens/landing/widgets/magnitude_coherence_settings.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "screens/landing/dialogs/lab_controls.h"
#include "screens/landing/dialogs/lab_dialog_styles.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "utils/landing_texts.h"

namespace quorvalen {

MagnitudeCoherenceSettings::MagnitudeCoherenceSettings(bool hide, double threshold, OnChanged onChanged, QWidget* parent)
    : QWidget(parent),
      hide_(hide),
      threshold_(threshold),
      onChanged_(std::move(onChanged)),
      switch_(new LabSwitchTile("hide_magnitude_low_coherence_switch", LandingTexts::hideMagnitudeLowCoherenceLabel(),
                                hide, this)),
      thresholdText_(new QLabel(this)),
      slider_(new LabUnitSlider("magnitude_coherence_threshold_slider", threshold, this)),
      note_(new QLabel(this)) {
    setObjectName("magnitude_coherence_settings");
    thresholdText_->setObjectName("magnitude_coherence_threshold_text");
    slider_->setThumbLabelShown(true);
    note_->setWordWrap(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(switch_);
    column->addWidget(thresholdText_);
    column->addWidget(slider_);
    column->addWidget(note_);
    connect(switch_, &QAbstractButton::toggled, this, [this](bool on) {
        hide_ = on;
        if (onChanged_) onChanged_(hide_, threshold_);
    });
    connect(slider_, &QSlider::valueChanged, this, [this] {
        // The value is read back from the slider, so the owner gets the position the slider really
        // holds. The text is renewed before the owner is called.
        threshold_ = slider_->unitValue();
        applyLook();
        if (onChanged_) onChanged_(hide_, threshold_);
    });
    applyLook();
}

void MagnitudeCoherenceSettings::setInputs(bool hide, double threshold) {
    hide_ = hide;
    threshold_ = threshold;
    {
        // setChecked would otherwise emit toggled and send the owner's own value back to it.
        const QSignalBlocker quiet(switch_);
        switch_->setChecked(hide);
    }
    slider_->setUnitValue(threshold);
    applyLook();
}

void MagnitudeCoherenceSettings::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange) applyLook();
    QWidget::changeEvent(event);
}

void MagnitudeCoherenceSettings::applyLook() {
    switch_->setText(LandingTexts::hideMagnitudeLowCoherenceLabel());
    // Affects the text alone; threshold_ stays as given. 0.756 reads as 76, 1.4 as 100, and NaN or
    // infinity as 0.
    const double shown = std::isfinite(threshold_) ? std::clamp(threshold_, 0.0, 1.0) : 0.0;
    thresholdText_->setText(LandingTexts::magnitudeCoherenceThreshold(int(std::lround(shown * 100))));
    note_->setText(LandingTexts::magnitudeCoherenceNote());
    // The texts above are set even without theme data, so the labels have their content before
    // they can be coloured.
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    styleLabel(thresholdText_, colors.textPrimary, 13, 500);
    styleLabel(note_, colors.textSecondary, 12);
}

}  // namespace quorvalen

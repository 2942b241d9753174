#pragma once

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/audio_device.h"
#include "utils/analysis_config.h"

class QComboBox;

namespace quorvalen {

// Controls of the lab's quick settings, shared by the tuning dialog and the settings panel. Each
// shows the value it is given and calls its action with every new value the user picks.

using DropdownItems = QList<QPair<QString, QVariant>>;
// One item per pair, the label on one line; the closed box elides it.
void buildDropdownItems(QComboBox* combo, const DropdownItems& items);

QWidget* buildAveragingControls(QWidget* context, double seconds, std::function<void(double)> onChanged);
QWidget* buildSmoothingControl(QWidget* context, int divisions, std::function<void(int)> onChanged);
QWidget* buildAnalysisModeControl(QWidget* context, LandingAnalysisMode mode,
                                  std::function<void(LandingAnalysisMode)> onChanged,
                                  const QString& key = QStringLiteral("realtime_analysis_mode_dropdown"));
// The dropdown of input devices, or the centred no-device text when the list is empty. Shown as
// selected: the given id when a device has it, else the first device.
QWidget* buildRealtimeInputInterfaceControl(QWidget* context, const QList<AudioDevice>& devices,
                                            const std::optional<QString>& selectedId,
                                            std::function<void(QString)> onChanged);
QWidget* buildRealtimeInstantDelayOverlayToggle(QWidget* context, bool on, std::function<void(bool)> onChanged);
QWidget* buildRealtimeCoherenceOverlayToggle(QWidget* context, bool on, std::function<void(bool)> onChanged);
QWidget* buildPinkNoiseVolumeControl(QWidget* context, double volume, std::function<void(double)> onChanged);
// A row with the label, a swatch and a chevron; a tap opens the colour picker and calls the
// action only with a colour that differs from the shown one.
QWidget* buildCurveColorPicker(const QString& key, QWidget* context, const QString& label,
                               std::function<void(QColor)> onChanged, const QColor& color);

// The smoothing values offered (0 = off) and the averaging time constants in seconds.
const QList<int>& smoothingChoices();
const QList<double>& averagingChoices();

}  // namespace quorvalen

#pragma once

#include <QString>

class QWidget;

namespace quorvalen::processor_tab_texts {

// The texts of the manual processor tabs in the language of the widget's screen (the active language
// without one): Portuguese, Spanish, otherwise English.
QString master(const QWidget* widget);
QString masterLocked(const QWidget* widget);
QString masterWaiting(const QWidget* widget);
QString queued(const QWidget* widget);
QString mute(const QWidget* widget);
QString noCrossover(const QWidget* widget);
QString cutFrequency(const QWidget* widget);
QString highPassTitle(const QWidget* widget);
QString lowPassTitle(const QWidget* widget);
QString resetCrossover(const QWidget* widget);
QString maximumDelay(const QWidget* widget);

}  // namespace quorvalen::processor_tab_texts

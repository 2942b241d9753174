#pragma once

#include <QString>

class QWidget;

namespace quorvalen::quick_panel_texts {

// The texts of the quick panel and its input row in the language of the widget's screen (the active
// language without one): Portuguese, Spanish, otherwise English.
QString processor(const QWidget* widget);
QString reread(const QWidget* widget);
QString disconnect(const QWidget* widget);
// 0 Status, 1 Gain, 2 Crossover, 3 Delay, 4 Phase.
QString tab(const QWidget* widget, int index);
// "master " with its trailing space.
QString masterPrefix(const QWidget* widget);
QString muted(const QWidget* widget);
QString noWayPlaying(const QWidget* widget);
QString input(const QWidget* widget);
QString phoneSound(const QWidget* widget);
QString thisPhone(const QWidget* widget);

}  // namespace quorvalen::quick_panel_texts

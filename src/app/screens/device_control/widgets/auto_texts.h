#pragma once

#include <QString>
#include <vector>

#include "screens/device_control/models/alignment_plan.h"

class QWidget;

namespace quorvalen {

// The display label of a plan way: "Way " and its position counted from 1, or the id itself when
// the plan has no way with that id.
QString planViaLabel(const std::vector<ViaTarget>& vias, const QString& viaId);

// The texts of the automatic-mode screen in the widget's language.
namespace auto_texts {

QString noPlanTitle(const QWidget* w);
QString noPlanText(const QWidget* w);
QString mappingTitle(const QWidget* w);
QString mappingText(const QWidget* w);
QString noChannel(const QWidget* w);
QString refusedTitle(const QWidget* w);
QString warningsTitle(const QWidget* w);
QString start(const QWidget* w);
QString missingWays(const QWidget* w);
QString nothingToDo(const QWidget* w);
QString skip(const QWidget* w);
QString apply(const QWidget* w);
QString nextStep(const QWidget* w);
QString restoreIncomplete(const QWidget* w);
QString applied(const QWidget* w);
QString appliedText(const QWidget* w, int ok);
QString pending(const QWidget* w);
QString pendingText(const QWidget* w, int ok, int failed);
QString restorePrevious(const QWidget* w);

}  // namespace auto_texts
}  // namespace quorvalen

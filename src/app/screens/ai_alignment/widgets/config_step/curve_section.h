#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/widgets/config_step/themed_section.h"

class QLabel;
class QSlider;

namespace quorvalen {

class ChoiceCard;
class CurveSketch;

// The target curve of the alignment: three cards "Neutral", "Extra bass", "EX - Effect" with their
// sketches, and the sliders of the gains the chosen kind uses.
class CurveSection : public ThemedSection {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(QString)> chooseKind;
        std::function<void(double)> setBass;
        std::function<void(double)> setTreble;
    };

    CurveSection(Scheduler& scheduler, Actions actions, QWidget* parent = nullptr);

    void setState(const QString& kind, double boostDb, double trebleDb, int wayCount);

protected:
    void applyLook() override;

private:
    Actions actions_;
    QString kind_;
    QList<ChoiceCard*> cards_;
    QList<CurveSketch*> sketches_;
    QList<QLabel*> cardLabels_;
    QLabel* bassLine_;
    QSlider* bass_;
    QLabel* trebleLine_;
    QSlider* treble_;
    QLabel* twoWays_;
};

}  // namespace quorvalen

#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/ai_via_config.h"
#include "screens/ai_alignment/models/kept_gains_reading.h"
#include "screens/ai_alignment/models/pending_interrupt.h"

class QBoxLayout;
class QPushButton;

namespace quorvalen {

struct QuorvalenTheme;

// The service's proposal for one stage as numbers to check, its reasons, and the answers.
class ProposalStepView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 960;
    // From this width the actions stand on one row.
    static constexpr int kOneRowWidth = 600;

    struct Inputs {
        PendingInterrupt interrupt;
        bool busy = false;
        QList<AiViaConfig> vias;
        std::function<void()> onApprove;
        std::function<void()> onReject;
        // Present only when the service offers the alternative.
        std::function<void()> onMeasureAgain;
        std::function<void()> onContinueUnchanged;
        bool gainsKept = false;
        std::optional<KeptGainsReading> keptGains;
        std::optional<QString> errorMessage;
        // False when the same question is shown again: the cards stand in place at once.
        bool enters = true;
    };

    ProposalStepView(Scheduler& scheduler, Inputs inputs, const QWidget* context, QWidget* parent = nullptr);

    static QString stageTitle(int stage, const QWidget* context);
    // The warning colour for a cut, the success colour otherwise.
    static QColor gainColor(const nlohmann::json& decision, const QuorvalenTheme& colors);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* body(const QWidget* context);
    QWidget* gainBody(const nlohmann::json& proposal, const QWidget* context);
    QWidget* crossoverBody(const nlohmann::json& proposal, const QWidget* context);
    QWidget* alignmentBody(const nlohmann::json& proposal, const QWidget* context);
    // A card entering after the ones before it.
    QWidget* entering(QWidget* card, int index, Millis base, double rise);
    QWidget* actions(const QWidget* context);
    void arrangeActions();

    Scheduler& scheduler_;
    Inputs inputs_;
    QPushButton* approve_ = nullptr;
    QList<QPushButton*> secondary_;
    QWidget* actionArea_ = nullptr;
    std::optional<bool> oneRow_;
};

}  // namespace quorvalen

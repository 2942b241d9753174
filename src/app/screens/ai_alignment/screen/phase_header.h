#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "screens/ai_alignment/models/ai_alignment_flow_state.h"

class QLabel;

namespace quorvalen {

// Where the session stands, 0.05..1 of the way; none when the header shows nothing (no session,
// a terminal session, or the configuration and loading steps).
std::optional<double> phaseProgress(const AiAlignmentFlowState& state);
// The phase's name in the widget's language.
QString phaseLabel(const QWidget* widget, const AiAlignmentFlowState& state);

// A thin rounded progress bar with the phase's name beside it.
class PhaseHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 6;

    explicit PhaseHeader(QWidget* parent = nullptr);
    void setState(const AiAlignmentFlowState& state);
    double progress() const { return progress_; }
    QString label() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    QWidget* bar_;
    QLabel* label_;
    double progress_ = 0;
};

}  // namespace quorvalen

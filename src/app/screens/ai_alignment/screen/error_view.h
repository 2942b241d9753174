#pragma once

#include <QWidget>
#include <functional>

#include "screens/ai_alignment/models/ai_alignment_flow_state.h"

class QLabel;
class QPushButton;

namespace quorvalen {

// A failed step: the badge, "Oops, something went wrong", the message and its details, then
// "Try again" when a retry is offered and always "End session".
class ErrorView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 560;

    // No retry button when retry is empty.
    ErrorView(const AiAlignmentFlowState& state, std::function<void()> retry, std::function<void()> end,
              QWidget* parent = nullptr);
    QString details() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    QWidget* badge_;
    QLabel* title_;
    QLabel* details_;
    QPushButton* retry_ = nullptr;
    QPushButton* end_;
};

}  // namespace quorvalen

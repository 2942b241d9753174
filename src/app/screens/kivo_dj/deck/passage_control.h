#pragma once

#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;

namespace quorvalen {

class AutoTransitionController;
class KivoPressable;

// The automatic transition's toggle with its direction, progress and a short status line.
class PassageControl : public QWidget {
    Q_OBJECT
public:
    explicit PassageControl(AutoTransitionController& controller, QWidget* parent = nullptr);

    // The status line's reason in amber, or none.
    std::optional<QString> reason() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    AutoTransitionController& controller_;
    KivoPressable* toggle_;
    QWidget* face_;
    QWidget* swapIcon_;
    QLabel* outgoing_;
    QProgressBar* progress_;
    QLabel* incoming_;
    QLabel* text_;
};

}  // namespace quorvalen

#pragma once

#include <QWidget>

class QLabel;

namespace quorvalen {

class Scheduler;

// While the session ends: a spinning ring over "Ending the session…".
class LeavingView : public QWidget {
    Q_OBJECT
public:
    explicit LeavingView(Scheduler& scheduler, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyLook();
    QLabel* text_;
};

}  // namespace quorvalen

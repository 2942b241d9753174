#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "core/time/scheduler.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace quorvalen {

class AutoApplyController;
class DoneView;
class FramedCard;
class LineIcon;
class ProgressRing;
class StepProgress;
class WriteRow;

// A column in a box at most maxWidth wide, centred across the view and placed a third of the way down.
QVBoxLayout* centredColumn(QWidget* view, int maxWidth);

// The automatic mode's steps: the progress segments, then the current step's writes with their
// actions ("dc_auto_apply", "dc_auto_next"), or the done view once every step is passed. refresh()
// follows the controller in place; the write rows are rebuilt only when the step's list changes.
class StepsView : public QWidget {
    Q_OBJECT
public:
    StepsView(std::shared_ptr<AutoApplyController> controller, Scheduler& scheduler, QWidget* parent = nullptr);
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuildRows();

    std::shared_ptr<AutoApplyController> controller_;
    Scheduler& scheduler_;
    StepProgress* progress_;
    QStackedLayout* pages_;
    QScrollArea* scroll_;
    DoneView* done_;
    QLabel* title_;
    QLabel* subtitle_;
    FramedCard* nothing_;
    QLabel* nothingText_;
    QVBoxLayout* rowsLayout_;
    std::vector<WriteRow*> rows_;
    int rowsRevision_ = -1;
    int rowsIndex_ = -1;
    QLabel* message_;
    ProgressRing* spinner_;
    QPushButton* skip_;
    QPushButton* apply_;
    QPushButton* next_;
};

}  // namespace quorvalen

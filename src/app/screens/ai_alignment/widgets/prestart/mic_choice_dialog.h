#pragma once

#include <QList>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/mic_option.h"
#include "widgets/modal_dialog.h"

class QLabel;
class QPushButton;

namespace quorvalen {

class LineIcon;
class MicTile;

// Which microphone (or audio interface) to measure with: one tile per option, as many a row as the
// screen holds; "Continue" answers the marked option (as its index in the question), dismissed none.
class MicChoiceDialog : public ModalDialog {
    Q_OBJECT
public:
    static constexpr int kSideMargin = 16;
    static constexpr int kTopMargin = 24;
    static constexpr int kInner = 16;
    static constexpr int kGap = 12;

    MicChoiceDialog(Scheduler& scheduler, MicQuestion question, int screenWidth, QWidget* parent = nullptr);

    // The width of the tiles' rows for a screen of that width.
    static int contentWidth(int screenWidth, int optionCount);

    const MicOption& marked() const { return marked_; }
    const QList<MicTile*>& tiles() const { return tiles_; }
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void mark(const MicOption& option);
    void applyLook();

    MicQuestion question_;
    MicOption marked_;
    int contentWidth_;
    QList<MicTile*> tiles_;
    LineIcon* icon_;
    QLabel* title_;
    QPushButton* continue_;
    QWidget* content_;
};

}  // namespace quorvalen

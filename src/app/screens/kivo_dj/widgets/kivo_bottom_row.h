#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "core/time/scheduler.h"
#include "screens/kivo_dj/layout/kivo_stage_form.h"
#include "screens/kivo_dj/state/kivo_region_views.h"

namespace quorvalen {

class KivoBottomPad;
class KivoModularSlots;
class LiveVoice;

// The row of big pads along the bottom of the desk: the jingle pads, the live-voice pad, an
// optional extra control and the jingle list button. Everything comes from its inputs; rebuilding
// with a new view keeps each pad, so a running countdown goes on. With slots whose modules give
// phone bottom pages, the row shows those pages instead.
class KivoBottomRow : public QWidget {
    Q_OBJECT
public:
    // The jingle list panel for the list button's place on screen (its top-left corner).
    using PanelBuilder = std::function<QWidget*(QPoint screenPosition)>;

    struct Inputs {
        KivoBottomRowView view;
        KivoStageForm stageForm = KivoStageForm::tabletWide;
        std::function<void(int pad)> onJingle;
        PanelBuilder jinglesPanel;
        QWidget* extra = nullptr;  // taken over by the row
        const KivoModularSlots* moduleSlots = nullptr;  // "slots" is a Qt keyword
        LiveVoice* liveVoice = nullptr;
    };

    static constexpr int kGap = 8;
    static constexpr int kNarrow = 600;

    KivoBottomRow(Inputs inputs, Scheduler& scheduler, QWidget* parent = nullptr);

    // A new view for the jingle pads.
    void setView(const KivoBottomRowView& view);

    static QString jingleKey(int pad) { return QStringLiteral("kivoDjJingle") + QString::number(pad); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool phone() const { return inputs_.stageForm == KivoStageForm::phone; }
    int iconSize() const { return phone() ? 24 : 32; }
    void buildJinglePads();
    void refreshJingles();
    void refreshVoice();
    void openList();
    void place();

    Inputs inputs_;
    Scheduler& scheduler_;
    QWidget* pages_ = nullptr;
    QList<KivoBottomPad*> jinglePads_;
    KivoBottomPad* voicePad_ = nullptr;
    KivoBottomPad* listButton_ = nullptr;
    QPointer<LiveVoice> liveVoice_;
};

}  // namespace quorvalen

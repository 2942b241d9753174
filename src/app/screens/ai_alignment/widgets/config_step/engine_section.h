#pragma once

#include <functional>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/alignment_engine_kind.h"
#include "screens/ai_alignment/widgets/config_step/themed_section.h"

class QLabel;

namespace quorvalen {

class ChoiceCard;
class FrameAnimation;
class InfoChip;
class LineIcon;

// Under the sweep engine's choice: how to connect, what the sweep cannot measure, and a warning
// while the sound comes out of the phone itself.
class SweepNotices : public ThemedSection {
    Q_OBJECT
public:
    explicit SweepNotices(QWidget* parent = nullptr);
    void setSpeakerRoute(bool onSpeaker);

protected:
    void applyLook() override;

private:
    LineIcon* icon_;
    QLabel* guidance_;
    InfoChip* routeWarning_;
};

// The measuring engine: the two choices, the input-source question under them and, for the
// sweep, its notices, which open downwards over 200 ms.
class EngineSection : public ThemedSection {
    Q_OBJECT
public:
    static constexpr Millis kGrow{200};

    // The section takes ownership of question.
    EngineSection(Scheduler& scheduler, QWidget* question, std::function<void(AlignmentEngineKind)> select,
                  QWidget* parent = nullptr);

    void setState(AlignmentEngineKind engine, bool onSpeaker);

protected:
    void applyLook() override {}

private:
    void fitNotices();

    std::function<void(AlignmentEngineKind)> select_;
    ChoiceCard* interface_;
    ChoiceCard* sweep_;
    SweepNotices* notices_;
    QWidget* noticeBox_;
    FrameAnimation* grow_;
    bool showsNotices_ = false;
};

}  // namespace quorvalen

#pragma once

#include <QList>
#include <functional>
#include <memory>
#include <optional>

#include "screens/ai_alignment/models/alignment_engine_kind.h"
#include "screens/ai_alignment/widgets/config_step/themed_section.h"
#include "screens/device_control/models/input_source.h"

class QLabel;

namespace quorvalen {

class ProcessorConnection;
class SourceChip;

// Which input of the connected processor the session measures from: one chip per source the
// processor could use, the marked one selected. Shows nothing without a processor that has inputs.
class InputSourceQuestion : public ThemedSection {
    Q_OBJECT
public:
    using Answer = std::function<void(std::optional<InputSource>)>;

    InputSourceQuestion(std::shared_ptr<ProcessorConnection> connection, Answer answer, QWidget* parent = nullptr);
    ~InputSourceQuestion() override;

    void setState(AlignmentEngineKind engine, bool locked, std::optional<InputSource> answer);
    // The chip of a source, none when it is not offered.
    SourceChip* chipFor(InputSource source) const;

protected:
    void applyLook() override;

private:
    void onConnectionChanged();
    void rebuild();

    std::shared_ptr<ProcessorConnection> connection_;
    Answer answerAction_;
    AlignmentEngineKind engine_ = AlignmentEngineKind::interface;
    bool locked_ = false;
    std::optional<InputSource> answer_;
    QWidget* row_;
    QLabel* label_;
    QList<SourceChip*> chips_;
};

}  // namespace quorvalen

#pragma once

#include <QList>
#include <functional>

#include "screens/ai_alignment/models/ai_via_config.h"
#include "screens/ai_alignment/widgets/config_step/themed_section.h"

class QAbstractButton;
class QVBoxLayout;

namespace quorvalen {

// How many ways the system has (2 to 5) and, below the offer of the processor's declared system, the
// editor of the declared ways. Holds no list of its own.
class ViasSection : public ThemedSection {
    Q_OBJECT
public:
    // The section takes ownership of takeOver and editor.
    ViasSection(QWidget* takeOver, QWidget* editor, std::function<void(int)> chooseCount, QWidget* parent = nullptr);

    void setVias(const QList<AiViaConfig>& vias);
    QAbstractButton* countSegment(int count) const;

protected:
    void applyLook() override;

private:
    std::function<void(int)> chooseCount_;
    QList<QAbstractButton*> segments_;
};

}  // namespace quorvalen

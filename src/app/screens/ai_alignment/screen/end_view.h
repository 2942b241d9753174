#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"
#include "widgets/line_icon.h"

class QLabel;
class QPushButton;

namespace quorvalen {

class FrameAnimation;
struct QuorvalenTheme;

// The card that ends a session: a round badge, the title, an optional message, the restart
// button and, when a label is given, the working-volume button. The celebration's badge grows in
// with an elastic overshoot.
class EndView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 560;
    static constexpr Millis kGrow{600};

    struct Look {
        QString key;
        LineIconKind icon;
        int iconSize;
        QColor QuorvalenTheme::*color;
        QString title;
        QString message;
        QString restartLabel;
        bool restartIcon = false;
        std::optional<QString> workingVolumeLabel;
        bool grows = false;
    };

    // The extra content, when given, stands above the restart button.
    EndView(Scheduler& scheduler, Look look, std::function<void()> restart, std::function<void()> workingVolume,
            QWidget* parent = nullptr, QWidget* extra = nullptr);

    // 0..1 and beyond while the badge overshoots.
    double badgeScale() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    Look look_;
    QWidget* badge_;
    QLabel* title_;
    QLabel* message_;
    QPushButton* restart_;
    QPushButton* workingVolume_ = nullptr;
    FrameAnimation* grow_ = nullptr;
};

// What an end view offers besides the restart: the client input-source button and the
// working-volume button (an empty action offers none).
struct EndViewExtras {
    QWidget* extra = nullptr;
    std::function<void()> workingVolume;
};

// "System aligned!": every stage approved.
EndView* celebrationView(Scheduler& scheduler, const QWidget* context, std::function<void()> restart,
                         EndViewExtras extras = {});
// "Session ended" in any other end.
EndView* terminalView(Scheduler& scheduler, const QWidget* context, std::function<void()> restart,
                      EndViewExtras extras = {});

}  // namespace quorvalen

#pragma once

#include <QColor>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "widgets/line_icon.h"

namespace quorvalen {

class FrameAnimation;

// One big pad of the bottom row: a fill that changes colour over 200 ms, a thin or lit border, an
// optional countdown bar behind the centred icon and label. Enabled exactly when it has a tap
// action (or hold actions).
class KivoBottomPad : public KivoPressable {
    Q_OBJECT
public:
    struct Look {
        QColor fill;
        LineIconKind icon = LineIconKind::musicNote;
        std::optional<QString> label;
        bool highlighted = false;
        // A countdown starts when this appears and reads it once; none removes it.
        std::optional<double> countdownSeconds;
        // Replaces everything the pad would say.
        std::optional<QString> semanticsLabel;
    };

    static constexpr Millis kFillChange{200};
    static QColor lit() { return QColor::fromRgba(0xFF00FF88); }
    static QColor edge() { return QColor::fromRgba(0xFF2A2A2E); }
    // Dark on a light fill (relative luminance above 0.4), light otherwise.
    static QColor foregroundOn(const QColor& fill);

    // onTap, or onPress with onRelease, may be empty; iconSize is 24 on the phone form, 32 otherwise.
    KivoBottomPad(Scheduler& scheduler, const QString& key, int iconSize, Look look, std::function<void()> onTap,
                  std::function<void()> onPress = {}, std::function<void()> onRelease = {}, QWidget* parent = nullptr);
    ~KivoBottomPad() override;

    void setLook(Look look);
    const Look& look() const { return look_; }
    QColor shownFill() const { return fill(); }
    QColor foreground() const { return foregroundOn(look_.fill); }
    // The countdown's share left (1 full, 0 empty); none while it has no countdown.
    std::optional<double> countdownLeft() const;

private:
    class Face;
    void applyLabel();

    Scheduler& scheduler_;
    Look look_;
    int iconSize_;
    Face* face_;
    FrameAnimation* fade_;
    QColor fadeFrom_;
    FrameAnimation* countdown_ = nullptr;
};

}  // namespace quorvalen

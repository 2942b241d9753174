#pragma once

#include <QAbstractButton>
#include <QColor>

#include "core/time/scheduler.h"

namespace quorvalen {

class FrameAnimation;

// A pill-shaped processor-channel button whose ink, fill and border glide to a new look.
class ChannelChip : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QColor ink;
        QColor fill;
        QColor border;
        bool operator==(const Look&) const = default;
    };
    static constexpr Millis kTransition{180};

    ChannelChip(const QString& text, Scheduler& scheduler, QWidget* parent = nullptr);

    // The first look is taken at once; later ones animate unless motion is reduced.
    void setLook(const Look& look);
    // The look drawn now, part way between the last two while a change runs.
    Look shownLook() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FrameAnimation* transition_;
    Look from_;
    Look target_;
    bool hasLook_ = false;
};

}  // namespace quorvalen

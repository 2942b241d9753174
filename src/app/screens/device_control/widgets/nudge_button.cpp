/*
 * Draws one minus or plus tile and turns presses and holds into steps. The NudgeButton constructor
 * hands HoldToRepeatButton a builder that makes the NudgeTile, passes its clicks on to onPressed
 * and keeps a pointer to it in tile_. State and accent then go straight to that tile: disabled, it
 * paints in muted colours and, like any disabled button, takes no clicks.
 */
#include "screens/device_control/widgets/nudge_button.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>

#include "theme/quorvalen_theme.h"
#include "widgets/hold_to_repeat_button.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

class NudgeTile : public QAbstractButton {
public:
    NudgeTile(int direction, QWidget* parent) : QAbstractButton(parent), direction_(direction) {
        setFixedSize(64, 56);
        // Pressing a tile does not take the keyboard focus from another widget.
        setFocusPolicy(Qt::NoFocus);
    }
    QColor accent;

protected:
    void paintEvent(QPaintEvent*) override {
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isEnabled() ? colors.surfaceHighest : colors.surface);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        const QColor icon = isEnabled() ? (accent.isValid() ? accent : colors.accent) : colors.textMuted;
        // The 24 by 24 icon is centred in the 64 by 56 tile: (64 - 24) / 2 is 20 and (56 - 24) / 2
        // is 16.
        paintLineIcon(painter, direction_ > 0 ? LineIconKind::plus : LineIconKind::minus,
                      QRectF(20, 16, 24, 24), icon);
    }

private:
    int direction_;
};

}  // namespace

NudgeButton::NudgeButton(Scheduler& scheduler, int direction, bool steadyRepeat, std::function<void()> onStep,
                         QWidget* parent)
    : QWidget(parent), direction_(direction) {
    setObjectName(direction > 0 ? "param_slider_plus" : "param_slider_minus");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const HoldToRepeatTiming timing = steadyRepeat ? HoldToRepeatTiming::withoutSpeedUp() : HoldToRepeatTiming{};
    repeat_ = new HoldToRepeatButton(
        scheduler, std::move(onStep),
        [this, direction](std::function<void()> onPressed) {
            auto* tile = new NudgeTile(direction, nullptr);
            tile->setObjectName("param_slider_nudge_tile");
            QObject::connect(tile, &QAbstractButton::clicked, tile, [onPressed] { onPressed(); });
            tile_ = tile;
            return tile;
        },
        timing, this);
    layout->addWidget(repeat_);
    setFixedSize(64, 56);
}

// Needs tile_, which is set only once the builder has run.
void NudgeButton::setActive(bool active) { tile_->setEnabled(active); }

bool NudgeButton::isActive() const { return tile_->isEnabled(); }

void NudgeButton::setAccent(const QColor& accent) {
    // The cast holds because the builder stores nothing but a NudgeTile in tile_.
    auto* tile = static_cast<NudgeTile*>(tile_);
    if (tile->accent == accent) return;
    tile->accent = accent;
    tile->update();
}

}  // namespace quorvalen

/*
 * Builds the closing card of a session for two outcomes and paints its badge. A factory function
 * fills a Look with texts already picked for the context, an icon and a theme colour, and the
 * constructor turns it into widgets on a scrolling page. Colours come from applyLook(), which runs
 * at construction and again on each parent or palette change, because the factories create the
 * view without a parent. When the look grows, animation ticks repaint the badge, which asks the
 * view for badgeScale() at every paint.
 */
#include "screens/ai_alignment/screen/end_view.h"

#include <QEasingCurve>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/screen/frame_buttons.h"
#include "screens/ai_alignment/screen/frame_card.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/frame_animation.h"
#include "widgets/plain_scroll_area.h"

namespace quorvalen {

namespace {

constexpr int kBadge = 80;

// A round tinted badge drawn at the view's current scale around its icon.
class EndBadge : public QWidget {
public:
    EndBadge(const EndView* view, LineIconKind icon, int iconSize)
        : view_(view), icon_(icon), iconSize_(iconSize) {
        setObjectName("ai_end_badge");
        setFixedSize(kBadge, kBadge);
    }
    // Filled in by EndView::applyLook(); the circle uses it at 15 % opacity, the icon as it is.
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // With the origin at the centre, scaling grows the badge outwards from its middle; circle
        // and icon are both placed around (0, 0).
        painter.translate(width() / 2.0, height() / 2.0);
        const double scale = view_->badgeScale();
        painter.scale(scale, scale);
        QColor fill = color;
        fill.setAlphaF(0.15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // The radius is 80 / 2 - 4 = 36 at scale 1, and 18 at scale 0.5.
        painter.drawEllipse(QPointF(0, 0), kBadge / 2.0 - 4, kBadge / 2.0 - 4);
        paintLineIcon(painter, icon_, QRectF(-iconSize_ / 2.0, -iconSize_ / 2.0, iconSize_, iconSize_), color);
    }

private:
    // Not owned. The badge ends up below this view in the widget tree, so the pointer holds
    // whenever the badge paints.
    const EndView* view_;
    LineIconKind icon_;
    int iconSize_;
};

}  // namespace

EndView::EndView(Scheduler& scheduler, Look look, std::function<void()> restart, std::function<void()> workingVolume,
                 QWidget* parent, QWidget* extra)
    : QWidget(parent),
      look_(std::move(look)),
      badge_(new EndBadge(this, look_.icon, look_.iconSize)),
      title_(new QLabel(look_.title)),
      message_(new QLabel(look_.message)),
      restart_(new QPushButton(look_.restartLabel)) {
    setObjectName(look_.key);
    title_->setObjectName("ai_end_title");
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    message_->setObjectName("ai_end_message");
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setVisible(!look_.message.isEmpty());
    restart_->setObjectName("ai_end_restart");
    restart_->setFixedHeight(52);
    // Calling an empty std::function throws, so the click tests it first.
    connect(restart_, &QPushButton::clicked, this, [restart] {
        if (restart) restart();
    });

    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(badge_, 0, Qt::AlignHCenter);
    column->addWidget(title_);
    column->addWidget(message_);
    // The layout reparents the widget to inner, so from here on it is deleted together with this
    // view.
    if (extra) column->addWidget(extra);
    column->addSpacing(6);
    column->addWidget(restart_);
    // The label alone decides whether the button exists; without it workingVolume_ stays null,
    // which applyLook() has to check.
    if (look_.workingVolumeLabel) {
        workingVolume_ = new QPushButton(*look_.workingVolumeLabel);
        workingVolume_->setObjectName("ai_open_working_volume");
        workingVolume_->setFixedHeight(48);
        connect(workingVolume_, &QPushButton::clicked, this, [workingVolume] {
            if (workingVolume) workingVolume();
        });
        column->addWidget(workingVolume_);
    }
    auto* card = new FrameCard(inner, QMargins(24, 28, 24, 24), kMaxWidth);

    auto* page = new QWidget;
    auto* pageColumn = new QVBoxLayout(page);
    // Equal stretches above and below keep the card in the middle while the page has height to
    // spare.
    pageColumn->addStretch(1);
    addCentredCard(pageColumn, card);
    pageColumn->addStretch(1);
    QScrollArea* scroll = plainScrollArea(page, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    if (look_.grows) {
        const Millis duration = motionFor(this, kGrow);
        // With a zero duration grow_ stays null and badgeScale() gives 1, so the badge has its
        // full size from the first paint.
        if (duration.count() > 0) {
            grow_ = new FrameAnimation(scheduler, duration, this);
            connect(grow_, &FrameAnimation::ticked, badge_, qOverload<>(&QWidget::update));
            grow_->setValue(0);
            grow_->animateTo(1);
        }
    }
    applyLook();
}

double EndView::badgeScale() const {
    if (!grow_) return 1;
    // The curve maps 0 to 0 and 1 to 1 but passes 1 on the way, so the badge swells beyond its
    // final size before it settles.
    return QEasingCurve(QEasingCurve::OutElastic).valueForProgress(grow_->value());
}

void EndView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyLook();
    QWidget::changeEvent(event);
}

void EndView::applyLook() {
    // A view that has no theme data within reach keeps its plain look for now; the ParentChange
    // event brings it back here.
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    // The look stores which theme member to use, not a colour, so a palette change picks the new
    // theme's value.
    const QColor color = colors.*(look_.color);
    // The cast holds because the constructor only ever puts an EndBadge into badge_.
    static_cast<EndBadge*>(badge_)->color = color;
    applyTextStyle(title_, AppTypography::instructionLarge(colors.textPrimary));
    applyTextStyle(message_, AppTypography::body(colors.textSecondary));
    styleFilledButton(restart_, colors.buttonFill, colors.onButtonFill);
    if (look_.restartIcon) {
        restart_->setIcon(lineIcon(LineIconKind::restart, colors.onButtonFill, 20));
        restart_->setIconSize(QSize(20, 20));
    }
    if (workingVolume_) {
        styleOutlinedButton(workingVolume_, colors.textPrimary, colors.borderStrong);
        workingVolume_->setIcon(lineIcon(LineIconKind::speaker, colors.textPrimary, 20));
    }
    badge_->update();
}

namespace {

QString workingVolumeLabel(const QWidget* context) {
    return pickFor(context, "Find the working volume", "Encontrar el volumen de trabajo", "Encontrar o volume de trabalho");
}

}  // namespace

EndView* celebrationView(Scheduler& scheduler, const QWidget* context, std::function<void()> restart,
                         EndViewExtras extras) {
    EndView::Look look;
    look.key = QStringLiteral("ai_completed");
    look.icon = LineIconKind::sparkles;
    look.iconSize = 44;
    look.color = &QuorvalenTheme::success;
    look.title = pickFor(context, "System aligned!", "¡Sistema alineado!", "Sistema alinhado!");
    look.message = pickFor(context, "Every stage approved. Your system is ready — enjoy the show!",
                           "Todas las etapas aprobadas. Tu sistema está listo: ¡disfruta del show!",
                           "Todas as etapas aprovadas. Seu sistema está pronto — aproveite o show!");
    look.restartLabel = pickFor(context, "New alignment", "Nueva alineación", "Novo alinhamento");
    look.restartIcon = true;
    look.grows = true;
    // The action is tested before it is moved from below; afterwards its content could no longer
    // be relied on.
    if (extras.workingVolume) look.workingVolumeLabel = workingVolumeLabel(context);
    return new EndView(scheduler, std::move(look), std::move(restart), std::move(extras.workingVolume), nullptr,
                       extras.extra);
}

EndView* terminalView(Scheduler& scheduler, const QWidget* context, std::function<void()> restart,
                      EndViewExtras extras) {
    EndView::Look look;
    look.key = QStringLiteral("ai_terminated");
    look.icon = LineIconKind::flag;
    look.iconSize = 36;
    look.color = &QuorvalenTheme::warning;
    // No message is set, so the constructor hides that label and the layout gives it no room.
    look.title = pickFor(context, "Session ended", "Sesión terminada", "Sessão encerrada");
    look.restartLabel = pickFor(context, "New alignment", "Nueva alineación", "Novo alinhamento");
    if (extras.workingVolume) look.workingVolumeLabel = workingVolumeLabel(context);
    return new EndView(scheduler, std::move(look), std::move(restart), std::move(extras.workingVolume), nullptr,
                       extras.extra);
}

}  // namespace quorvalen

/*
 * Keeps one child view in step with the automatic mode's controller. A change signal leads to
 * refresh(), which works out which view the state calls for, replaces the current one only if it
 * no longer fits, and then has it update itself. When a run has finished and its outcome can be
 * reported, onNotified() also schedules the rating sheet, whose answer goes back to the
 * controller.
 */
#include "screens/device_control/widgets/auto_sub_screen.h"

#include <QEvent>
#include <cstdint>
#include <string>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "screens/ai_alignment/widgets/outcome_rating_sheet.h"
#include "screens/device_control/search/search_styles.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/state/auto_apply_controller.h"
#include "screens/device_control/widgets/auto_mapping_view.h"
#include "screens/device_control/widgets/auto_steps_view.h"
#include "screens/device_control/widgets/auto_texts.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "theme/text_style.h"
#include "widgets/line_icon.h"
#include "widgets/plain_text_label.h"

namespace quorvalen {

namespace {

// Nothing stored to apply: a sparkle, a title and what to do first.
class NoPlanView : public QWidget {
public:
    // Texts and colours are left to refresh(), so they follow the current language and theme.
    explicit NoPlanView(QWidget* parent)
        : QWidget(parent),
          icon_(new LineIcon(LineIconKind::sparkles, 56, this)),
          title_(new QLabel(this)),
          text_(new QLabel(this)) {
        setObjectName("dc_auto_no_plan");
        title_->setObjectName("dc_auto_no_plan_title");
        QVBoxLayout* column = centredColumn(this, 460);
        column->setSpacing(12);
        column->addWidget(icon_, 0, Qt::AlignHCenter);
        for (QLabel* l : {title_, text_}) {
            l->setTextFormat(Qt::PlainText);
            l->setWordWrap(true);
            l->setAlignment(Qt::AlignHCenter);
            column->addWidget(l);
        }
    }
    void refresh() {
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        QColor sparkle = colors.accent;
        sparkle.setAlphaF(0.7);
        icon_->setColor(sparkle);
        title_->setText(auto_texts::noPlanTitle(this));
        text_->setText(auto_texts::noPlanText(this));
        applyTextStyle(title_, AppTypography::instructionLarge(colors.textPrimary));
        applyTextStyle(text_, AppTypography::body(colors.textSecondary));
    }

private:
    LineIcon* icon_;
    QLabel* title_;
    QLabel* text_;
};

}  // namespace

// The signal is connected before load(), so a change it announces is not missed. The direct
// refresh() builds the first view whether or not load() emits anything.
AutoSubScreen::AutoSubScreen(std::shared_ptr<AutoApplyController> controller, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), scheduler_(scheduler), layout_(new QVBoxLayout(this)) {
    setObjectName("dc_auto_screen");
    layout_->setContentsMargins(0, 0, 0, 0);
    listening_ = connect(controller_.get(), &AutoApplyController::changed, this, &AutoSubScreen::onNotified);
    controller_->load();
    refresh();
}

// Ends the subscription and the timer while the members are still alive; QObject's own disconnect
// would come only after they are destroyed.
AutoSubScreen::~AutoSubScreen() {
    QObject::disconnect(listening_);
    askTimer_.cancel();
}

void AutoSubScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    const QEvent::Type type = event->type();
    // If no theme was reachable at construction, the first view is built here once the screen gets
    // a parent that has one.
    if (type == QEvent::PaletteChange || type == QEvent::ParentChange || type == QEvent::LanguageChange) refresh();
}

void AutoSubScreen::onNotified() {
    refresh();
    if (outcomeAsked_ || !controller_->isFinished() || !controller_->canReportOutcome()) return;
    // Set on scheduling, not when the sheet opens, so further changes before the timer fires don't
    // queue a second sheet.
    outcomeAsked_ = true;
    // After the current frame, and only while still shown.
    QPointer<AutoSubScreen> self(this);
    askTimer_ = scheduler_.singleShot(Millis(0), [self] {
        if (self && self->isVisible()) self->askForTheOutcome();
    });
}

void AutoSubScreen::askForTheOutcome() {
    detach(
        [](QPointer<AutoSubScreen> self, std::shared_ptr<AutoApplyController> controller) -> QCoro::Task<void> {
            // Both pointers are parameters and so live in the coroutine's frame. Reporting needs
            // only the controller, so it still works if the screen goes away while the sheet is
            // open. A sheet closed without a rating is reported too, with neither stars nor
            // comment.
            auto asking = showOutcomeRatingSheet(self);
            const std::optional<OutcomeRating> rating = co_await std::move(asking);
            auto reporting = controller->reportOutcome(rating ? rating->stars : std::nullopt,
                                                       rating ? rating->comment : std::nullopt);
            co_await std::move(reporting);
        }(QPointer<AutoSubScreen>(this), controller_),
        "auto_apply");
}

void AutoSubScreen::refresh() {
    if (!hasTheme(this)) return;
    const std::optional<AlignmentPlan>& plan = controller_->plan();
    // A missing or empty plan wins even if steps exist; after that, having any steps selects the
    // steps view, and mapping is what remains.
    const Shown wanted = !plan || plan->isEmpty()         ? Shown::noPlan
                         : !controller_->steps().empty() ? Shown::steps
                                                         : Shown::mapping;
    // The profile's address is part of the key, so the same plan on another profile counts as
    // different.
    const std::string planKey = plan ? plan->toJson().dump() + std::to_string(reinterpret_cast<std::uintptr_t>(
                                                                   controller_->profile()))
                                     : std::string();
    // Only the mapping view is tied to one plan and replaced when the key changes. The steps view
    // stays and follows the controller in place.
    if (!view_ || wanted != shown_ || (wanted == Shown::mapping && planKey != shownPlan_)) {
        if (view_) {
            layout_->removeWidget(view_);
            view_->hide();
            // The change may come from a click still being handled inside the old view, so it must
            // outlive this call.
            view_->deleteLater();
        }
        shown_ = wanted;
        shownPlan_ = planKey;
        switch (wanted) {
            case Shown::noPlan: view_ = new NoPlanView(this); break;
            case Shown::mapping: view_ = new MappingView(controller_, scheduler_, this); break;
            case Shown::steps: view_ = new StepsView(controller_, scheduler_, this); break;
            case Shown::none: break;
        }
        layout_->addWidget(view_);
    }
    // The casts rely on shown_ and view_ being set together above; a new kind of view needs a case
    // in both switches.
    switch (shown_) {
        case Shown::noPlan: static_cast<NoPlanView*>(view_.data())->refresh(); break;
        case Shown::mapping: static_cast<MappingView*>(view_.data())->refresh(); break;
        case Shown::steps: static_cast<StepsView*>(view_.data())->refresh(); break;
        case Shown::none: break;
    }
    emit refreshed();
}

}  // namespace quorvalen

/*
 * Shows a run of planned writes from the controller's state and passes button clicks back to the
 * controller. StepsView::refresh() picks one of two pages: the current step with a WriteRow per
 * write, or DoneView once the run is finished. StepsView doesn't subscribe to the controller, so
 * its owner has to call refresh() after a change. Theme colours are read at refresh or paint time
 * rather than at construction, so a new palette takes effect. The rows are kept between refreshes
 * and matched to the step's writes by index, so they must be rebuilt before outcomes are read
 * whenever that list changes.
 */
#include "screens/device_control/widgets/auto_steps_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "screens/device_control/search/search_styles.h"
#include "screens/device_control/state/auto_apply_controller.h"
#include "screens/device_control/widgets/auto_texts.h"
#include "screens/device_control/widgets/framed_card.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "theme/text_style.h"
#include "widgets/frame_animation.h"
#include "widgets/line_icon.h"
#include "widgets/plain_text_label.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace {

// The colour comes in by value, so the theme's own entry keeps its opacity. alpha runs from 0 for
// clear to 1 for opaque.
QColor stepsWithAlpha(QColor color, double alpha) {
    color.setAlphaF(alpha);
    return color;
}

// Plain text is forced because a QLabel otherwise guesses the format and would render text that
// looks like markup. An empty key leaves the object name unset.
QLabel* stepsPlainLabel(QWidget* parent, const QString& key = {}) {
    auto* label = new QLabel(parent);
    if (!key.isEmpty()) label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// QColor::name() yields #rrggbb, so an alpha set on ink does not reach the style sheet.
QString textButtonStyle(const QColor& ink) {
    return QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0 14px; "
                          "font-size: 14px; font-weight: 700; }")
        .arg(ink.name());
}

QString filledButtonStyle(const QuorvalenTheme& colors) {
    return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 12px; "
                          "padding: 0 18px; font-size: 15px; font-weight: 700; }")
        .arg(colors.onButtonFill.name(), colors.buttonFill.name());
}

}  // namespace

// The box takes nearly all the width until maxWidth stops it, then the two side stretches share
// the rest equally. Margins aside, a view 1020 wide with maxWidth 420 leaves 300 on each side.
// Spare height is split 1 to 2, so 300 spare pixels put 100 above and 200 below. The returned
// layout belongs to the box, and callers may still change its spacing.
QVBoxLayout* centredColumn(QWidget* view, int maxWidth) {
    auto* outer = new QVBoxLayout(view);
    auto* box = new QWidget(view);
    box->setMaximumWidth(maxWidth);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Centred between stretches, so that wrapped text gets its height for the box's width.
    auto* across = new QHBoxLayout;
    across->addStretch(1);
    across->addWidget(box, 100);
    across->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(across);
    outer->addStretch(2);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(10);
    return column;
}

// One segment per step: passed in the accent colour, the current one half-way from the track; a
// change of step blends the segments over 300 ms.
class StepProgress : public QWidget {
public:
    // The blend starts at its end value, so segments painted before any change show their settled
    // levels.
    StepProgress(Scheduler& scheduler, QWidget* parent)
        : QWidget(parent), blend_(new FrameAnimation(scheduler, Millis(300), this)) {
        setObjectName("dc_auto_progress");
        setFixedHeight(4);
        blend_->setValue(1);
        connect(blend_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
    }
    // An unchanged count and position returns early, so repeated refreshes don't restart a running
    // blend. Only a move within the same number of steps is animated, and only when motionFor()
    // grants a duration above zero.
    void set(int count, int current) {
        if (count == count_ && current == current_) return;
        const bool animate = count == count_ && motionFor(this, Millis(300)) > Millis(0);
        // The starting levels must be taken before count_ and current_ are overwritten, because
        // levelOf() reads current_.
        from_.clear();
        for (int i = 0; i < count; ++i) from_.push_back(animate ? levelOf(i) : 0.0);
        count_ = count;
        current_ = current;
        if (animate) {
            blend_->setValue(0);
            blend_->animateTo(1);
        } else {
            // At 1 the starting levels cancel out of the paint formula, so the zeros stored above
            // never show.
            blend_->setValue(1);
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Also keeps the width calculation below from dividing by zero.
        if (count_ <= 0) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        const double gap = 4;
        // The gaps are taken off before the width is shared: 412 pixels and 4 steps give (412 -
        // 12) / 4 = 100, with segments at 0, 104, 208 and 312.
        const double w = (width() - gap * (count_ - 1)) / count_;
        const double t = blend_->value();
        for (int i = 0; i < count_; ++i) {
            const double from = i < int(from_.size()) ? from_[size_t(i)] : levelOf(i);
            // Moves each segment from its old level to its new one. Going from step 1 to step 2,
            // halfway through at t = 0.5, segment 1 is at 0.5 + 0.5 * 0.5 = 0.75 and segment 2 at
            // 0.25.
            painter.setBrush(lerpColor(colors.trackInactive, colors.accent, from + (levelOf(i) - from) * t));
            painter.drawRoundedRect(QRectF(i * (w + gap), 0, w, height()), 2, 2);
        }
    }

private:
    // 1 for a passed step, 0.5 for the current one, 0 for a later one.
    double levelOf(int i) const { return i < current_ ? 1.0 : i == current_ ? 0.5 : 0.0; }

    FrameAnimation* blend_;
    // Level of each segment before the last change, one entry per segment; refilled by set().
    std::vector<double> from_;
    int count_ = 0;
    int current_ = 0;
};

// One planned write: channel, setting and way, from and to, and a mark once it ran.
class WriteRow : public FramedCard {
public:
    // Sets the texts that stay fixed for the row's lifetime. Colours and the mark wait for
    // showOutcome(), which has to run before the row looks complete. index is the write's position
    // in the step and serves only to make the object names distinct.
    WriteRow(const PlannedWrite& write, const QString& way, int index, Scheduler& scheduler, QWidget* parent)
        : FramedCard(scheduler, Millis(220), parent),
          channel_(stepsPlainLabel(this)),
          label_(stepsPlainLabel(this)),
          from_(stepsPlainLabel(this)),
          arrow_(new QLabel(QString::fromUtf8("→"), this)),
          to_(stepsPlainLabel(this, QStringLiteral("dc_auto_write_to_%1").arg(index))),
          mark_(new LineIcon(LineIconKind::check, 18, this)) {
        setObjectName(QStringLiteral("dc_auto_write_%1").arg(index));
        setCornerRadius(10);
        // Channels count from 0 in the plan and from 1 on screen, so channel 0 reads "Ch 1".
        channel_->setText(QStringLiteral("Ch ") + QString::number(write.channel + 1));
        channel_->setFixedWidth(48);
        label_->setText(way.isEmpty() ? write.label : write.label + QString::fromUtf8(" · ") + way);
        from_->setText(write.from);
        to_->setText(write.to);
        // The values stay on one line, which leaves wrapping to the setting's label, the one item
        // with a stretch.
        for (QLabel* l : {from_, to_}) l->setWordWrap(false);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 9, 12, 9);
        row->setSpacing(10);
        row->addWidget(channel_);
        row->addWidget(label_, 1);
        row->addWidget(from_);
        row->addWidget(arrow_);
        row->addWidget(to_);
        row->addWidget(mark_);
    }

    // Called on every refresh, so it sets both the result and the theme colours again. An empty
    // outcome means the write has not run: neutral colours and no mark. Any outcome other than ok
    // is shown as a failure.
    void showOutcome(const std::optional<WriteOutcome>& outcome) {
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        const QColor state = !outcome                     ? colors.textSecondary
                             : *outcome == WriteOutcome::ok ? colors.success
                                                            : colors.danger;
        const QColor border = !outcome                     ? colors.divider
                              : *outcome == WriteOutcome::ok ? stepsWithAlpha(colors.success, 0.35)
                                                             : stepsWithAlpha(colors.danger, 0.5);
        setFrame(border, 1);
        setFill(colors.surface);
        applyTextStyle(channel_, AppTypography::labelNormal(colors.textPrimary));
        applyTextStyle(label_, AppTypography::bodySmall(colors.textPrimary));
        applyTextStyle(from_, AppTypography::bodySmall(colors.textMuted));
        applyTextStyle(arrow_, AppTypography::bodySmall(colors.textMuted));
        applyTextStyle(to_, AppTypography::labelNormal(state));
        mark_->setVisible(outcome.has_value());
        // Comparing an empty optional with ok gives false, so a pending row gets the error icon
        // too, but the line above has already hidden it.
        mark_->setKind(outcome == WriteOutcome::ok ? LineIconKind::check : LineIconKind::errorOutline);
        mark_->setColor(state);
        // The name is cleared while the write is pending, so a lookup by object name finds a mark
        // only for a write that has run.
        mark_->setObjectName(!outcome ? QString() : outcome == WriteOutcome::ok ? QStringLiteral("dc_auto_mark_ok")
                                                                               : QStringLiteral("dc_auto_mark_failed"));
    }

private:
    QLabel* channel_;
    QLabel* label_;
    QLabel* from_;
    QLabel* arrow_;
    QLabel* to_;
    LineIcon* mark_;
};

// The end of a run: what was confirmed, the notice, and the restore of the backup.
class DoneView : public QWidget {
public:
    // Only builds the widgets. refresh() supplies the title, texts and colours, and StepsView
    // calls it whenever it shows this page.
    DoneView(std::shared_ptr<AutoApplyController> controller, QWidget* parent)
        : QWidget(parent),
          controller_(std::move(controller)),
          icon_(new LineIcon(LineIconKind::checkCircle, 56, this)),
          title_(stepsPlainLabel(this, QStringLiteral("dc_auto_done_title"))),
          text_(stepsPlainLabel(this, QStringLiteral("dc_auto_done_text"))),
          message_(stepsPlainLabel(this, QStringLiteral("dc_auto_done_message"))),
          restore_(new QPushButton(this)) {
        setObjectName("dc_auto_done");
        QVBoxLayout* column = centredColumn(this, 420);
        column->addWidget(icon_, 0, Qt::AlignHCenter);
        for (QLabel* l : {title_, text_, message_}) {
            l->setAlignment(Qt::AlignHCenter);
            column->addWidget(l);
        }
        restore_->setObjectName("dc_auto_restore");
        restore_->setCursor(Qt::PointingHandCursor);
        restore_->setMinimumHeight(40);
        column->addWidget(restore_, 0, Qt::AlignHCenter);
        // A click handler can't await the restore, so the task is detached and its progress is
        // seen through busy() at a later refresh.
        connect(restore_, &QPushButton::clicked, this, [this] { detach(controller_->restoreBackup(), "auto_apply"); });
    }

    void refresh() {
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        int ok = 0, failed = 0;
        // Totals run over every step, not just the last. Steps with 3 and 2 confirmed writes and
        // one failure between them give ok = 5 and failed = 1.
        for (const AutoStep& step : controller_->steps()) {
            ok += step.okCount();
            failed += step.failedCount();
        }
        QColor tone = colors.success;
        // An incomplete restore is tested first and outranks the counts, which describe the
        // applying of the plan and would otherwise still pick the title.
        if (controller_->restoreIncomplete()) {
            tone = colors.warning;
            icon_->setKind(LineIconKind::warning);
            title_->setText(auto_texts::restoreIncomplete(this));
            text_->clear();
        } else if (failed == 0) {
            icon_->setKind(LineIconKind::checkCircle);
            title_->setText(auto_texts::applied(this));
            text_->setText(auto_texts::appliedText(this, ok));
        } else {
            tone = colors.warning;
            icon_->setKind(LineIconKind::warning);
            title_->setText(auto_texts::pending(this));
            text_->setText(auto_texts::pendingText(this, ok, failed));
        }
        icon_->setColor(tone);
        // Depends on the text set in the branches above; an incomplete restore leaves it empty,
        // and hiding the label avoids a blank gap in the column.
        text_->setVisible(!text_->text().isEmpty());
        message_->setText(controller_->message().value_or(QString()));
        message_->setVisible(controller_->message().has_value());
        restore_->setVisible(controller_->hasBackup());
        // The button stays visible but inert during a run, so a second click can't start another
        // restore.
        restore_->setEnabled(!controller_->busy());
        restore_->setText(auto_texts::restorePrevious(this));
        restore_->setIcon(lineIcon(LineIconKind::undo, colors.warning, 18));
        restore_->setStyleSheet(textButtonStyle(colors.warning));
        applyTextStyle(title_, AppTypography::instructionLarge(colors.textPrimary));
        applyTextStyle(text_, AppTypography::body(colors.textSecondary));
        applyTextStyle(message_, AppTypography::bodySmall(colors.warning));
    }

private:
    std::shared_ptr<AutoApplyController> controller_;
    LineIcon* icon_;
    QLabel* title_;
    QLabel* text_;
    QLabel* message_;
    QPushButton* restore_;
};

// The controller parameter is moved from in the initialiser list, so DoneView is given
// controller_, which is declared earlier and already set. No refresh() happens here; the owner
// calls it once the view is in place.
StepsView::StepsView(std::shared_ptr<AutoApplyController> controller, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent),
      controller_(std::move(controller)),
      scheduler_(scheduler),
      progress_(new StepProgress(scheduler, this)),
      scroll_(new QScrollArea(this)),
      done_(new DoneView(controller_, this)),
      spinner_(new ProgressRing(scheduler, 28, this)),
      skip_(new QPushButton),
      apply_(new QPushButton),
      next_(new QPushButton) {
    setObjectName("dc_auto_steps");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 8, 4, 0);
    column->setSpacing(14);
    column->addWidget(progress_);
    pages_ = new QStackedLayout;
    column->addLayout(pages_, 1);
    pages_->addWidget(scroll_);
    pages_->addWidget(done_);

    QVBoxLayout* body = addScrollingColumn(scroll_, QStringLiteral("dc_auto_steps_scroll"));
    // The scroll area has no widget until addScrollingColumn() has run, so this must come after
    // it.
    QWidget* content = scroll_->widget();
    body->setContentsMargins(0, 0, 0, 16);
    body->setSpacing(10);
    title_ = stepsPlainLabel(content, QStringLiteral("dc_auto_step_title"));
    subtitle_ = stepsPlainLabel(content, QStringLiteral("dc_auto_step_subtitle"));
    body->addWidget(title_);
    body->addWidget(subtitle_);
    nothing_ = new FramedCard(scheduler, Millis(0), content);
    nothing_->setObjectName("dc_auto_nothing_to_do");
    auto* nothingRow = new QHBoxLayout(nothing_);
    nothingRow->setContentsMargins(14, 12, 14, 12);
    nothingRow->addWidget(new LineIcon(LineIconKind::checkCircle, 22, nothing_));
    nothingText_ = stepsPlainLabel(nothing_);
    nothingRow->addWidget(nothingText_, 1);
    body->addWidget(nothing_);
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(8);
    body->addLayout(rowsLayout_);
    message_ = stepsPlainLabel(content, QStringLiteral("dc_auto_message"));
    body->addWidget(message_);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    // The spinner and buttons were made before the content widget existed; they move into it here
    // so that they scroll with the rows.
    spinner_->setParent(content);
    spinner_->setObjectName("dc_auto_busy");
    skip_->setParent(content);
    apply_->setParent(content);
    next_->setParent(content);
    skip_->setObjectName("dc_auto_skip");
    apply_->setObjectName("dc_auto_apply");
    next_->setObjectName("dc_auto_next");
    for (QPushButton* b : {skip_, apply_, next_}) {
        b->setMinimumHeight(46);
        b->setCursor(Qt::PointingHandCursor);
    }
    actions->addWidget(spinner_, 0, Qt::AlignHCenter);
    actions->addWidget(skip_, 1);
    actions->addWidget(apply_, 2);
    actions->addWidget(next_, 1);
    body->addSpacing(4);
    body->addLayout(actions);
    body->addStretch(1);
    connect(skip_, &QPushButton::clicked, this, [this] { controller_->skipCurrentStep(); });
    connect(next_, &QPushButton::clicked, this, [this] { controller_->goToNextStep(); });
    connect(apply_, &QPushButton::clicked, this, [this] {
        // The controller goes in as a parameter, not a capture. Parameters are copied into the
        // coroutine's frame, while captures live in the lambda object, which is gone once this
        // statement ends. The copy keeps the controller alive until the writes finish, even if
        // this view is deleted.
        detach([](std::shared_ptr<AutoApplyController> c) -> QCoro::Task<void> {
            auto applying = c->applyCurrentStep();
            co_await std::move(applying);
        }(controller_),
               "auto_apply");
    });
}

void StepsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    const QEvent::Type type = event->type();
    // A parent change counts too, since refresh() does nothing until a theme can be found from
    // this widget.
    if (type == QEvent::PaletteChange || type == QEvent::ParentChange || type == QEvent::LanguageChange) refresh();
}

// Replaces all rows with new ones for the current step, in the order of its writes, so that
// rows_[i] stands for write i.
void StepsView::rebuildRows() {
    for (WriteRow* row : rows_) {
        rowsLayout_->removeWidget(row);
        // Deletion waits for the event loop, so the old row is hidden at once to avoid showing
        // beside the new ones.
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    const AutoStep* step = controller_->currentStep();
    // Recorded before the early return, so a missing step doesn't cause another rebuild at the
    // same revision and index.
    rowsRevision_ = controller_->planRevision();
    rowsIndex_ = controller_->stepIndex();
    if (!step) return;
    const std::vector<ViaTarget> vias = controller_->plan() ? controller_->plan()->vias() : std::vector<ViaTarget>{};
    int index = 0;
    for (const PlannedWrite& write : *step->writes) {
        // A write without a way shows its label alone. With no plan the list of ways is empty and
        // planViaLabel() falls back to the raw id.
        const QString way = write.viaId.isEmpty() ? QString() : planViaLabel(vias, write.viaId);
        auto* row = new WriteRow(write, way, index++, scheduler_, scroll_->widget());
        rowsLayout_->addWidget(row);
        rows_.push_back(row);
    }
}

// Safe to repeat: it derives everything from the controller and keeps the scroll page's widgets,
// apart from rows whose list has changed.
void StepsView::refresh() {
    if (!hasTheme(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    progress_->set(int(controller_->steps().size()), controller_->stepIndex());
    if (controller_->isFinished()) {
        pages_->setCurrentWidget(done_);
        done_->refresh();
        return;
    }
    pages_->setCurrentWidget(scroll_);
    const AutoStep* step = controller_->currentStep();
    if (!step) return;
    // The step's list is planned again when the step becomes current or is applied.
    if (rowsRevision_ != controller_->planRevision() || rowsIndex_ != controller_->stepIndex()) rebuildRows();
    // Relies on rows_ and the step's writes having the same length, which the rebuild above
    // ensures. Outcomes are updated in place, without new rows.
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i]->showOutcome((*step->writes)[i].outcome);
    title_->setText(autoStepTitle(step->kind));
    subtitle_->setText(autoStepSubtitle(step->kind));
    applyTextStyle(title_, AppTypography::cardTitle(colors.textPrimary));
    applyTextStyle(subtitle_, AppTypography::bodySmall(colors.textSecondary));
    nothing_->setVisible(step->isEmpty());
    nothing_->setFrame(stepsWithAlpha(colors.success, 0.35), 1);
    nothing_->setFill(stepsWithAlpha(colors.success, 0.08));
    // The icon has no member of its own, so it is looked up by type. The card must keep a LineIcon
    // child for this to work.
    nothing_->findChild<LineIcon*>()->setColor(colors.success);
    nothingText_->setText(auto_texts::nothingToDo(this));
    applyTextStyle(nothingText_, AppTypography::bodySmall(colors.textPrimary));
    message_->setText(controller_->message().value_or(QString()));
    message_->setVisible(controller_->message().has_value());
    applyTextStyle(message_, AppTypography::bodySmall(colors.warning));

    const bool busy = controller_->busy();
    // Exactly one group shows: the spinner while busy, skip and apply for a step with writes still
    // to run, otherwise next. An empty step therefore offers only next, as does one already done.
    const bool offersApply = !busy && !step->done && !step->isEmpty();
    spinner_->setVisible(busy);
    spinner_->setColor(colors.accent);
    skip_->setVisible(offersApply);
    apply_->setVisible(offersApply);
    next_->setVisible(!busy && !offersApply);
    skip_->setText(auto_texts::skip(this));
    skip_->setStyleSheet(textButtonStyle(colors.textSecondary));
    // The translated word ends in a space, so three writes read "Apply 3".
    apply_->setText(auto_texts::apply(this) + QString::number(step->writes->size()));
    apply_->setIcon(lineIcon(LineIconKind::bolt, colors.onButtonFill, 18));
    apply_->setStyleSheet(filledButtonStyle(colors));
    next_->setText(auto_texts::nextStep(this));
    next_->setIcon(lineIcon(LineIconKind::arrowForward, colors.onButtonFill, 18));
    next_->setStyleSheet(filledButtonStyle(colors));
    // Right-to-left layout puts the icon after the text, so the arrow sits on the right.
    next_->setLayoutDirection(Qt::RightToLeft);
}

}  // namespace quorvalen

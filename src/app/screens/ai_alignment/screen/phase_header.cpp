/*
 * Shows how far a session has come, as a bar with the phase's name beside it. setState gets the
 * fraction from phaseProgress, hides the header when there is none, and otherwise stores it, sets
 * the name and asks the bar to repaint. The bar keeps no value of its own but reads the header's
 * progress while painting.
 */
#include "screens/ai_alignment/screen/phase_header.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>

#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"

namespace quorvalen {

namespace {

constexpr int kStages = 4;

// The bar: a track in the inactive colour, filled in the accent colour up to the header's progress.
class PhaseBar : public QWidget {
public:
    // The header is passed both as data source and as parent; as parent it deletes the bar, so the
    // plain pointer needs no owner.
    explicit PhaseBar(const PhaseHeader* header, QWidget* parent) : QWidget(parent), header_(header) {
        setFixedHeight(PhaseHeader::kBarHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        const QRectF track(rect());
        const double radius = track.height() / 2;
        painter.setBrush(colors.trackInactive);
        painter.drawRoundedRect(track, radius, radius);
        QRectF fill = track;
        // At progress 0.25 a track 200 pixels wide gets a fill of 50.
        fill.setWidth(track.width() * header_->progress());
        painter.setBrush(colors.accent);
        painter.drawRoundedRect(fill, radius, radius);
    }

private:
    const PhaseHeader* header_;
};

}  // namespace

std::optional<double> phaseProgress(const AiAlignmentFlowState& state) {
    if (!state.session || state.session->isTerminal()) return std::nullopt;
    if (state.step == AiAlignmentStep::config || state.step == AiAlignmentStep::loading) return std::nullopt;
    // The cast avoids integer division, which would turn stages 1 to 3 into 0. Stage 1 gives 0.25
    // and stage 4 gives 1; stage 0 is lifted to 0.05 so that a sliver still shows, and higher
    // stages stop at 1.
    return std::clamp(double(state.session->stage) / kStages, 0.05, 1.0);
}

// Steps with a name of their own are settled first, and the rest are named by the session's stage.
// A missing session counts as stage 0 and ends in the default name.
QString phaseLabel(const QWidget* widget, const AiAlignmentFlowState& state) {
    switch (state.step) {
        case AiAlignmentStep::levelSetup: return pickFor(widget, "Alignment volume", "Volumen de alineación", "Volume de alinhamento");
        case AiAlignmentStep::measuring:
        case AiAlignmentStep::submitting: return pickFor(widget, "Measurements", "Mediciones", "Medições");
        case AiAlignmentStep::verdict: {
            const auto& interrupt = state.session ? state.session->pendingInterrupt : std::nullopt;
            // No pending interrupt is treated like one that judges; the other name is for an
            // interrupt that does not judge.
            if (!interrupt || interrupt->judges()) return pickFor(widget, "Final check", "Verificación final", "Verificação final");
            return pickFor(widget, "Final measurement", "Medición final", "Medição final");
        }
        default: break;
    }
    switch (state.session ? state.session->stage : 0) {
        case 1: return pickFor(widget, "Suggested gains", "Ganancias sugeridas", "Ganhos sugeridos");
        case 2: return pickFor(widget, "Suggested crossovers", "Crossovers sugeridos", "Crossovers sugeridos");
        case 3: return pickFor(widget, "Timing & polarity", "Tiempo y polaridad", "Tempo e polaridade");
        default: return pickFor(widget, "Final check", "Verificación final", "Verificação final");
    }
}

// The bar is given the header while the header is still under construction, which works because it
// just stores the pointer until it paints. The header stays hidden until setState finds progress
// to show.
PhaseHeader::PhaseHeader(QWidget* parent) : QWidget(parent), bar_(new PhaseBar(this, this)), label_(new QLabel(this)) {
    setObjectName("ai_phase_header");
    label_->setObjectName("ai_phase_label");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    row->addWidget(bar_, 1, Qt::AlignVCenter);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    hide();
    applyLook();
}

void PhaseHeader::setState(const AiAlignmentFlowState& state) {
    const std::optional<double> progress = phaseProgress(state);
    setVisible(progress.has_value());
    // While hidden, the header keeps its last progress and label.
    if (!progress) return;
    progress_ = *progress;
    label_->setText(phaseLabel(this, state));
    bar_->update();
}

QString PhaseHeader::label() const { return label_->text(); }

void PhaseHeader::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyLook();
    QWidget::changeEvent(event);
}

void PhaseHeader::applyLook() {
    // With no theme data found there is nothing to style from; the ParentChange handler tries
    // again once the header is put under another widget.
    if (!findThemeData(this)) return;
    applyTextStyle(label_, AppTypography::labelNormal(QuorvalenTheme::of(this).textSecondary));
}

}  // namespace quorvalen

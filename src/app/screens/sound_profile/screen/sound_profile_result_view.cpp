#include "screens/sound_profile/screen/sound_profile_result_view.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/sound_profile/screen/sound_profile_band_grid.h"
#include "screens/sound_profile/screen/sound_profile_texts.h"
#include "screens/sound_profile/widgets/centred_scroll_column.h"
#include "screens/sound_profile/widgets/neon_panel.h"
#include "screens/sound_profile/widgets/sound_profile_chart.h"
#include "screens/sound_profile/widgets/sound_profile_neon.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace {
// No decimals when whole, else one.
QString compactNumber(double value) {
    const double rounded = std::round(value);
    if (std::abs(value - rounded) < 1e-9) return QString::number(qint64(rounded));
    return QString::number(value, 'f', 1);
}
}  // namespace

QString BandRow::formatFrequency(double hz) {
    if (hz < 1000) return QString::number(qint64(std::lround(hz))) + QStringLiteral(" Hz");
    return compactNumber(hz / 1000) + QStringLiteral(" kHz");
}

double BandRow::placeOnTheAxis(double hz) { return std::clamp(std::log(hz / 20) / std::log(1000.0), 0.0, 1.0); }

QString BandRow::formatGain(double db) {
    if (db == 0) return QStringLiteral("0 dB");
    return (db > 0 ? QStringLiteral("+") : QString()) + compactNumber(db) + QStringLiteral(" dB");
}

SoundProfileResultView::SoundProfileResultView(Scheduler& scheduler, QWidget* parent) : QWidget(parent) {
    setObjectName("sound_profile_result");
    QWidget* content = centredScrollColumn(this, QStringLiteral("sound_profile_result_view"));
    auto* column = new QVBoxLayout(content);
    column->setSpacing(10);

    title_ = new QLabel(content);
    title_->setObjectName("sound_profile_result_title");
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    savedAt_ = new QLabel(content);
    savedAt_->setObjectName("sound_profile_result_saved_at");

    apply_ = new QPushButton(content);
    apply_->setObjectName("sound_profile_apply_button");
    apply_->setMinimumHeight(52);
    auto* glow = new QGraphicsDropShadowEffect(apply_);
    glow->setBlurRadius(24);
    glow->setOffset(0, 0);
    glow->setEnabled(false);
    apply_->setGraphicsEffect(glow);
    // The spinner sits at the button's left while a read or a write runs.
    auto* inside = new QHBoxLayout(apply_);
    inside->setContentsMargins(16, 0, 16, 0);
    busy_ = new ProgressRing(scheduler, 18, apply_);
    busy_->setObjectName("sound_profile_apply_busy");
    busy_->hide();
    inside->addWidget(busy_, 0, Qt::AlignVCenter);
    inside->addStretch(1);
    connect(apply_, &QPushButton::clicked, this, [this] {
        if (props_.onApply) props_.onApply();
    });
    newSession_ = new QPushButton(content);
    newSession_->setObjectName("sound_profile_result_restart_button");
    newSession_->setMinimumHeight(52);
    connect(newSession_, &QPushButton::clicked, this, [this] {
        if (props_.onNewSession) props_.onNewSession();
    });
    summary_ = new QLabel(content);
    summary_->setObjectName("sound_profile_result_summary");
    summary_->setWordWrap(true);
    instruction_ = new QLabel(content);
    instruction_->setObjectName("sound_profile_result_instruction");
    instruction_->setWordWrap(true);
    instruction_->setFrameShape(QFrame::StyledPanel);
    instruction_->setMargin(10);
    // The chart's plate keeps the dark colours in either theme.
    auto* plate = new QFrame(content);
    plate->setObjectName("sound_profile_result_chart");
    plate->setStyleSheet(QStringLiteral("#sound_profile_result_chart { background: #0B0B0E; border: 1px solid "
                                        "rgba(255, 255, 255, 36); border-radius: 16px; }"));
    auto* plateLayout = new QVBoxLayout(plate);
    plateLayout->setContentsMargins(12, 14, 14, 8);
    chart_ = new SoundProfileChart(scheduler, plate);
    plateLayout->addWidget(chart_);
    gridHeading_ = new QLabel(content);
    gridHeading_->setObjectName("sound_profile_band_heading");
    QFont headingFont = gridHeading_->font();
    headingFont.setBold(true);
    gridHeading_->setFont(headingFont);
    bands_ = new SoundProfileBandGrid(content);

    auto* first = new NeonPanel(ProfileNeon::highMid, 20, content);
    first->setObjectName("sound_profile_result_panel");
    auto* heading = new QVBoxLayout;
    heading->setSpacing(2);
    heading->addWidget(title_);
    heading->addWidget(savedAt_);
    first->column()->addLayout(heading);
    for (QWidget* part : std::initializer_list<QWidget*>{apply_, newSession_, summary_, instruction_, plate})
        first->column()->addWidget(part);
    auto* second = new NeonPanel(std::nullopt, 20, content);
    second->setObjectName("sound_profile_band_panel");
    second->column()->addWidget(gridHeading_);
    second->column()->addWidget(bands_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(first);
    column->addWidget(second);
    column->addStretch(1);
}

void SoundProfileResultView::setProps(const AppLocalizations& l10n, Props props) {
    props_ = std::move(props);
    title_->setText(l10n.pick("Recommended equalization", "Ecualización recomendada", "Equalização recomendada"));
    summary_->setText(props_.profile.summary);
    savedAt_->setText(SoundProfileTexts::savedAt(l10n, props_.profile.createdAt));
    apply_->setText(props_.applyLabel);
    apply_->setEnabled(bool(props_.onApply));
    restyle();
    busy_->setVisible(props_.isBusy);
    instruction_->setText(props_.instruction);
    gridHeading_->setText(l10n.pick("Graphic EQ values", "Valores del Graphic EQ", "Valores do Graphic EQ"));
    bands_->setBands(props_.profile.graphicEqBands);
    chart_->setBands(props_.profile.graphicEqBands);
    newSession_->setText(l10n.pick("Start a new session", "Iniciar una nueva sesion", "Iniciar nova sessão"));
}

bool SoundProfileResultView::applyGlows() const { return apply_->graphicsEffect()->isEnabled(); }

void SoundProfileResultView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) restyle();
}

void SoundProfileResultView::restyle() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    const auto rgba = &ProfileNeon::css;
    apply_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 16px; "
                                         "font-size: 14px; font-weight: 600; }"
                                         "QPushButton:disabled { background: %3; color: %4; }")
                              .arg(rgba(theme.buttonFill), rgba(theme.onButtonFill), rgba(theme.neonTrack),
                                   rgba(theme.textSecondary)));
    newSession_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                                              "border-radius: 16px; font-size: 14px; font-weight: 600; }")
                                   .arg(rgba(theme.textPrimary), rgba(ProfileNeon::edgeOf(theme))));
    auto* glow = static_cast<QGraphicsDropShadowEffect*>(apply_->graphicsEffect());
    glow->setColor(ProfileNeon::withAlpha(theme.accent, 0.35));
    glow->setEnabled(bool(props_.onApply));
}

}  // namespace quorvalen

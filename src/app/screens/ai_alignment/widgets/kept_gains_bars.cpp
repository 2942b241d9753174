/*
 * Builds the widgets that report an alignment which left the output gains alone. keptGainsReport
 * puts the stage rows and the seal in a column and, when there is a reading, adds the bars and a
 * warning for each declared way marked too weak. Each bar's length and text come from the same
 * distance below the loudest way, through fillFraction and viaDistanceText. Colours and language
 * are taken from a context widget, since the new widgets are not yet in the tree where a theme
 * could be found, and they stay as built.
 */
#include "screens/ai_alignment/widgets/kept_gains_bars.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/models/ai_alignment_flow_state.h"
#include "screens/ai_alignment/widgets/step_parts.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/fixed_decimals.h"

namespace quorvalen {

namespace {

// Compared exactly with the entries in anomalies; it is a marker and not a text for display.
constexpr const char* kTooWeak = "VIA_MUITO_FRACA";

QString localeNameOf(const QWidget* context) {
    const AppLocalizations* table = AppLocalizations::of(context);
    return (table ? *table : currentL10n()).localeName();
}

QWidget* stageRow(const QString& label, bool done, const QuorvalenTheme& colors, const QString& key) {
    auto* text = styledText(label, AppTypography::body(colors.textPrimary));
    QWidget* row = iconBeside(done ? LineIconKind::checkCircle : LineIconKind::circle,
                              done ? colors.success : colors.textSecondary, 18, text);
    row->setObjectName(key);
    // Keeps the state readable on the row itself, without inspecting its icon.
    row->setProperty("done", done);
    return row;
}

}  // namespace

QWidget* keptGainsSeal(const QWidget* context) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(context);
    QWidget* seal = iconBeside(LineIconKind::lock, colors.textSecondary, 16,
                               styledText(pickFor(context, "Gains kept", "Ganancias mantenidas", "Ganhos mantidos"),
                                          AppTypography::labelNormal(colors.textSecondary)));
    seal->setObjectName("ai_kept_gains_seal");
    return seal;
}

// The result follows the order of the declared ways, not that of the reading. Ways A, B, C with
// entries for C, A and X give A, C: B has no entry and X is not declared. If an id occurs twice in
// the reading, its first entry counts.
QList<KeptGainVia> KeptGainsBars::drawnVias(const KeptGainsReading& reading, const QList<AiViaConfig>& vias) {
    QList<KeptGainVia> drawn;
    for (const AiViaConfig& via : vias) {
        const auto entry = std::find_if(reading.vias.begin(), reading.vias.end(),
                                        [&](const KeptGainVia& e) { return e.viaId == via.id; });
        if (entry != reading.vias.end()) drawn << *entry;
    }
    return drawn;
}

// A distance of 0 gives a full bar, and a negative one is held at 1.0 so that the fill cannot run
// past its track. From about kFullRangeDb on, the bar stays at kSliver.
double KeptGainsBars::fillFraction(double belowLoudestDb) {
    return std::clamp(1.0 - belowLoudestDb / kFullRangeDb, kSliver, 1.0);
}

// In English 2.5 becomes "−2.5 dB" and -1.5 becomes "+1.5 dB"; in the other languages 2.5 becomes
// "−2,5 dB".
QString viaDistanceText(double belowLoudestDb, const QString& localeName) {
    if (belowLoudestDb == 0.0) return QStringLiteral("0 dB");
    QString number = fixedDecimals(std::abs(belowLoudestDb), 1);
    // A whole number loses its decimal, so 3.0 reads 3. This has to happen before the point may
    // turn into a comma, or the ending would no longer match.
    if (number.endsWith(QStringLiteral(".0"))) number.chop(2);
    if (!localeName.startsWith(QStringLiteral("en"))) number.replace(QLatin1Char('.'), QLatin1Char(','));
    // A way above the loudest is written with a plus sign.
    const QString sign = belowLoudestDb < 0 ? QStringLiteral("+") : QStringLiteral("\u2212");
    return sign + number + QStringLiteral(" dB");
}

ViaBarTrack::ViaBarTrack(double fraction, const QColor& fill, const QColor& track, QWidget* parent)
    : QWidget(parent), fraction_(fraction), fill_(fill), track_(track) {
    setFixedHeight(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ViaBarTrack::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track_);
    painter.drawRoundedRect(QRectF(rect()), 5, 5);
    painter.setBrush(fill_);
    // Drawn over the full track, so the part not covered shows how far the way lies below the
    // loudest.
    painter.drawRoundedRect(QRectF(0, 0, width() * fraction_, height()), 5, 5);
}

KeptGainsBars::KeptGainsBars(const KeptGainsReading& reading, const QList<AiViaConfig>& vias, const QWidget* context,
                             QWidget* parent)
    : QWidget(parent) {
    setObjectName("ai_kept_gains_bars");
    const QuorvalenTheme& colors = QuorvalenTheme::of(context);
    const QString locale = localeNameOf(context);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const QList<KeptGainVia> drawn = drawnVias(reading, vias);
    for (const KeptGainVia& entry : drawn) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* label = new QLabel;
        label->setFixedWidth(64);
        applyTextStyle(label, AppTypography::labelNormal(colors.textPrimary));
        // The text is cut to the label's fixed 64 px using the label's own font metrics, so the
        // style has to be applied first.
        label->setText(label->fontMetrics().elidedText(viaLabel(vias, entry.viaId), Qt::ElideRight, 64));
        row->addWidget(label);
        const bool tooWeak = entry.anomalies.contains(QLatin1String(kTooWeak));
        auto* track = new ViaBarTrack(fillFraction(entry.belowLoudestDb), tooWeak ? colors.danger : colors.textSecondary,
                                      colors.border);
        track->setObjectName("ai_kept_gains_track_" + entry.viaId);
        row->addWidget(track, 1);
        QLabel* distance = styledText(viaDistanceText(entry.belowLoudestDb, locale),
                                      AppTypography::labelNormal(colors.textSecondary), "ai_kept_gains_distance_" + entry.viaId);
        distance->setWordWrap(false);
        distance->setFixedWidth(72);
        distance->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(distance);
        column->addLayout(row);
    }
    setVisible(!drawn.isEmpty());
    // With no way to draw, the widget is also fixed at zero height, so it takes no vertical space
    // even if it is shown later.
    if (drawn.isEmpty()) setFixedHeight(0);
}

// Stage 2 ticks the cuts; stage 3 ticks both delay and polarity. With only stage 2 written, the
// first row is done and the other two stay open.
QWidget* keptGainsReport(const std::optional<KeptGainsReading>& reading, const QList<AiViaConfig>& vias,
                         const std::set<int>& stagesWritten, const QWidget* context) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(context);
    QWidget* report = plainColumn(8);
    report->setObjectName("ai_final_report");
    // The cast is unchecked and relies on plainColumn giving its widget a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(report->layout());
    const bool crossover = stagesWritten.count(2) > 0;
    const bool timing = stagesWritten.count(3) > 0;
    column->addWidget(stageRow(pickFor(context, "Cuts", "Cortes", "Cortes"), crossover, colors, "ai_stage_row_cuts"));
    column->addWidget(stageRow(pickFor(context, "Delay", "Retardo", "Atraso"), timing, colors, "ai_stage_row_delay"));
    column->addWidget(
        stageRow(pickFor(context, "Polarity", "Polaridad", "Polaridade"), timing, colors, "ai_stage_row_polarity"));
    column->addWidget(keptGainsSeal(context));
    // Without a reading the report ends here, with the three stage rows and the seal.
    if (!reading) return report;
    column->addWidget(new KeptGainsBars(*reading, vias, context));
    for (const KeptGainVia& entry : reading->vias) {
        // Entries for undeclared ways are skipped, as they are in the bars. The warnings follow
        // the order of the reading, though, so they can be ordered differently from the bars above
        // them.
        const bool declared = std::any_of(vias.begin(), vias.end(), [&](const AiViaConfig& v) { return v.id == entry.viaId; });
        if (!declared || !entry.anomalies.contains(QLatin1String(kTooWeak))) continue;
        QLabel* text = styledText(viaLabel(vias, entry.viaId) +
                                      pickFor(context, ": via too low", ": vía demasiado baja", ": via muito baixa"),
                                  AppTypography::labelNormal(colors.danger));
        QWidget* row = iconBeside(LineIconKind::warning, colors.danger, 16, text);
        row->setObjectName("ai_too_weak_" + entry.viaId);
        column->addWidget(row);
    }
    return report;
}

}  // namespace quorvalen

/*
 * Shows the name of the output in use, a line of engine figures about it and, below them, the
 * controls for the headphones. Name and figures have separate sources: a listener on the output
 * reading drives showOutput, and the snapshot stream drives showFacts. The child widgets are
 * handed the output service, and the panel passes no updates on to them.
 */
#include "screens/kivo_dj/outputs/kivo_output_panel.h"

#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/outputs/cue_controls.h"
#include "screens/kivo_dj/outputs/cue_pair_chooser.h"
#include "screens/kivo_dj/services/kivo_output_reading.h"
#include "screens/kivo_dj/state/kivo_snapshot_stream.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_output_names.h"

namespace quorvalen {

namespace {
const QColor kOutputIconColour = QColor::fromRgba(0xFF00D4FF);
const QColor kOutputFactsColour = QColor::fromRgba(0xFF999999);
}  // namespace

// The title is picked with parent as context because this widget does not exist yet while the
// arguments of its base are evaluated.
KivoOutputPanel::KivoOutputPanel(KivoStageForm form, KivoOutputReading& reading, KivoOutputService& service,
                                 KivoSnapshotStream& snapshots, const std::optional<KivoSnapshot>& latest,
                                 QWidget* parent)
    : KivoPanelFrame({form, kivoOutputKindIcon(reading.value().output.kind), kOutputIconColour,
                      pickFor(parent, "Sound output", "Salida de sonido", "Saída do som"),
                      QStringLiteral("kivoOutputClose"), QSize(560, 400)},
                     parent),
      reading_(reading) {
    setObjectName(QStringLiteral("kivoOutputPanel"));
    output_ = new QLabel;
    output_->setObjectName(QStringLiteral("kivoOutputInUse"));
    applyTextStyle(output_, KivoTextStyles::bold18());
    output_->setWordWrap(true);
    facts_ = new QLabel;
    facts_->setObjectName(QStringLiteral("kivoOutputFacts"));
    applyTextStyle(facts_, KivoTextStyles::semibold14(kOutputFactsColour));
    facts_->setWordWrap(true);
    body()->addWidget(output_);
    body()->addWidget(facts_);
    body()->addSpacing(8);
    body()->addWidget(new CuePairChooser(service));
    // The stretch of 1 gives the cue module the height the other rows leave over.
    body()->addWidget(new CueModule(service, {DeckId::a, DeckId::b}), 1);
    showOutput();
    // Without a known snapshot the facts line stays empty until the stream delivers one.
    if (latest) showFacts(*latest);
    key_ = reading_.addListener([this] { showOutput(); });
    snapshots.listen(this, [this](const KivoSnapshot& snapshot) { showFacts(snapshot); });
}

// The listener captures this, so it must be gone before the panel is; the snapshot subscription
// was given the panel as its context instead.
KivoOutputPanel::~KivoOutputPanel() { reading_.removeListener(key_); }

QString KivoOutputPanel::factsText() const { return facts_->text(); }
QString KivoOutputPanel::outputText() const { return output_->text(); }

void KivoOutputPanel::showOutput() {
    const QString label = kivoOutputLabel(kivoTextsOf(this), reading_.value().output);
    output_->setText(pickFor(this, "Output in use: %1", "Salida en uso: %1", "Saída em uso: %1").arg(label));
}

void KivoOutputPanel::showFacts(const KivoSnapshot& snapshot) {
    const OutputReading& out = snapshot.output;
    // While the output is closed the figures are left out and one sentence takes their place.
    if (!snapshot.health.outputOpen) {
        facts_->setText(pickFor(this, "The output is closed: the engine plays nowhere.",
                                "La salida está cerrada: el motor no suena en ningún lado.",
                                "A saída está fechada: o motor não toca em lugar nenhum."));
        return;
    }
    // Whole milliseconds are enough here: 11.6 shows as 12, and an unknown latency as a dash.
    const QString latency = out.latencyMs ? QString::number(std::lround(*out.latencyMs)) : QStringLiteral("—");
    // Each arg call fills the lowest marker left, so the calls below must keep the order %1 to %6,
    // and all three languages must hold the same six markers with the same meaning.
    facts_->setText(pickFor(this, "%1 of %2 channels · %3 Hz · buffer of %4 frames · latency %5 ms · %6 dropped callbacks",
                            "%1 de %2 canales · %3 Hz · búfer de %4 cuadros · latencia %5 ms · %6 llamadas perdidas",
                            "%1 de %2 canais · %3 Hz · buffer de %4 quadros · latência %5 ms · %6 chamadas perdidas")
                        .arg(out.deviceChannels)
                        .arg(out.channels)
                        .arg(out.deviceSampleRate)
                        .arg(out.bufferFrames)
                        .arg(latency)
                        .arg(snapshot.health.outputDrops));
}

}  // namespace quorvalen

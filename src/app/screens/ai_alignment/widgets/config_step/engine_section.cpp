/*
 * Lets the user pick between the audio interface and the Bluetooth sweep, and unfolds notices
 * about the sweep under the choice. The click handlers only call select_; setState then marks the
 * card of the engine it is given. It also starts or skips the opening motion, and fitNotices turns
 * the value of grow_ into the visible height of noticeBox_, on each tick and once directly from
 * setState. The notices exist from the start and are only shown, hidden or cut in height.
 */
#include "screens/ai_alignment/widgets/config_step/engine_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/widgets/assistant/help_button.h"
#include "screens/ai_alignment/widgets/assistant/info_chip.h"
#include "screens/ai_alignment/widgets/assistant/section_header.h"
#include "screens/ai_alignment/widgets/config_step/choice_card.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/flow_layout.h"
#include "widgets/frame_animation.h"
#include "widgets/line_icon.h"

namespace quorvalen {

SweepNotices::SweepNotices(QWidget* parent)
    : ThemedSection(parent), icon_(new LineIcon(LineIconKind::bluetooth, 16)), guidance_(new QLabel) {
    setObjectName("ai_engine_sweep_notices");
    auto* guidanceRow = new QWidget;
    guidanceRow->setObjectName("ai_engine_sweep_guidance");
    auto* row = new QHBoxLayout(guidanceRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Wrapping makes the height depend on the width, which is why fitNotices asks for
    // heightForWidth.
    guidance_->setWordWrap(true);
    guidance_->setTextFormat(Qt::PlainText);
    guidance_->setText(pickFor(this, "Connect a Bluetooth receiver, or a cable, to the processor",
                               "Conecta un receptor Bluetooth, o un cable, al procesador",
                               "Conecte um receptor Bluetooth, ou um cabo, ao processador"));
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addWidget(guidance_, 1);
    auto* chips = new QWidget;
    auto* chipRow = new FlowLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->addWidget(new InfoChip(LineIconKind::clock,
                                    pickFor(this, "Does NOT measure delay", "NO mide el retardo", "NÃO mede atraso"),
                                    InfoChipTone::warning, "ai_engine_sweep_no_delay"));
    chipRow->addWidget(new InfoChip(LineIconKind::analytics,
                                    pickFor(this, "Relative curves", "Curvas relativas", "Curvas relativas"),
                                    InfoChipTone::info, "ai_engine_sweep_relative"));
    routeWarning_ = new InfoChip(LineIconKind::phoneSpeaker,
                                 pickFor(this, "Sound is coming out of the phone: connect Bluetooth",
                                         "El sonido sale por el teléfono: conecta el Bluetooth",
                                         "O som está saindo pelo celular: conecte o Bluetooth"),
                                 InfoChipTone::danger, "ai_engine_sweep_route_warning");
    // Hidden until setSpeakerRoute reports the phone speaker; a hidden chip takes no room in the
    // column.
    routeWarning_->hide();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);
    column->addWidget(guidanceRow);
    column->addWidget(chips);
    column->addWidget(routeWarning_, 0, Qt::AlignLeft);
}

void SweepNotices::setSpeakerRoute(bool onSpeaker) { routeWarning_->setVisible(onSpeaker); }

// Covers just the icon and the guidance text; the chips were given their tone when they were
// built.
void SweepNotices::applyLook() {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    icon_->setColor(colors.textSecondary);
    applyTextStyle(guidance_, AppTypography::bodySmall(colors.textSecondary));
}

EngineSection::EngineSection(Scheduler& scheduler, QWidget* question, std::function<void(AlignmentEngineKind)> select,
                             QWidget* parent)
    : ThemedSection(parent),
      select_(std::move(select)),
      notices_(new SweepNotices),
      noticeBox_(new QWidget),
      grow_(new FrameAnimation(scheduler, kGrow, this)) {
    setObjectName("ai_config_engine_section");
    const QString title = pickFor(this, "How will you measure?", "¿Cómo vas a medir?", "Como você vai medir?");
    auto* help = new HelpButton(
        title,
        {pickFor(this,
                 "Connect the phone's audio output to the system: pair a Bluetooth receiver plugged into the processor (or "
                 "use a cable). The phone plays a sweep and records the room with its own microphone.",
                 "Conecta la salida de audio del teléfono al sistema: empareja un receptor Bluetooth conectado al "
                 "procesador (o usa un cable). El teléfono reproduce un barrido y graba el ambiente con su propio micrófono.",
                 "Ligue a saída de áudio do celular ao sistema: pareie um receptor Bluetooth conectado ao processador (ou "
                 "use um cabo). O celular toca uma varredura e grava o ambiente com o próprio microfone."),
         pickFor(this,
                 "This mode does not measure delay/time alignment: Bluetooth latency is unknown and variable. You get "
                 "gain, crossover and polarity.",
                 "Este modo no mide retardo/alineación temporal: la latencia del Bluetooth es desconocida y variable. "
                 "Obtienes ganancia, crossover y polaridad.",
                 "Este modo não mede atraso/alinhamento de tempo: a latência do Bluetooth é desconhecida e variável. "
                 "Você obtém ganho, crossover e polaridade."),
         pickFor(this,
                 "Curves are relative (phone microphone, uncalibrated): they are comparable between ways measured in the "
                 "same session, not absolute SPL.",
                 "Las curvas son relativas (micrófono del teléfono, sin calibrar): se comparan entre vías medidas en la "
                 "misma sesión, no son SPL absoluto.",
                 "As curvas são relativas (microfone do celular, sem calibração): comparáveis entre vias medidas na mesma "
                 "sessão, não SPL absoluto.")},
        "ai_config_engine_help");
    auto* header = new SectionHeader(title, help);

    interface_ = new ChoiceCard(scheduler,
                                iconOverLabel(LineIconKind::input, pickFor(this, "Audio interface (pink noise)",
                                                                           "Interfaz de audio (ruido rosa)",
                                                                           "Interface de áudio (ruído rosa)")),
                                "ai_config_engine_interface");
    sweep_ = new ChoiceCard(scheduler,
                            iconOverLabel(LineIconKind::bluetooth, pickFor(this, "Sweep via Bluetooth (no interface)",
                                                                           "Barrido por Bluetooth (sin interfaz)",
                                                                           "Varredura via Bluetooth (sem interface)")),
                            "ai_config_engine_sweep");
    // The handlers report the chosen engine and leave the marking to setState. select_ is called
    // without a check, so it must hold a function.
    connect(interface_, &QAbstractButton::clicked, this, [this] { select_(AlignmentEngineKind::interface); });
    connect(sweep_, &QAbstractButton::clicked, this, [this] { select_(AlignmentEngineKind::sweep); });
    auto* choices = new QWidget;
    choices->setObjectName("ai_config_engine");
    auto* choiceRow = new QHBoxLayout(choices);
    choiceRow->setContentsMargins(0, 0, 0, 0);
    choiceRow->setSpacing(12);
    choiceRow->addWidget(interface_, 1);
    choiceRow->addWidget(sweep_, 1);

    auto* noticeColumn = new QVBoxLayout(noticeBox_);
    // Without margins the width of the box is also the width the notices get, which fitNotices
    // relies on when it measures them.
    noticeColumn->setContentsMargins(0, 0, 0, 0);
    noticeColumn->addWidget(notices_);
    // Matches showsNotices_, which starts as false: a first setState with the interface engine
    // returns early and leaves the box closed.
    noticeBox_->hide();
    connect(grow_, &FrameAnimation::ticked, this, &EngineSection::fitNotices);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(header);
    column->addWidget(choices);
    column->addWidget(question);
    column->addWidget(noticeBox_);
}

void EngineSection::setState(AlignmentEngineKind engine, bool onSpeaker) {
    interface_->setSelected(!isSweep(engine));
    sweep_->setSelected(isSweep(engine));
    // Set before the early return, because the route can change while the engine stays the same,
    // and before fitNotices, so that the measured height counts the warning.
    notices_->setSpeakerRoute(onSpeaker);
    // Without a change between sweep and interface, a motion under way goes on and is not started
    // again.
    if (showsNotices_ == isSweep(engine)) return;
    showsNotices_ = isSweep(engine);
    if (isVisible() && motionFor(this, kGrow).count() > 0) {
        noticeBox_->show();
        grow_->animateTo(showsNotices_ ? 1.0 : 0.0);
        fitNotices();
        return;
    }
    // When the section is not visible, or the motion has no length, the box goes straight to its
    // end state. The stop comes first so that a motion still running cannot move the value on
    // afterwards.
    grow_->stop();
    grow_->setValue(showsNotices_ ? 1.0 : 0.0);
    fitNotices();
}

void EngineSection::fitNotices() {
    const double t = grow_->value();
    // Hiding the box, instead of giving it a height of 0, also drops the 12 px of column spacing
    // above it.
    if (t <= 0.0) {
        noticeBox_->hide();
        return;
    }
    noticeBox_->show();
    // Measured on each call, since the width and the warning chip may have changed since the last
    // tick. The width can be 0 before the first layout, hence the lower bound of 1.
    int full = notices_->heightForWidth(std::max(1, noticeBox_->width()));
    // heightForWidth gives -1 when the height does not depend on the width; the size hint is used
    // then.
    if (full < 0) full = notices_->sizeHint().height();
    // While the motion runs, the limit cuts the notices: with full = 120 and an eased value of
    // 0.75 it is 90. At 1 the limit is lifted, so that the route warning, or text that later wraps
    // onto more lines, can still make the box taller.
    noticeBox_->setMaximumHeight(t >= 1.0 ? QWIDGETSIZE_MAX : int(full * easeOut(t)));
}

}  // namespace quorvalen

/*
 * Shows and controls the headphone cue, as a module for several decks and as a sheet tab for one.
 * Both listen to the output service's state and, on each change, rebuild hands that state down to
 * the deck buttons and the mix row, together with the reason why the cue is unavailable, if there
 * is one. Presses and drags go the other way, straight to the service, and become visible when its
 * state comes back. The mix row also remembers the steps it has sent, so quick presses add up
 * before the state catches up.
 */
#include "screens/kivo_dj/outputs/cue_controls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/kivo_dj/services/kivo_output_service.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_mixer_fader.h"
#include "screens/kivo_dj/widgets/kivo_output_names.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"

namespace quorvalen {

namespace {

const QColor kCueDark = QColor::fromRgba(0xFF1A1A1E);
const QColor kCueGrey = QColor::fromRgba(0xFF6A6A72);
// Tolerance for comparing mix values as doubles, far below the 0.1 of one step.
constexpr double kSame = 1e-6;

bool isBluetooth(OutputKind kind) {
    return kind == OutputKind::bluetoothMusic || kind == OutputKind::bluetoothCall || kind == OutputKind::bluetoothLe;
}

// Fills the caller's two pointers with the icon and label it creates. Both belong to the returned
// line through its layout, and the line has no parent until the caller adds it to one.
QWidget* reasonLine(LineIcon*& icon, QLabel*& text, const QString& key) {
    auto* line = new QWidget;
    line->setObjectName(key);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(8, 0, 8, 0);
    icon = new LineIcon(LineIconKind::headphones, 20);
    icon->setColor(kCueGrey);
    text = new QLabel;
    text->setWordWrap(true);
    text->setFont(KivoTextStyles::semibold12().font(text->font()));
    text->setStyleSheet(QStringLiteral("color: #B0B0B8;"));
    row->addWidget(icon);
    row->addWidget(text, 1);
    return line;
}

void showReason(QWidget* line, LineIcon* icon, QLabel* text, const std::optional<CueReason>& reason) {
    line->setVisible(reason.has_value());
    // A hidden line keeps its old icon and text; they are replaced before it is next shown with a
    // reason.
    if (!reason) return;
    icon->setKind(reason->icon);
    text->setText(reason->text);
}

}  // namespace

// No value means the cue is available. Otherwise the first matching case gives the text, so the
// order counts: a USB interface with 4 or more channels reads as not opened, one with exactly 2
// gets the same text as a cable without a splitter, and one with 1 or 3 falls through to the
// general text.
std::optional<CueReason> cueOffReason(const AppLocalizations& t, const KivoOutputState& state) {
    if (state.allowsCue) return std::nullopt;
    const ActiveAudioOutput& out = state.output;
    const LineIconKind icon = kivoOutputKindIcon(out.kind);
    if (isBluetooth(out.kind))
        return CueReason{icon, t.pick("No headphones over Bluetooth", "Sin auriculares por Bluetooth", "Sem fone pelo Bluetooth")};
    if (out.kind == OutputKind::usbInterface && out.channelCount >= 4)
        return CueReason{icon, t.pick("The interface did not open", "La interfaz no se abrió", "A interface não abriu")};
    if (out.kind == OutputKind::cable || (out.kind == OutputKind::usbInterface && out.channelCount == 2))
        return CueReason{icon, t.pick("Cable without a splitter", "Cable sin divisor", "Cabo sem divisor")};
    return CueReason{icon, t.pick("No headphones on this output", "Sin auriculares en esta salida", "Sem fone nesta saída")};
}

// Sets up only the structure. Colours, icon and accessible name come with showState, which the
// owner has to call before the button is seen.
CueDeckButton::CueDeckButton(KivoOutputService& service, DeckId deck, QString key, QString label, int minimumHeight,
                             QWidget* parent)
    : QWidget(parent), service_(service), deck_(deck) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    icon_ = new LineIcon(LineIconKind::headphones, 20);
    label_ = new QLabel(label);
    label_->setFont(KivoTextStyles::heavy14().font(label_->font()));
    row->addStretch();
    row->addWidget(icon_);
    row->addWidget(label_);
    row->addStretch();
    KivoPressable::Options options;
    options.key = std::move(key);
    options.onTap = [this] { toggle(); };
    pressable_ = new KivoPressable(options, content);
    pressable_->setMinimumSize(48, minimumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pressable_);
}

void CueDeckButton::toggle() {
    // Asks for the opposite of the state last shown and does not wait for the outcome. on_ is left
    // alone here and follows in showState, so a press before that repeats the same request.
    detach(service_.setCue(deck_, on_ ? CueSwitch::off : CueSwitch::on), "cue_controls");
}

void CueDeckButton::showState(const KivoOutputState& state, const std::optional<CueReason>& reason) {
    const AppLocalizations& t = kivoTextsOf(this);
    const bool available = !reason;
    on_ = state.cueOn(deck_);
    // A cue that is on but unavailable is not drawn as lit, although on_ still records it. The
    // content is then dark on the deck's colour when lit, deck-coloured when available and off,
    // and grey when unavailable.
    const bool lit = available && on_;
    const QColor colour = KivoPalette::deck(deck_);
    const QColor content = lit ? kCueDark : available ? colour : kCueGrey;
    pressable_->setColours(lit ? colour : kCueDark, available ? colour : QColor::fromRgba(0xFF2A2A2E));
    pressable_->setPressableEnabled(available);
    icon_->setKind(available ? LineIconKind::headphones : LineIconKind::earOff);
    icon_->setColor(content);
    label_->setStyleSheet(QStringLiteral("color: %1;").arg(content.name()));
    const QString d = deckName(deck_).toUpper();
    // The reason is spoken as part of the name, since a disabled button alone would not explain
    // itself; this branch is the one where reason has a value.
    if (!available)
        pressable_->setAccessibleName(t.pick(QStringLiteral("Headphones %1: unavailable. ").arg(d),
                                             QStringLiteral("Auriculares %1: no disponibles. ").arg(d),
                                             QStringLiteral("Fone do %1: indisponível. ").arg(d)) +
                                      reason->text);
    else if (on_)
        pressable_->setAccessibleName(t.pick(QStringLiteral("Headphones %1: on").arg(d),
                                             QStringLiteral("Auriculares %1: encendidos").arg(d),
                                             QStringLiteral("Fone do %1: ligado").arg(d)));
    else
        pressable_->setAccessibleName(t.pick(QStringLiteral("Headphones %1: off").arg(d),
                                             QStringLiteral("Auriculares %1: apagados").arg(d),
                                             QStringLiteral("Fone do %1: desligado").arg(d)));
}

CueMixRow::CueMixRow(KivoOutputService& service, QString key, QWidget* parent) : QWidget(parent), service_(service) {
    setObjectName(std::move(key));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    label_ = new QLabel;
    label_->setFont(KivoTextStyles::semibold12().font(label_->font()));
    label_->setStyleSheet(QStringLiteral("color: white;"));
    // Starts at 0, the middle of the fader's -1 to 1 range, until the first showState sets the
    // real value.
    fader_ = new KivoMixerFader(MixerScale(1, 1), 0, [this](double position) { drag(position); },
                                [this](int direction) { step(direction); }, QString(), Qt::Horizontal);
    row->addWidget(label_);
    row->addWidget(fader_, 1);
}

void CueMixRow::showState(const KivoOutputState& state) {
    const AppLocalizations& t = kivoTextsOf(this);
    state_ = state;
    // Has to follow the assignment above, because settle compares the pending steps with state_.
    settle();
    label_->setText(t.pick("Mix", "Mezcla", "Mistura"));
    fader_->setAccessibleName(t.pick("Headphones mix", "Mezcla de los auriculares", "Mistura do fone"));
    // The service's mix runs from 0 to 1 and the fader from -1 to 1, so 0.25 becomes -0.5 and 0.5
    // the middle; drag does the reverse.
    fader_->setValue(state.cueMix * 2 - 1);
}

void CueMixRow::settle() {
    const double x = state_.cueMix;
    // Searches from the newest, so that when a value occurs twice the later one counts and
    // everything before it goes too.
    for (int i = int(steps_.size()) - 1; i >= 0; --i) {
        if (std::abs(steps_[i] - x) >= kSame) continue;
        steps_.erase(steps_.begin(), steps_.begin() + i + 1);
        stepBase_ = x;
        return;
    }
    if (std::abs(x - stepBase_) >= kSame) steps_.clear();
}

void CueMixRow::drag(double position) {
    // A drag gives an absolute position, so pending steps must not serve as the start of the next
    // step.
    steps_.clear();
    service_.setCueMix((position + 1) / 2);
}

// Goes on from the last value sent, not from the state, while steps are pending: two quick presses
// up from 0.5 send 0.6 and then 0.7 even if the state still says 0.5. The clamp turns 0.95 plus a
// step into 1.0.
void CueMixRow::step(int direction) {
    settle();
    double from;
    if (!steps_.isEmpty()) {
        from = steps_.last();
    } else {
        from = state_.cueMix;
        stepBase_ = state_.cueMix;
    }
    const double value = std::clamp(from + direction * 0.1, 0.0, 1.0);
    // Recorded before it is sent, so that settle can find the value even if the service reports
    // the new state during the call.
    steps_.append(value);
    service_.setCueMix(value);
}

CueModule::CueModule(KivoOutputService& service, QList<DeckId> decks, QWidget* parent)
    : QWidget(parent), service_(service) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (DeckId deck : decks) {
        auto* button = new CueDeckButton(service, deck, QStringLiteral("kivoCue-") + deckName(deck),
                                         deckName(deck).toUpper(), 48);
        buttons_.append(button);
        row->addWidget(button);
    }
    mix_ = new CueMixRow(service, QStringLiteral("kivoCueMix"));
    reasonLine_ = reasonLine(reasonIcon_, reasonText_, QStringLiteral("kivoCueReason"));
    row->addWidget(mix_, 1);
    row->addWidget(reasonLine_, 1);
    // The listener captures this and must be removed in the destructor. The direct rebuild shows
    // the current state without waiting for a change.
    key_ = service_.state().addListener([this] { rebuild(); });
    rebuild();
}

CueModule::~CueModule() { service_.state().removeListener(key_); }

void CueModule::changeEvent(QEvent* event) {
    // The texts are picked for this widget's place and language, so both changes need a rebuild
    // even though the service's state is the same.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) rebuild();
    QWidget::changeEvent(event);
}

void CueModule::rebuild() {
    const KivoOutputState& state = service_.state().value();
    const std::optional<CueReason> reason = cueOffReason(kivoTextsOf(this), state);
    for (CueDeckButton* button : buttons_) button->showState(state, reason);
    // The mix row and the reason line take turns in the same place. The hidden row still gets the
    // state, so its pending steps are settled and it is up to date when it returns.
    mix_->setVisible(!reason);
    mix_->showState(state);
    showReason(reasonLine_, reasonIcon_, reasonText_, reason);
}

CueTab::CueTab(KivoOutputService& service, DeckId deck, QWidget* parent)
    : QWidget(parent), service_(service), deck_(deck) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    reasonLine_ = reasonLine(reasonIcon_, reasonText_, QStringLiteral("kivoCueTabReason"));
    reasonLine_->setFixedHeight(48);
    // The label starts empty because rebuild writes the translated text, which has to change with
    // the language.
    button_ = new CueDeckButton(service, deck, QStringLiteral("kivoCueTabDeck"), QString(), 64);
    mix_ = new CueMixRow(service, QStringLiteral("kivoCueTabMix"));
    mix_->setFixedHeight(48);
    column->addWidget(reasonLine_);
    column->addWidget(button_);
    column->addWidget(mix_);
    column->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    scroll->setWidget(body);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    key_ = service_.state().addListener([this] { rebuild(); });
    rebuild();
}

// Needs the service to be alive still, as in CueModule.
CueTab::~CueTab() { service_.state().removeListener(key_); }

void CueTab::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) rebuild();
    QWidget::changeEvent(event);
}

void CueTab::rebuild() {
    const AppLocalizations& t = kivoTextsOf(this);
    const KivoOutputState& state = service_.state().value();
    const std::optional<CueReason> reason = cueOffReason(t, state);
    const QString d = deckName(deck_).toUpper();
    // Finds the button's label by type, so it relies on that label being the first QLabel found
    // under the button; another one added there could receive the text instead.
    button_->findChild<QLabel*>()->setText(t.pick(QStringLiteral("Headphones %1").arg(d),
                                                  QStringLiteral("Auriculares %1").arg(d),
                                                  QStringLiteral("Fone do %1").arg(d)));
    button_->showState(state, reason);
    mix_->setVisible(!reason);
    mix_->showState(state);
    showReason(reasonLine_, reasonIcon_, reasonText_, reason);
}

}  // namespace quorvalen

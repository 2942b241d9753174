/*
 * Shows the automatic transition as one large toggle and keeps its look in step with
 * AutoTransitionController. The constructor builds a fixed set of widgets once, and rebuild() then
 * restyles and refills them from the controller's current state. A tap changes the controller and
 * not the widgets; the new look arrives through the controller's changed signal, which runs
 * rebuild() again. A change of language or parent takes the same path, because the texts are
 * looked up through this widget. The status line comes from reason() first and from the running
 * and enabled flags after that.
 */
#include "screens/kivo_dj/deck/passage_control.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/deck/auto_transition_controller.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_output_names.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

const QColor kPassageGreen = QColor::fromRgba(0xFF2ECC71);
const QColor kPassageDark = QColor::fromRgba(0xFF1A1A1E);
const QColor kPassageAmber = QColor::fromRgba(0xFFFFB020);
// Amber that reads on the green face.
const QColor kDeepAmber = QColor::fromRgba(0xFF7A3E00);

}  // namespace

PassageControl::PassageControl(AutoTransitionController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    face_ = new QWidget;
    // The face lies inside the toggle, so it lets mouse events through; otherwise its labels and
    // progress bar could take the press meant for the toggle.
    face_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(face_);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    swapIcon_ = new LineIcon(LineIconKind::swapHorizontal, 20);
    outgoing_ = new QLabel;
    incoming_ = new QLabel;
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("kivoPassageProgress"));
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(4);
    for (QLabel* letter : {outgoing_, incoming_}) letter->setFont(KivoTextStyles::heavy14().font(letter->font()));
    top->addStretch();
    top->addWidget(swapIcon_);
    top->addWidget(outgoing_);
    top->addWidget(progress_, 1);
    top->addWidget(incoming_);
    top->addStretch();
    column->addLayout(top);
    text_ = new QLabel;
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    text_->setFont(KivoTextStyles::semibold12().font(text_->font()));
    column->addWidget(text_);

    KivoPressable::Options options;
    options.key = QStringLiteral("kivoPassageToggle");
    // A tap during a running transition is ignored, so the switch can't be turned off halfway
    // through from here. Otherwise it flips the controller's flag and leaves the repaint to the
    // changed signal.
    options.onTap = [this] {
        if (controller_.running()) return;
        controller_.setEnabled(!controller_.enabled());
    };
    toggle_ = new KivoPressable(options, face_);
    toggle_->setCheckable(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toggle_);
    connect(&controller_, &AutoTransitionController::changed, this, [this] { rebuild(); });
    // Must come last: rebuild() dereferences the toggle, the icon, the labels and the progress bar
    // without null checks.
    rebuild();
}

// Picks by priority: a missing next song hides any abort reason, and a panic abort is handled here
// before the shared autoTransitionReason() is asked.
std::optional<QString> PassageControl::reason() const {
    const AppLocalizations& t = kivoTextsOf(this);
    if (controller_.lackNotice()) return t.pick("no next song", "sin próxima canción", "sem próxima música");
    // A panic abort is worth a line just while the latest reading still shows a panic phase other
    // than idle. Once it is idle, or with no reading, the answer is none, and the line returns to
    // the ordinary status even though abortReason() still says panic.
    if (controller_.abortReason() == TransitionAbortReason::panic) {
        const auto& latest = controller_.latest();
        if (latest && latest->panicPhase != PanicPhase::idle)
            return t.pick("stopped: panic", "paró: pánico", "parou: pânico");
        return std::nullopt;
    }
    return autoTransitionReason(t, controller_);
}

void PassageControl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) rebuild();
    QWidget::changeEvent(event);
}

// Creates no widgets, so it can run from a tap or from changeEvent() without deleting the button
// in use.
void PassageControl::rebuild() {
    const AppLocalizations& t = kivoTextsOf(this);
    const bool enabled = controller_.enabled();
    const bool running = controller_.running();
    const QColor ink = enabled ? kPassageDark : Qt::white;
    toggle_->setChecked(enabled);
    toggle_->setAccessibleName(enabled ? t.pick("Automatic transition: on. Tap to turn off",
                                                "Transición automática: activada. Toca para desactivar",
                                                "Transição automática: ligada. Toque para desligar")
                                       : t.pick("Automatic transition: off. Tap to turn on",
                                                "Transición automática: desactivada. Toca para activar",
                                                "Transição automática: desligada. Toque para ligar"));
    toggle_->setColours(enabled ? kPassageGreen : kPassageDark, enabled ? kPassageGreen : QColor::fromRgba(0xFF3A3A40));
    toggle_->setToggled(enabled);

    std::optional<AutoTransitionController::Direction> direction;
    double progress = 0;
    if (running) {
        // Relies on transition() holding a reading whenever running() is true. The direction needs
        // both decks; with one of them absent it stays empty and the swap icon is shown instead.
        const TransitionReading reading = *controller_.transition();
        if (reading.outgoing && reading.incoming) direction = {{*reading.outgoing, *reading.incoming}};
        progress = reading.progress;
    } else if (enabled) {
        direction = controller_.nextDirection();
    }
    // The swap icon and the row of deck, progress and deck exclude each other. A transition that
    // runs while the toggle is off still shows the icon, since the direction row needs enabled as
    // well.
    const bool showDirection = enabled && direction.has_value();
    swapIcon_->setVisible(!showDirection);
    static_cast<LineIcon*>(swapIcon_)->setColor(ink);
    for (QWidget* w : {static_cast<QWidget*>(outgoing_), static_cast<QWidget*>(progress_), static_cast<QWidget*>(incoming_)})
        w->setVisible(showDirection);
    if (showDirection) {
        outgoing_->setText(deckName(direction->first).toUpper());
        incoming_->setText(deckName(direction->second).toUpper());
        // The bar counts in thousandths: a progress of 0.256 becomes 256, and 1.2 is clamped to 1
        // and becomes 1000. Before the transition starts, progress is 0 and the bar is empty.
        progress_->setValue(int(std::lround(std::clamp(progress, 0.0, 1.0) * 1000)));
    }
    const QString inkName = ink.name();
    for (QLabel* letter : {outgoing_, incoming_}) letter->setStyleSheet(QStringLiteral("color: %1;").arg(inkName));
    progress_->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                            "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                                 .arg(enabled ? QStringLiteral("rgba(0,0,0,0.25)") : QStringLiteral("#3A3A40"), inkName));

    const std::optional<QString> why = reason();
    QString line;
    QColor colour = ink;
    // A reason outranks the running and enabled texts. Its amber depends on the face: the deep one
    // over green while enabled, the bright one over the dark face while off.
    if (why) {
        line = *why;
        colour = enabled ? kDeepAmber : kPassageAmber;
    } else if (running) {
        line = t.pick("switching…", "pasando…", "passando…");
    } else if (enabled) {
        line = t.pick("switches at the end ✓", "pasa al final ✓", "passa no fim ✓");
    } else {
        line = t.pick("SWITCH AT THE END", "PASAR AL FINAL", "PASSAR NO FIM");
    }
    text_->setText(line);
    text_->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
}

}  // namespace quorvalen

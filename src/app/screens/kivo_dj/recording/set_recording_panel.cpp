/*
 * Puts the record button above a scrolling list of the recorded sets. The list is never patched:
 * each change signal from the library clears it and builds it again from the library's current
 * sets, error and loading flag. The constructor first shows what the library already holds and
 * then asks for a new load, whose result arrives through the same signal.
 */
#include "screens/kivo_dj/recording/set_recording_panel.h"

#include <QLabel>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/recording/set_library.h"
#include "screens/kivo_dj/recording/set_record_button.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"

namespace quorvalen {

namespace {
const QColor kSetRecordRed = QColor::fromRgba(0xFFFF4444);
const QColor kSetLineQuiet = QColor::fromRgba(0xFF999999);

// Parts are consecutive files of one set, so their lengths add up: 3600 s and 90 s show as
// "61:30".
std::chrono::microseconds recordedSetLength(const RecordedSet& set) {
    std::chrono::microseconds total{0};
    for (const RecordedSetPart& part : set.parts) total += part.duration;
    return total;
}
}  // namespace

// Texts for the base class are picked through parent because this panel is not yet constructed
// when those arguments are evaluated.
SetRecordingPanel::SetRecordingPanel(KivoStageForm form, KivoSetRecorder& recorder, SetLibrary& library,
                                     QWidget* parent)
    : KivoPanelFrame({form, LineIconKind::recordDot, kSetRecordRed,
                      pickFor(parent, "Record the set", "Grabar el set", "Gravar o set"),
                      QStringLiteral("kivoSetRecordingClose"), QSize(560, 460)},
                     parent),
      library_(library) {
    setObjectName(QStringLiteral("kivoSetRecordingPanel"));
    button_ = new SetRecordButton(recorder, SetRecordButton::Face::circle);
    body()->addWidget(button_, 0, Qt::AlignHCenter);
    auto* heading = new QLabel(pickFor(parent, "Recorded sets", "Sets grabados", "Sets gravados"));
    applyTextStyle(heading, KivoTextStyles::heavy16());
    body()->addWidget(heading);

    list_ = addScrollingColumn(QStringLiteral("kivoRecordedSets"), 6);

    // Connected before load is called, so a change sent during that call is not missed.
    connect(&library_, &SetLibrary::changed, this, [this] { showSets(); });
    showSets();
    library_.load();
}

QStringList SetRecordingPanel::lines() const {
    QStringList shown;
    for (const QLabel* label : list_->parentWidget()->findChildren<QLabel*>()) shown.append(label->text());
    return shown;
}

void SetRecordingPanel::showSets() {
    // takeAt hands over the item, and deleting an item does not delete its widget, so both go
    // here. The closing stretch has no widget, and deleting null does nothing.
    while (QLayoutItem* item = list_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto line = [this](const QString& text, const QColor& colour) {
        auto* label = new QLabel(text);
        label->setWordWrap(true);
        applyTextStyle(label, KivoTextStyles::semibold14(colour));
        list_->addWidget(label);
    };
    // An error replaces only the line for an empty list; sets the library still holds are listed
    // below it.
    if (library_.error()) {
        line(pickFor(this, "The recorded sets could not be read.", "No se pudieron leer los sets grabados.",
                     "Não foi possível ler os sets gravados."),
             kSetRecordRed);
    } else if (library_.sets().isEmpty()) {
        line(library_.loading() ? pickFor(this, "Looking for recorded sets…", "Buscando sets grabados…",
                                          "Procurando sets gravados…")
                                : pickFor(this, "No set recorded yet.", "Todavía no hay sets grabados.",
                                          "Ainda não há sets gravados."),
             kSetLineQuiet);
    }
    for (const RecordedSet& set : library_.sets()) {
        const QString length = setRecordingTimeText(recordedSetLength(set));
        // The set being recorded gets the word in place of a length.
        line(library_.isRecording(set)
                 ? pickFor(this, "%1 · recording", "%1 · grabando", "%1 · gravando").arg(set.name)
                 : QStringLiteral("%1 · %2").arg(set.name, length),
             KivoTextStyles::light());
    }
    // Pushes the lines to the top when they do not fill the column; the next rebuild removes it
    // with the rest.
    list_->addStretch(1);
}

}  // namespace quorvalen

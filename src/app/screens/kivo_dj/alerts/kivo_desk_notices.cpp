/*
 * Two notices for the desk, each tied to a value it listens to: a battery warning with two action
 * buttons, and a note on how the last session ended. Both register a listener, run follow() once
 * for the starting state and again on later changes, and remove the listener when destroyed, so
 * the warning and the reading must outlive them. User input goes to the source object, not to the
 * widget; a notice hides when the value it follows says so.
 */
#include "screens/kivo_dj/alerts/kivo_desk_notices.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/kivo_dj/services/kivo_battery_warning.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "widgets/flow_layout.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

// The label serves both as the visible words and as the pressable's own label, so the two cannot
// drift apart. The minimum height keeps the touch target at 48 even though the text is small.
KivoPressable* noticeButton(const QString& label, const QString& key, std::function<void()> onTap) {
    auto* words = new QLabel(label);
    applyTextStyle(words, KivoTextStyles::bold13());
    words->setForegroundRole(QPalette::WindowText);
    words->setContentsMargins(6, 0, 6, 0);
    KivoPressable::Options options;
    options.label = label;
    options.key = key;
    options.fill = QColor::fromRgba(0xFF242428);
    options.border = QColor::fromRgba(0xFF6E6E76);
    options.onTap = std::move(onTap);
    auto* button = new KivoPressable(options, words);
    button->setMinimumHeight(48);
    return button;
}

}  // namespace

// The texts are picked through the parent, while the banner itself is still being built.
KivoBatteryWarningBanner::KivoBatteryWarningBanner(KivoBatteryWarning& warning, QWidget* parent)
    : QWidget(parent), warning_(warning) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* icon = new LineIcon(LineIconKind::batteryAlert, 24);
    icon->setColor(KivoPalette::amber());
    auto* text = new QLabel(pickFor(parent, "Battery optimization can close the app with the screen off and stop the sound.",
                                    "El ahorro de batería puede cerrar la app con la pantalla apagada y detener el sonido.",
                                    "A economia de bateria pode fechar o app com a tela apagada e parar o som."));
    applyTextStyle(text, KivoTextStyles::semibold12());
    text->setWordWrap(true);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    column->addLayout(row);
    auto* buttons = new FlowLayout(nullptr, 8, 8);
    // The button handlers capture the warning and not the banner, so an action still running after
    // the banner was deleted does not reach back into it.
    KivoBatteryWarning* shown = &warning_;
    // The warning hides itself once an action succeeds; a failure is logged and the banner stays.
    buttons->addWidget(noticeButton(pickFor(parent, "Open battery settings", "Abrir los ajustes de batería",
                                            "Abrir o ajuste de bateria"),
                                    QStringLiteral("kivoBatteryOpenSettings"),
                                    [shown] { detach(shown->openSettings(), "kivo_battery"); }));
    buttons->addWidget(noticeButton(pickFor(parent, "Don't show again", "No mostrar más", "Não mostrar mais"),
                                    QStringLiteral("kivoBatteryDontShowAgain"),
                                    [shown] { detach(shown->dontShowAgain(), "kivo_battery"); }));
    column->addLayout(buttons);
    // The key is kept for the destructor; without removal the listener would call follow() on a
    // deleted banner.
    listener_ = warning_.visible().addListener([this] { follow(); });
    follow();
}

KivoBatteryWarningBanner::~KivoBatteryWarningBanner() { warning_.visible().removeListener(listener_); }

void KivoBatteryWarningBanner::follow() { setVisible(warning_.visible().value()); }

void KivoBatteryWarningBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(KivoPalette::amber(), 1.5));
    painter.setBrush(QColor::fromRgba(0xFF1A1A1E));
    // The outline is 1.5 wide and centred on its path, so the rectangle moves in by half of that,
    // 0.75, on each side. Without this the outer half of the line would be cut off at the widget's
    // edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
}

KivoPreviousSessionNote::KivoPreviousSessionNote(KivoPreviousSessionReading& reading, QWidget* parent)
    : QWidget(parent), reading_(reading), first_(new QLabel), second_(new QLabel) {
    // Strong focus lets the note be reached by Tab as well as by a click, which keyPressEvent()
    // needs to dismiss it from the keyboard.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(48);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(2);
    for (QLabel* line : {first_, second_}) {
        applyTextStyle(line, KivoTextStyles::semibold12());
        line->setWordWrap(true);
        column->addWidget(line);
    }
    listener_ = reading_.addListener([this] { follow(); });
    follow();
}

KivoPreviousSessionNote::~KivoPreviousSessionNote() { reading_.removeListener(listener_); }

// The reason is optional. Without one a separate sentence is used, so no empty brackets appear;
// with one its value replaces %1.
QString KivoPreviousSessionNote::firstLine(const KivoPreviousSession& session, const QWidget* w) {
    if (!session.reason) return pickFor(w, "The app was closed and the kivo opened empty.",
                                        "La app se cerró y la kivo abrió vacía.", "O app foi fechado e a kivo abriu vazia.");
    return pickFor(w, "The app was closed (reason %1) and the kivo opened empty.",
                   "La app se cerró (motivo %1) y la kivo abrió vacía.", "O app foi fechado (motivo %1) e a kivo abriu vazia.")
        .arg(*session.reason);
}

// The locale name is picked like a translated text, so the date format follows the language of the
// words around it and not the system's locale.
QString KivoPreviousSessionNote::secondLine(KivoTime time, const QWidget* w) {
    const QLocale locale(pickFor(w, "en_US", "es_ES", "pt_BR"));
    // The time point is cut to whole milliseconds since 1970 in UTC and then moved to the local
    // zone, so 86,400,000 ms is midnight on 2 January 1970 in UTC but may show the evening before
    // further west.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count()).toLocalTime();
    return locale.toString(local.date(), QLocale::LongFormat) + QLatin1Char(' ') +
           locale.toString(local.time(), QLocale::ShortFormat);
}

void KivoPreviousSessionNote::follow() {
    const KivoPreviousSession& session = reading_.value();
    setVisible(session.time.has_value());
    // Stops before the texts are built, because secondLine() needs a time and the optional is
    // empty here.
    if (!session.time) return;
    first_->setText(firstLine(session, this));
    second_->setText(secondLine(*session.time, this));
    // The focus is on the note and not on its labels, so both lines are joined into the one name a
    // screen reader speaks.
    setAccessibleName(first_->text() + QLatin1Char(' ') + second_->text());
}

void KivoPreviousSessionNote::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A press that is dragged off the note before letting go does not dismiss it. The note does
    // not hide itself here; follow() does that once the reading has no time left.
    if (rect().contains(event->position().toPoint())) reading_.dismiss();
}

void KivoPreviousSessionNote::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        reading_.dismiss();
        return;
    }
    // Other keys go on to the base class, so Tab and shortcuts handled further up keep working.
    QWidget::keyPressEvent(event);
}

}  // namespace quorvalen

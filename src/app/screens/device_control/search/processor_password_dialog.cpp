/*
 * Asks for a numeric password and runs the steps that lead to a connection.
 * connectProcessorWithPassword() looks for a saved password, opens the dialog through show() if
 * there is none, saves the answer and then connects. It suspends at each of these steps, and the
 * view or the connection may change meanwhile, so it checks them again before going on. Inside the
 * dialog, setMasked() and restyle() keep the field, the eye icon and the texts in step.
 */
#include "screens/device_control/search/processor_password_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include "screens/device_control/search/device_card.h"
#include "screens/device_control/search/processor_search_texts.h"
#include "screens/device_control/search/search_styles.h"
#include "screens/device_control/services/processor_connection.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/line_icon.h"
#include "widgets/plain_text_label.h"

namespace quorvalen {

namespace texts = processor_search_texts;

namespace {

constexpr int kMaxWidth = 440;

// Digits only; anything else typed or pasted is dropped rather than refusing the whole input.
class DigitsOnly : public QValidator {
public:
    using QValidator::QValidator;
    // Rewrites the text in place and moves the cursor back by the number of characters dropped
    // before it: "12a4" with the cursor at 3 becomes "124" with the cursor at 2. The result is
    // Acceptable even when empty, so Return also works in an empty field, since QLineEdit emits
    // returnPressed only for acceptable input.
    State validate(QString& input, int& position) const override {
        QString kept;
        int keptBefore = 0;
        for (int i = 0; i < input.size(); ++i) {
            // Compares with the ASCII range, so digits of other scripts, which QChar::isDigit()
            // would accept, are dropped too.
            if (input[i] < QLatin1Char('0') || input[i] > QLatin1Char('9')) continue;
            kept += input[i];
            if (i < position) ++keptBefore;
        }
        input = kept;
        position = keptBefore;
        return Acceptable;
    }
};

// The QPointer turns null when the view is deleted; a view that still exists but is hidden counts
// as gone too.
bool stillShown(const QPointer<QWidget>& view) { return view && view->isVisible(); }

// A ready status without a controller doesn't count, so a new connection may still be started from
// that state.
bool busyOrReady(const ProcessorConnection& connection) {
    return connection.status() == ProcessorStatus::connecting ||
           (connection.status() == ProcessorStatus::ready && connection.controller());
}

}  // namespace

// The eye button is a child of the field and belongs to no layout, so placeEye() has to position
// it by hand.
ProcessorPasswordDialog::ProcessorPasswordDialog(const QString& modelName, bool settingNew, QWidget* parent)
    : ModalDialog(parent),
      modelName_(modelName),
      settingNew_(settingNew),
      lock_(new LineIcon(LineIconKind::lock, 22, this)),
      title_(new QLabel(this)),
      cancel_(new QPushButton(this)),
      explanation_(new QLabel(this)),
      field_(new QLineEdit(this)),
      eye_(new QToolButton(field_)),
      submit_(new QPushButton(this)) {
    setObjectName("dc_password_dialog");
    setDismissOnTapOutside(false);
    setProperty("placeAtTop", true);
    setMaximumWidth(kMaxWidth);
    // Together with the maximum this lets the width vary from 360 to 440.
    setMinimumWidth(std::min(kMaxWidth, 360));
    title_->setObjectName("dc_password_title");
    cancel_->setObjectName("dc_password_cancel");
    explanation_->setObjectName("dc_password_explanation");
    explanation_->setWordWrap(true);
    field_->setObjectName("dc_password_field");
    eye_->setObjectName("dc_password_eye");
    submit_->setObjectName("dc_password_submit");
    field_->setValidator(new DigitsOnly(field_));
    field_->setInputMethodHints(Qt::ImhDigitsOnly);
    field_->setPlaceholderText(QStringLiteral("••••"));
    field_->setMinimumHeight(48);
    // Keeps long input from running under the eye button, which lies over the right end of the
    // field.
    field_->setTextMargins(0, 0, 36, 0);
    eye_->setCursor(Qt::PointingHandCursor);
    eye_->setAutoRaise(true);
    eye_->setFixedSize(32, 32);
    submit_->setFixedHeight(48);
    submit_->setCursor(Qt::PointingHandCursor);
    cancel_->setCursor(Qt::PointingHandCursor);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(lock_);
    header->addWidget(title_, 1);
    header->addWidget(cancel_);
    column->addLayout(header);
    column->addWidget(explanation_);
    auto* entry = new QHBoxLayout;
    entry->setSpacing(10);
    entry->addWidget(field_, 1);
    entry->addWidget(submit_);
    column->addLayout(entry);

    // Dismissing leaves show() without an answer, while finish() carries the text, so an empty
    // password stays distinct from a cancel.
    connect(cancel_, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(submit_, &QPushButton::clicked, this, [this] { finish(field_->text()); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { finish(field_->text()); });
    connect(eye_, &QToolButton::clicked, this, [this] { setMasked(!masked_); });
    setFocusProxy(field_);
    field_->installEventFilter(this);
    // Must come after all widgets exist, because it also runs the first restyle().
    setMasked(true);
}

void ProcessorPasswordDialog::setMasked(bool hidden) {
    masked_ = hidden;
    field_->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    restyle();
}

void ProcessorPasswordDialog::placeEye() {
    // Right-aligned with a gap of 8 and centred vertically: in a field of 400 by 48 the 32 px
    // button lands at (360, 8).
    eye_->move(field_->width() - eye_->width() - 8, (field_->height() - eye_->height()) / 2);
}

bool ProcessorPasswordDialog::eventFilter(QObject* watched, QEvent* event) {
    // The field's width is set by the layout, so the button is moved again at each resize. The
    // event is only observed and still goes on to the base class.
    if (watched == field_ && event->type() == QEvent::Resize) placeEye();
    return ModalDialog::eventFilter(watched, event);
}

void ProcessorPasswordDialog::changeEvent(QEvent* event) {
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && hasTheme(this)) restyle();
    ModalDialog::changeEvent(event);
}

void ProcessorPasswordDialog::showEvent(QShowEvent* event) {
    ModalDialog::showEvent(event);
    field_->setFocus(Qt::PopupFocusReason);
}

void ProcessorPasswordDialog::restyle() {
    if (!hasTheme(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    lock_->setColor(colors.accent);
    title_->setText(settingNew_ ? texts::setPassword(this) : texts::connectionPassword(this));
    applyTextStyle(title_, AppTypography::cardTitle(colors.textPrimary));
    cancel_->setText(texts::cancel(this));
    styleTextButton(cancel_, colors.textSecondary);
    explanation_->setText(settingNew_ ? texts::setPasswordText(this, modelName_)
                                      : texts::enterPasswordText(this, modelName_));
    applyTextStyle(explanation_, AppTypography::bodySmall(colors.textSecondary));
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                                         "border-radius: 10px; padding: 0 12px; font-size: 18px; lineedit-password-character: 8226; }"
                                         "QLineEdit:focus { border-color: %4; }")
                              .arg(colors.surface.name(), colors.textPrimary.name(), colors.border.name(),
                                   colors.accent.name()));
    // The icon shows what a click will do: an open eye while the text is masked, a crossed one
    // while it is readable.
    eye_->setIcon(lineIcon(masked_ ? LineIconKind::eye : LineIconKind::eyeOff, colors.textSecondary, 20));
    eye_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    placeEye();
    submit_->setText(texts::continueLabel(this));
    stylePrimaryButton(submit_, colors);
}

// The name is taken by value because the coroutine may suspend, and a reference could outlive the
// caller's string.
QCoro::Task<std::optional<QString>> ProcessorPasswordDialog::show(QWidget* context, QString modelName, bool settingNew) {
    auto* dialog = new ProcessorPasswordDialog(modelName, settingNew);
    auto opening = ModalDialog::open(context, dialog, QStringLiteral("dc_password"));
    const std::optional<QVariant> answer = co_await std::move(opening);
    if (!answer) co_return std::nullopt;
    co_return answer->toString();
}

// The connection and the processor are held by value in the coroutine, so they survive the search
// card that started it. The context is a plain pointer and is therefore wrapped in a QPointer
// before the first suspension.
QCoro::Task<void> connectProcessorWithPassword(QWidget* context, std::shared_ptr<ProcessorConnection> connection,
                                               DiscoveredProcessor processor) {
    if (busyOrReady(*connection)) co_return;
    QPointer<QWidget> view(context);
    // Comes before the first co_await, so it precedes both the password lookup and the time the
    // dialog stays open.
    connection->cancelAutomaticReconnect();
    auto asking = connection->hasSavedPassword(processor.remoteId);
    const bool saved = co_await std::move(asking);
    if (!saved) {
        if (!stillShown(view)) co_return;
        auto dialog = ProcessorPasswordDialog::show(view, processorModelName(processor), true);
        const std::optional<QString> password = co_await std::move(dialog);
        // An answer given after the view has gone is dropped without being saved.
        if (!password || !stillShown(view)) co_return;
        auto saving = connection->savePassword(processor.remoteId, *password);
        co_await std::move(saving);
    }
    // The first check may be out of date after the awaits: another connection could have started
    // while the dialog was open. This one also covers the path with a saved password, which skips
    // the checks above.
    if (!stillShown(view) || busyOrReady(*connection)) co_return;
    // connect() is given only the processor, not the password, which is why a new password is
    // saved first.
    auto connecting = connection->connect(processor);
    co_await std::move(connecting);
}

}  // namespace quorvalen

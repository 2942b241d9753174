/*
 * Puts one line of text into a modal form and turns the outcome into an optional string. The
 * constructor builds the widgets from its own copy of the options, the theme pass colours them
 * once a theme can be found, and two coroutine helpers fill in the options, open the dialog and
 * wait for its result. Confirming ends in finish with the text, Cancel ends in dismiss, and both
 * go through one shared flag, so the first of them settles the dialog. The rename helper returns
 * the text as typed; the file name helper trims it.
 */
#include "screens/landing/dialogs/snapshot_text_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "screens/landing/dialogs/lab_dialog_styles.h"
#include "services/saved_graph_snapshot.h"
#include "theme/app_theme.h"
#include "utils/landing_texts.h"

namespace quorvalen {

// options_ is the first member declared in the class, so it is set before the widgets whose
// initialisers read it. Moving it below them in the header would build the label, field and button
// from an unset value.
SnapshotTextDialog::SnapshotTextDialog(Options options, QWidget* parent)
    : ModalDialog(parent),
      options_(std::move(options)),
      title_(new QLabel(options_.title, this)),
      field_(new QLineEdit(options_.text, this)),
      cancel_(new QPushButton(LandingTexts::cancelDelayButton(), this)),
      confirm_(new QPushButton(options_.confirm, this)) {
    setObjectName(options_.key + "_dialog");
    // An explicit input key wins over the derived one: the file dialog's field is
    // saved_snapshots_file_name_input, the rename field saved_snapshots_rename_input.
    field_->setObjectName(options_.inputKey.isEmpty() ? options_.key + "_input" : options_.inputKey);
    field_->setPlaceholderText(options_.hint);
    cancel_->setObjectName(options_.key + "_cancel_button");
    confirm_->setObjectName(options_.key + "_save_button");
    if (options_.maxLength > 0) {
        // Qt cuts a text that is already longer than the limit, so an overlong current name opens
        // shortened and is counted in that form.
        field_->setMaxLength(options_.maxLength);
        counter_ = new QLabel(this);
        counter_->setObjectName(options_.key + "_counter");
        counter_->setAlignment(Qt::AlignRight);
        connect(field_, &QLineEdit::textChanged, this, &SnapshotTextDialog::updateCounter);
        // The signal was connected after the field got its text, so the first count has to be
        // written by hand.
        updateCounter();
    }
    setFrame(14, 1, &QuorvalenTheme::border);
    connect(field_, &QLineEdit::returnPressed, this, &SnapshotTextDialog::answer);
    connect(confirm_, &QPushButton::clicked, this, &SnapshotTextDialog::answer);
    // Takes the same flag as answer, so a click after the text was answered does nothing.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (answered_) return;
        answered_ = true;
        field_->clearFocus();
        dismiss();
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 18);
    column->setSpacing(0);
    column->addWidget(title_);
    column->addSpacing(14);
    column->addWidget(field_);
    if (counter_) column->addWidget(counter_);
    column->addSpacing(18);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    actions->addStretch(1);
    actions->addWidget(cancel_);
    actions->addWidget(confirm_);
    column->addLayout(actions);
    // There may be no theme to find yet; showEvent and changeEvent repeat this call.
    applyLook();
}

void SnapshotTextDialog::answer() {
    if (answered_) return;
    answered_ = true;
    field_->clearFocus();
    finish(field_->text());
}

void SnapshotTextDialog::updateCounter() {
    // size() and the field's limit both count UTF-16 units, so a character outside the basic plane
    // uses up two in each.
    counter_->setText(QStringLiteral("%1/%2").arg(field_->text().size()).arg(options_.maxLength));
}

// The width is 360 or the host's width less 32, whichever is smaller: a host of 320 gives 288. A
// host narrower than 32 gives 0, not a negative width.
QSize SnapshotTextDialog::sizeHint() const {
    const QWidget* host = parentWidget();
    const int width = host ? std::min(360, host->width() - 32) : 360;
    return {std::max(0, width), layout()->sizeHint().height()};
}

void SnapshotTextDialog::showEvent(QShowEvent* event) {
    applyLook();
    ModalDialog::showEvent(event);
    if (options_.focusAndSelect) {
        field_->setFocus();
        field_->selectAll();
    }
}

// A new parent can bring another theme, so the colours are looked up again.
void SnapshotTextDialog::changeEvent(QEvent* event) {
    ModalDialog::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyLook();
}

void SnapshotTextDialog::applyLook() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    styleLabel(title_, colors.textPrimary, 18, 700);
    if (counter_) styleLabel(counter_, colors.textSecondary, 11);
    field_->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: transparent; border: none;"
                                         " border-bottom: 1px solid %2; padding: 6px 2px; font-size: 15px; }"
                                         " QLineEdit:focus { border-bottom: 2px solid %3; }")
                              .arg(cssColor(colors.textPrimary), cssColor(colors.borderStrong), cssColor(colors.accent)));
    styleOutlinedButton(cancel_, colors.textPrimary, colors.borderStrong);
    styleFilledButton(confirm_, colors.buttonFill, colors.onButtonFill);
}

QCoro::Task<std::optional<QString>> showSnapshotRenameDialog(QWidget* context, QString currentName) {
    SnapshotTextDialog::Options options;
    options.key = QStringLiteral("saved_snapshots_rename");
    options.title = LandingTexts::snapshotSidebarRenameDialogTitle();
    options.text = currentName;
    options.hint = LandingTexts::snapshotSidebarRenameDialogHint();
    options.confirm = LandingTexts::snapshotSidebarRenameTooltip();
    options.maxLength = SavedGraphSnapshot::kMaxNameLength;
    options.focusAndSelect = true;
    const std::optional<QVariant> answer =
        co_await ModalDialog::open(context, new SnapshotTextDialog(options), QStringLiteral("saved_snapshots_rename"));
    // An empty text is still an answer here; only a dismissed dialog gives none.
    if (!answer) co_return std::nullopt;
    co_return answer->toString();
}

QCoro::Task<std::optional<QString>> showSnapshotFileNameDialog(QWidget* context, QString defaultName) {
    SnapshotTextDialog::Options options;
    options.key = QStringLiteral("saved_snapshots_file");
    options.inputKey = QStringLiteral("saved_snapshots_file_name_input");
    options.title = LandingTexts::snapshotFileNameDialogTitle();
    options.text = defaultName;
    options.hint = LandingTexts::snapshotFileNameHint();
    options.confirm = LandingTexts::saveSnapshotsFileButton();
    const std::optional<QVariant> answer =
        co_await ModalDialog::open(context, new SnapshotTextDialog(options), QStringLiteral("saved_snapshots_file_name"));
    if (!answer) co_return std::nullopt;
    // Input made of blanks alone comes back as an empty string, which callers must tell apart from
    // none.
    co_return answer->toString().trimmed();
}

}  // namespace quorvalen

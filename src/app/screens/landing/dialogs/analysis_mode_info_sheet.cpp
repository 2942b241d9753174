/*
 * Shows a sheet that explains an analysis mode before it starts, warns about its limits and may
 * offer a switch to another mode. The entry function at the end skips the sheet if it was
 * dismissed for this mode and interface; otherwise it opens it and turns the answer into a result.
 * The mode and the external interface flag are fixed at construction and decide the texts, colours
 * and optional boxes. The constructor builds the widgets without styling, and applyLook fills in
 * texts and colours, again on showing and on palette or language changes.
 */
#include "screens/landing/dialogs/analysis_mode_info_sheet.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "core/storage/preference_store.h"
#include "screens/landing/dialogs/lab_dialog_styles.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "utils/landing_texts.h"

namespace quorvalen {

namespace {

constexpr int kPadding = 20;
constexpr int kOuterMargin = 16;

// Hands the icon and label back through the reference parameters so applyLook can restyle them
// later; the box is their parent and owns them. The key becomes the object name, which the style
// sheet selectors in applyLook must match.
QWidget* iconTextBox(QWidget* parent, const char* key, LineIcon*& icon, LineIconKind kind, QLabel*& text) {
    auto* box = new QWidget(parent);
    box->setObjectName(key);
    box->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    icon = new LineIcon(kind, 20, box);
    text = new QLabel(box);
    text->setWordWrap(true);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    return box;
}

}  // namespace

// Mode and interface kind both go into the key, so a dismissal made without an external interface
// does not hide the sheet once one is connected. Changing any part of this text makes earlier
// dismissals unfindable.
QString modeInfoDismissKey(LandingAnalysisMode mode, bool externalInterface) {
    return QStringLiteral("mode_info_dismissed_") + QString::fromStdString(storedName(mode)) +
           (externalInterface ? QStringLiteral("_external") : QStringLiteral("_internal"));
}

AnalysisModeInfoContent::AnalysisModeInfoContent(LandingAnalysisMode mode, bool externalInterfaceDetected,
                                                 QString dismissKey, PreferenceStore& preferences, QWidget* parent)
    : ModalDialog(parent),
      mode_(mode),
      external_(externalInterfaceDetected),
      dismissKey_(std::move(dismissKey)),
      preferences_(preferences) {
    setObjectName("analysis_mode_info_sheet");
    setDismissOnTapOutside(false);
    setFrame(14, 1, &QuorvalenTheme::border);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("analysis_mode_info_scroll");
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    body_ = new QWidget;
    body_->setAutoFillBackground(false);
    scroll_->setWidget(body_);
    auto* outer = new QVBoxLayout(this);
    // Clear of the rounded corners, which the frame paints.
    outer->setContentsMargins(2, 6, 2, 6);
    outer->addWidget(scroll_);
    makeTransparent(scroll_);

    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    // Calling headerIcon here is fine because the initialiser list has already set the mode and
    // the interface flag it reads.
    headerIcon_ = new LineIcon(headerIcon(), 24, body_);
    headerIcon_->setObjectName("analysis_mode_info_header_icon");
    title_ = new QLabel(body_);
    title_->setObjectName("analysis_mode_info_title");
    header->addWidget(headerIcon_);
    header->addWidget(title_, 1);
    column->addLayout(header);
    column->addSpacing(10);

    description_ = new QLabel(body_);
    description_->setObjectName("analysis_mode_info_description");
    description_->setWordWrap(true);
    description_->setTextFormat(Qt::RichText);
    column->addWidget(description_);

    // This box and the warning below exclude each other: one needs an external interface and a
    // mode other than tfDual, the other tfDual without an external interface. The widgets exist
    // only if their box is shown, so applyLook tests for them.
    if (showTfDualSuggestion()) {
        column->addSpacing(14);
        suggestion_ = iconTextBox(body_, "analysis_mode_info_suggestion", suggestionIcon_, LineIconKind::lightbulb,
                                  suggestionText_);
        useTfDual_ = new QPushButton(suggestion_);
        useTfDual_->setObjectName("analysis_mode_info_use_tf_dual");
        auto* box = new QVBoxLayout;
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(8);
        box->addWidget(suggestion_);
        box->addWidget(useTfDual_);
        // Adding the layout to the body's column makes the body the parent of the button too, so
        // it sits below the tinted box and not inside it.
        column->addLayout(box);
        connect(useTfDual_, &QPushButton::clicked, this, [this] { confirm(ModeInfoResult::switchedToTfDual); });
    }
    if (showNeedsExternalWarning()) {
        column->addSpacing(14);
        warning_ = iconTextBox(body_, "analysis_mode_info_warning", warningIcon_, LineIconKind::warning, warningText_);
        switchToRta_ = new QPushButton(body_);
        switchToRta_->setObjectName("analysis_mode_info_switch_rta_simple");
        column->addWidget(warning_);
        column->addSpacing(8);
        column->addWidget(switchToRta_);
        connect(switchToRta_, &QPushButton::clicked, this, [this] { confirm(ModeInfoResult::switchedToRtaSimple); });
    }

    column->addSpacing(14);
    auto* dontShowRow = new QHBoxLayout;
    dontShowRow->setSpacing(4);
    dontShow_ = new QCheckBox(body_);
    dontShow_->setObjectName("analysis_mode_info_dont_show_again");
    dontShowText_ = new QPushButton(body_);
    dontShowText_->setObjectName("analysis_mode_info_dont_show_again_text");
    dontShowText_->setFlat(true);
    dontShowRow->addWidget(dontShow_);
    dontShowRow->addWidget(dontShowText_);
    dontShowRow->addStretch();
    column->addLayout(dontShowRow);
    // Keeps the flag in step however the box is changed. When setDontShowAgain has already set the
    // flag, this writes the same value again and goes no further.
    connect(dontShow_, &QCheckBox::toggled, this, [this](bool on) { dontShowAgain_ = on; });
    // The label is a button of its own, so a click on the words works like a click on the box.
    connect(dontShowText_, &QPushButton::clicked, this, [this] { setDontShowAgain(!dontShowAgain_); });

    column->addSpacing(12);
    start_ = new QPushButton(body_);
    start_->setObjectName("analysis_mode_info_start");
    column->addWidget(start_);
    connect(start_, &QPushButton::clicked, this, [this] { confirm(ModeInfoResult::confirmed); });
    // Takes up spare height, so the content stays together at the top when the sheet is taller
    // than it needs.
    column->addStretch();
    applyLook();
}

// Only tfDual with an external interface counts as free of warnings. The other two modes get the
// warning icon and colour even when an interface is connected.
bool AnalysisModeInfoContent::isWarningMode() const { return !(mode_ == LandingAnalysisMode::tfDual && external_); }
bool AnalysisModeInfoContent::showNeedsExternalWarning() const { return mode_ == LandingAnalysisMode::tfDual && !external_; }
bool AnalysisModeInfoContent::showTfDualSuggestion() const { return external_ && mode_ != LandingAnalysisMode::tfDual; }

QString AnalysisModeInfoContent::title() const {
    switch (mode_) {
        case LandingAnalysisMode::rtaSimple: return LandingTexts::modeInfoRtaSimpleTitle();
        case LandingAnalysisMode::tfInternalRef: return LandingTexts::modeInfoTfInternalTitle();
        case LandingAnalysisMode::tfDual: break;
    }
    // Placed after the switch so that every path returns a value; tfDual breaks out to here.
    return LandingTexts::modeInfoTfDualTitle();
}

QString AnalysisModeInfoContent::description() const {
    switch (mode_) {
        case LandingAnalysisMode::rtaSimple: return LandingTexts::modeInfoRtaSimpleDesc();
        case LandingAnalysisMode::tfInternalRef: return LandingTexts::modeInfoTfInternalDesc();
        case LandingAnalysisMode::tfDual: break;
    }
    return external_ ? LandingTexts::modeInfoTfDualDesc() : LandingTexts::modeInfoTfDualNeedsExternal();
}

LineIconKind AnalysisModeInfoContent::headerIcon() const {
    return isWarningMode() ? LineIconKind::warning : LineIconKind::checkCircle;
}

QColor AnalysisModeInfoContent::accentColorOf(const QuorvalenTheme& colors) const {
    return isWarningMode() ? colors.warning : colors.success;
}

void AnalysisModeInfoContent::setDontShowAgain(bool on) {
    dontShowAgain_ = on;
    dontShow_->setChecked(on);
}

// An unticked box writes nothing, so it does not clear a dismissal stored earlier.
void AnalysisModeInfoContent::persistDismiss() {
    if (!dontShowAgain_) return;
    // A failed store is not shown: the sheet has its answer already.
    if (!preferences_.setBool(dismissKey_.toStdString(), true))
        qWarning().noquote() << "landing_mode_sheet: dismissal not stored";
}

// All three answer buttons come through here, so the tick is honoured for switching as well as for
// starting. Closing the sheet without an answer does not, and the tick is then dropped. The result
// travels as an int, which showAnalysisModeInfoSheet casts back.
void AnalysisModeInfoContent::confirm(ModeInfoResult result) {
    persistDismiss();
    finish(QVariant::fromValue(int(result)));
}

QSize AnalysisModeInfoContent::sizeHint() const {
    const QWidget* host = parentWidget();
    const QSize area = host ? host->size() : QSize(kMaxWidth + 2 * kOuterMargin, 800);
    // The tightest limit wins: a host 360 wide allows 331 by share and 328 by margins, so the
    // sheet is at most 328 wide.
    const int width = std::min({kMaxWidth, int(area.width() * 0.92), area.width() - 2 * kOuterMargin});
    // Brings the layout up to date with the current texts before measuring. The wrapped labels
    // make the height depend on the width; if the layout reports no such height, the plain size
    // hint is used.
    body_->layout()->activate();
    const int content = body_->layout()->heightForWidth(width) > 0 ? body_->layout()->heightForWidth(width)
                                                                    : body_->sizeHint().height();
    // The 14 covers the outer layout's top and bottom margins of 6 each, with 2 to spare. Content
    // taller than the limits scrolls.
    const int height = std::min({content + 14, int(area.height() * 0.9), area.height() - 2 * kOuterMargin});
    // A host smaller than the two outer margins would otherwise give a negative size.
    return {std::max(0, width), std::max(0, height)};
}

void AnalysisModeInfoContent::showEvent(QShowEvent* event) {
    // The sheet is created without a parent, so the theme may not be reachable during
    // construction; by now it has been placed and the colours can be applied.
    applyLook();
    ModalDialog::showEvent(event);
}

void AnalysisModeInfoContent::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange) applyLook();
    ModalDialog::changeEvent(event);
}

// Safe to repeat, as it only sets properties on existing widgets. Texts come first because they
// need no theme.
void AnalysisModeInfoContent::applyLook() {
    headerIcon_->setKind(headerIcon());
    title_->setText(title());
    description_->setText(withLineHeight(description(), 1.4));
    if (suggestion_) {
        suggestionText_->setText(LandingTexts::modeInfoExternalDetected());
        useTfDual_->setText(LandingTexts::modeInfoUseTfDual());
    }
    if (warning_) {
        warningText_->setText(LandingTexts::modeInfoTfDualNeedsExternal());
        switchToRta_->setText(LandingTexts::modeInfoSwitchToRtaSimple());
    }
    dontShowText_->setText(LandingTexts::modeInfoDontShowAgain());
    start_->setText(showNeedsExternalWarning() ? LandingTexts::modeInfoStartAnyway() : LandingTexts::modeInfoStart());
    // Without a theme the texts stand and the colours wait for a later call; the lookup below must
    // not run before this test.
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const QColor accent = accentColorOf(colors);
    headerIcon_->setColor(accent);
    styleLabel(title_, accent, 17, 600);
    styleLabel(description_, colors.textPrimary, 13);
    if (suggestion_) {
        suggestion_->setStyleSheet(tintedBoxStyle("#analysis_mode_info_suggestion", colors.success, 30, 10));
        suggestionIcon_->setColor(colors.success);
        styleLabel(suggestionText_, colors.textPrimary, 13);
        useTfDual_->setIcon(lineIcon(LineIconKind::swapHorizontal, colors.onButtonFill, 18));
        styleFilledButton(useTfDual_, colors.success, colors.onButtonFill);
    }
    if (warning_) {
        warning_->setStyleSheet(tintedBoxStyle("#analysis_mode_info_warning", colors.warning, 30, 10));
        warningIcon_->setColor(colors.warning);
        styleLabel(warningText_, colors.textPrimary, 13);
        styleOutlinedButton(switchToRta_, colors.warning, colors.warning);
    }
    styleTextOnlyButton(dontShowText_, colors.textSecondary);
    styleCheckBox(dontShow_, colors.textSecondary, colors.accent);
    // Outside warning modes the start button takes the ordinary button fill, not the success
    // colour used for the header.
    const QColor mainFill = isWarningMode() ? colors.warning : colors.buttonFill;
    start_->setIcon(lineIcon(LineIconKind::play, colors.onButtonFill, 18));
    styleFilledButton(start_, mainFill, colors.onButtonFill);
}

QCoro::Task<ModeInfoResult> showAnalysisModeInfoSheet(QWidget* context, PreferenceStore& preferences,
                                                      bool externalInterfaceDetected, LandingAnalysisMode mode) {
    // The same key is read here and handed to the sheet for storing, so the two cannot drift
    // apart.
    const QString key = modeInfoDismissKey(mode, externalInterfaceDetected);
    // A dismissed sheet counts as confirmed, so the caller goes on as if start had been pressed. A
    // missing preference reads as not dismissed.
    if (preferences.getBool(key.toStdString()).value_or(false)) co_return ModeInfoResult::confirmed;
    auto* sheet = new AnalysisModeInfoContent(mode, externalInterfaceDetected, key, preferences);
    const std::optional<QVariant> answer = co_await ModalDialog::open(context, sheet, QStringLiteral("analysis_mode_info"));
    // No answer means the sheet was closed without one of its buttons, which must stay distinct
    // from confirmed.
    if (!answer) co_return ModeInfoResult::cancelled;
    co_return ModeInfoResult(answer->toInt());
}

}  // namespace quorvalen

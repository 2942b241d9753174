/*
 * Shows the title card of the step with a pill that tests the connection and a line for a failed
 * test. State comes in through HeaderSection::setState, which withholds the action while a test
 * runs and passes the rest to the chip; the chip turns it into one of four dots and fades in a new
 * one. After setState, having an action alone decides whether the chip is enabled. The chip is not
 * a ThemedSection, so it takes its colours itself when its parent or palette changes and when it
 * is shown.
 */
#include "screens/ai_alignment/widgets/config_step/header_section.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/widgets/assistant/help_button.h"
#include "screens/ai_alignment/widgets/assistant/section_header.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/flow_layout.h"
#include "widgets/frame_animation.h"
#include "widgets/line_icon.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace {
constexpr int kChipHeight = 48;
constexpr int kChipIcon = 16;
}  // namespace

AssistantChip::AssistantChip(Scheduler& scheduler, QWidget* parent)
    : QAbstractButton(parent),
      icon_(new LineIcon(LineIconKind::route, kChipIcon, this)),
      text_(new QLabel(this)),
      dots_(new QWidget(this)),
      spinner_(new ProgressRing(scheduler, kDot)),
      ok_(new LineIcon(LineIconKind::checkCircle, kDot)),
      failed_(new LineIcon(LineIconKind::errorOutline, kDot)),
      idle_(new QWidget),
      fade_(new FrameAnimation(scheduler, kDotFade, this)) {
    setObjectName("ai_config_test_connection");
    // Labels inside take the text colour, not the button text colour.
    setBackgroundRole(QPalette::Window);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(kChipHeight);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    text_->setText(pickFor(this, "Test connection", "Probar conexión", "Testar conexão"));
    // The children let the mouse through, so a press on the text, the icon or the dot reaches the
    // button.
    text_->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dots_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dots_->setFixedSize(kDot, kDot);
    // dotKey returns these object names, so renaming a dot changes what its callers get.
    spinner_->setObjectName("testing");
    ok_->setObjectName("ok");
    ok_->setAccessibleName(pickFor(this, "All good! Assistant connected.", "¡Todo bien! Asistente conectado.",
                                   "Tudo certo! Assistente conectado."));
    failed_->setObjectName("failed");
    idle_->setObjectName("idle");
    idle_->setFixedSize(kDot, kDot);
    dotStack_ = new QStackedLayout(dots_);
    dotStack_->setContentsMargins(0, 0, 0, 0);
    // The layout makes the four dots children of dots_. The first one added becomes current by
    // itself, here the spinner, hence the explicit switch to idle_ below.
    for (QWidget* dot : {static_cast<QWidget*>(spinner_), static_cast<QWidget*>(ok_), static_cast<QWidget*>(failed_), idle_})
        dotStack_->addWidget(dot);
    dotStack_->setCurrentWidget(idle_);
    // dots_ owns the effect, and the handler below keeps a plain pointer to it: setting another
    // effect on dots_ would delete this one and leave that pointer dangling.
    auto* fade = new QGraphicsOpacityEffect(dots_);
    fade->setOpacity(1);
    dots_->setGraphicsEffect(fade);
    connect(fade_, &FrameAnimation::ticked, this, [this, fade] { fade->setOpacity(fade_->value()); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(8);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addWidget(text_, 0, Qt::AlignVCenter);
    row->addWidget(dots_, 0, Qt::AlignVCenter);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Until the first setState the chip is enabled but holds no action, and calling an empty
        // std::function would throw.
        if (test_) test_();
    });
    applyLook();
}

void AssistantChip::setState(bool testing, std::optional<bool> lastResult, std::function<void()> test) {
    // Stored before the early return below, as the action may change while the dot stays the same.
    test_ = std::move(test);
    setEnabled(bool(test_));
    // A running test wins over the last result. An empty lastResult equals neither true nor false
    // and so ends at idle_: testing = false with no result gives "idle", testing = true with a
    // failed result gives "testing".
    QWidget* dot = testing ? static_cast<QWidget*>(spinner_)
                   : lastResult == true ? static_cast<QWidget*>(ok_)
                   : lastResult == false ? static_cast<QWidget*>(failed_)
                                         : idle_;
    if (dotStack_->currentWidget() == dot) return;
    dotStack_->setCurrentWidget(dot);
    if (isVisible() && motionFor(this, kDotFade).count() > 0) {
        fade_->setValue(0);
        fade_->animateTo(1);
    }
}

QString AssistantChip::dotKey() const { return dotStack_->currentWidget()->objectName(); }

QSize AssistantChip::sizeHint() const {
    // Besides the text the row needs 74 px: margins of 28, the icon of 16, two gaps of 8 and the
    // dot of 14.
    const QSize content = layout()->sizeHint();
    return {content.width(), std::max(kChipHeight, content.height())};
}

void AssistantChip::paintEvent(QPaintEvent*) {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At a height of 48 the outline is 39 high, while the full 48 px still take presses. The half
    // pixels make the 1 px line cover whole pixels.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 4.5, -0.5, -4.5);
    painter.setPen(QPen(hasFocus() ? colors.focus : colors.border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
}

void AssistantChip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyLook();
    QAbstractButton::changeEvent(event);
}

void AssistantChip::showEvent(QShowEvent* event) {
    // When an outer widget moves into a themed tree, ParentChange goes to that widget and not to
    // the chip inside it, so the look is taken again on show.
    applyLook();
    QAbstractButton::showEvent(event);
}

void AssistantChip::applyLook() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    icon_->setColor(colors.textPrimary);
    applyTextStyle(text_, AppTypography::labelNormal(colors.textPrimary));
    spinner_->setColor(colors.accent);
    ok_->setColor(colors.success);
    failed_->setColor(colors.danger);
    update();
}

HeaderSection::HeaderSection(Scheduler& scheduler, QWidget* parent)
    : ThemedSection(parent), chip_(new AssistantChip(scheduler)), failure_(new QLabel) {
    setObjectName("ai_config_header");
    auto* help = new HelpButton(pickFor(this, "Test connection", "Probar conexión", "Testar conexão"),
                                {pickFor(this, "Quick check that the AI assistant is reachable.",
                                         "Comprobación rápida de que el asistente de IA está disponible.",
                                         "Verificação rápida de que o assistente de IA está acessível.")});
    auto* header = new SectionHeader(
        pickFor(this, "Let's align your system", "Alineemos tu sistema", "Vamos alinhar seu sistema"), help);
    auto* chips = new QWidget;
    auto* chipRow = new FlowLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->addWidget(chip_);
    failure_->setObjectName("ai_config_test_failed");
    failure_->setWordWrap(true);
    failure_->setTextFormat(Qt::PlainText);
    failure_->hide();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(header);
    column->addWidget(chips);
    column->addWidget(failure_);
}

void HeaderSection::setState(bool testing, std::optional<bool> lastResult, std::function<void()> test,
                             bool addressMissing) {
    // While a test runs the chip gets an empty action, which disables it.
    chip_->setState(testing, lastResult, testing ? nullptr : std::move(test));
    failure_->setText(addressMissing
                          ? pickFor(this, "No alignment service address is set up in this app, so there is nothing to reach.",
                                    "Esta app no tiene configurada la dirección del servicio de alineación; no hay nada que contactar.",
                                    "Este app não tem o endereço do serviço de alinhamento configurado; não há nada para contatar.")
                          : pickFor(this, "Couldn't reach the assistant. Check your internet and try again.",
                                    "No se pudo contactar al asistente. Revisa tu conexión a internet e inténtalo de nuevo.",
                                    "Não foi possível falar com o assistente. Verifique sua internet e tente novamente."));
    // The text is set on each call but shown only after a failure, so addressMissing alone
    // displays nothing. During a repeated test the line stays for as long as the caller still
    // passes the failed result.
    failure_->setVisible(lastResult == false);
}

void HeaderSection::applyLook() {
    applyTextStyle(failure_, AppTypography::bodySmall(QuorvalenTheme::of(this).danger));
}

}  // namespace quorvalen

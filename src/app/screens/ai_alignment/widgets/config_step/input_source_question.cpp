/*
 * Asks which input of the processor is used, with a chip for each source, and hides itself unless
 * a connected processor has a profile with input sources. Chips are not updated in place: setState
 * and the connection's changed signal both lead to rebuild, which discards the old chips and makes
 * new ones. A tap is only passed on through the answer action; the mark moves once a rebuild works
 * with a new answer or a new source on the device. connection_ may be null, and then nothing is
 * asked.
 */
#include "screens/ai_alignment/widgets/config_step/input_source_question.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/widgets/config_step/input_source_rules.h"
#include "screens/device_control/services/processor_connection.h"
#include "screens/device_control/widgets/input_source_label.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/flow_layout.h"
#include "widgets/line_icon.h"

namespace quorvalen {

// One source of the question: a pill with the source's short label, a warning sign while the
// processor did not confirm a switch to it.
class SourceChip final : public QAbstractButton {
public:
    static constexpr int kHeight = 36;
    static constexpr int kWarningIcon = 14;

    SourceChip(InputSource source, bool selected, bool unconfirmed, QWidget* parent = nullptr)
        : QAbstractButton(parent), source_(source), unconfirmed_(unconfirmed) {
        setObjectName(QStringLiteral("ai_config_source_") + inputSourceName(source));
        setText(inputSourceLabel(source));
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kHeight);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    InputSource source() const { return source_; }
    bool showsUnconfirmed() const { return unconfirmed_; }
    QSize sizeHint() const override {
        // A text 50 px wide gives 52, so the chip is 80 wide, or 100 with the warning sign.
        // paintEvent keeps 14 px before the content and 12 px after it, which leaves 54 px for the
        // text in both cases.
        const int label = fontMetrics().horizontalAdvance(text()) + 2;
        return {28 + label + (unconfirmed_ ? kWarningIcon + 6 : 0), kHeight};
    }

protected:
    // A checkable button would toggle on a tap. The empty override keeps the mark as the
    // constructor set it.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent*) override {
        if (!findThemeData(this)) return;
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = colors.accent;
        fill.setAlphaF(isChecked() ? 0.12 : 0.0);
        painter.setBrush(fill);
        painter.setPen(QPen(hasFocus() ? colors.focus : isChecked() ? colors.accent : colors.border, isChecked() ? 1.2 : 1));
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        double x = 14;
        if (unconfirmed_) {
            paintLineIcon(painter, LineIconKind::warning, QRectF(x, (height() - kWarningIcon) / 2.0, kWarningIcon, kWarningIcon),
                          colors.warning);
            x += kWarningIcon + 6;
        }
        painter.setFont(font());
        painter.setPen(isChecked() ? colors.accent : isEnabled() ? colors.textPrimary : colors.textMuted);
        painter.drawText(QRectF(x, 0, width() - x - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    InputSource source_;
    bool unconfirmed_;
};

InputSourceQuestion::InputSourceQuestion(std::shared_ptr<ProcessorConnection> connection, Answer answer, QWidget* parent)
    : ThemedSection(parent), connection_(std::move(connection)), answerAction_(std::move(answer)), row_(new QWidget(this)),
      label_(new QLabel) {
    setObjectName("ai_config_source_question");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(row_);
    label_->setObjectName("ai_config_source_label");
    label_->setText(pickFor(this, "Input", "Entrada", "Entrada"));
    if (connection_)
        connect(connection_.get(), &ProcessorConnection::changed, this, &InputSourceQuestion::onConnectionChanged);
    rebuild();
}

InputSourceQuestion::~InputSourceQuestion() {
    // QObject itself would cut the connection only in its own destructor, after the members that
    // onConnectionChanged uses are gone.
    if (connection_) disconnect(connection_.get(), nullptr, this, nullptr);
    // Out of the row while nothing is asked.
    if (!label_->parent()) delete label_;
}

void InputSourceQuestion::setState(AlignmentEngineKind engine, bool locked, std::optional<InputSource> answer) {
    engine_ = engine;
    locked_ = locked;
    answer_ = answer;
    rebuild();
}

SourceChip* InputSourceQuestion::chipFor(InputSource source) const {
    for (SourceChip* chip : chips_)
        if (chip->source() == source) return chip;
    return nullptr;
}

void InputSourceQuestion::onConnectionChanged() {
    // With the processor gone its answer is dropped too. It is cleared before the callback, so
    // that a call leading back into this method finds nothing left to report.
    if (connection_ && !connection_->controller() && answer_) {
        answer_.reset();
        answerAction_(std::nullopt);
    }
    rebuild();
}

void InputSourceQuestion::rebuild() {
    const std::shared_ptr<DeviceControlController> device = connection_ ? connection_->controller() : nullptr;
    const bool asks = device && device->snapshot() && device->profile() && device->profile()->hasInputSource;
    // From here on the row no longer owns the label. If nothing is asked it stays without a
    // parent, and the destructor has to delete it.
    label_->setParent(nullptr);
    // A chip may be the one whose tap brought this rebuild: it goes once its signal is done.
    for (SourceChip* chip : chips_) {
        // The old chip stays a child of row_ until its deferred deletion; without its name, a
        // search by object name finds the new chip.
        chip->setObjectName(QString());
        chip->hide();
        chip->deleteLater();
    }
    chips_.clear();
    // A widget holds one layout at a time, so the old one has to go before the new FlowLayout is
    // made. On the first call there is none, and deleting null does nothing.
    delete row_->layout();
    row_->setVisible(asks);
    setVisible(asks);
    if (!asks) return;

    const std::optional<InputSource> deviceSource = sourceOnDevice(connection_.get());
    const std::optional<InputSource> marked = markedSource(engine_, answer_, deviceSource);
    const std::optional<InputSource> unconfirmed = device->unconfirmedInputSource();
    auto* flow = new FlowLayout(row_);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(label_);
    for (InputSource source : {InputSource::rca, InputSource::optical, InputSource::bluetooth, InputSource::custom}) {
        // Custom gets a chip only while the device itself reports it, so the row has three or four
        // chips.
        if (source == InputSource::custom && deviceSource != InputSource::custom) continue;
        auto* chip = new SourceChip(source, marked == source, unconfirmed == source);
        // While the device's source is unknown no chip can be pressed, whatever isOffered would
        // say.
        chip->setEnabled(!locked_ && deviceSource && isOffered(source, engine_, deviceSource));
        connect(chip, &QAbstractButton::clicked, this, [this, source] { answerAction_(source); });
        flow->addWidget(chip);
        chips_ << chip;
    }
    // Drawn faint while the processor's own source is not known.
    auto* faint = new QGraphicsOpacityEffect(row_);
    faint->setOpacity(deviceSource ? 1.0 : 0.5);
    row_->setGraphicsEffect(faint);
    refreshLook();
}

void InputSourceQuestion::applyLook() {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const std::optional<InputSource> deviceSource = sourceOnDevice(connection_.get());
    const bool needs = needsSourceAnswer(engine_, answer_, deviceSource);
    applyTextStyle(label_, AppTypography::labelNormal(needs ? colors.warning : colors.textPrimary));
    // As tall as a chip, so that its vertically centred text is level with the chips beside it.
    label_->setMinimumHeight(SourceChip::kHeight);
    for (SourceChip* chip : chips_) {
        applyTextStyle(chip, AppTypography::labelNormal(colors.textPrimary));
        chip->update();
    }
}

}  // namespace quorvalen

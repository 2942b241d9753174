/*
 * Builds the panel that shows and changes which input feeds the outputs of a way. New inputs and
 * taps both end in a refresh, which throws the body away and builds it again from the controller's
 * snapshot, as one control for the whole way or one per output. Tapping a choice remembers it and
 * hands a write to the owner, but the selection mark follows the snapshot, not the tap. Tapping a
 * source only changes which choices are listed. Remembered taps live in the panel under a key made
 * of the output indexes, so they outlast the rebuilt widgets.
 */
#include "screens/system_view/processor/routing_adjustment.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "screens/device_control/models/processor_snapshot.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/widgets/input_source_label.h"
#include "screens/system_view/processor/adjustment_parts.h"
#include "screens/system_view/widgets/edge_fade.h"
#include "screens/system_view/processor/setup_texts.h"
#include "screens/system_view/system_view_colors.h"
#include "theme/quorvalen_theme.h"
#include "widgets/line_icon.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace {

// One choice or source: 48 high, its frame and fill by selection and write state.
class RoutingPiece : public QWidget {
public:
    RoutingPiece(Scheduler& scheduler, QString label, bool selected, bool onItsWay, bool refused,
                 std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), label_(std::move(label)), selected_(selected), onItsWay_(onItsWay), refused_(refused),
          onTap_(std::move(onTap)) {
        setFixedHeight(48);
        setMinimumWidth(40);
        setAccessibleName(label_);
        // An empty onTap is how a caller locks a piece: it is disabled and keeps the plain arrow
        // cursor.
        setEnabled(bool(onTap_));
        setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
        const QuorvalenTheme& theme = themeFor(parent);
        // A write on its way takes precedence over a refusal, so a piece carries at most one sign.
        if (onItsWay_) {
            auto* ring = new ProgressRing(scheduler, 14, this);
            ring->setColor(theme.info);
            sign_ = ring;
        } else if (refused_) {
            auto* warning = new LineIcon(LineIconKind::warning, 16, this);
            warning->setColor(theme.warning);
            sign_ = warning;
        }
    }
    bool selected() const { return selected_; }

protected:
    // Centres sign and label as one group, measured at the full 16 pixel font. With a sign 14 wide
    // and a label of 40 in a piece of 120, the group is 58 wide and the sign starts at 31.
    void resizeEvent(QResizeEvent*) override {
        if (!sign_) return;
        const int w = sign_->width() + 4 + QFontMetrics(labelFont()).horizontalAdvance(label_);
        sign_->move((width() - w) / 2, (height() - sign_->height()) / 2);
    }
    void paintEvent(QPaintEvent*) override {
        const QuorvalenTheme& theme = themeFor(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor green = theme.success;
        green.setAlphaF(0.6);
        QColor fill = theme.success;
        fill.setAlphaF(selected_ ? 0.18 : 0.0);
        painter.setBrush(fill);
        // Refusal decides the frame colour first, then selection or a write on its way, then the
        // neutral outline.
        painter.setPen(QPen(refused_ ? theme.warning : (selected_ || onItsWay_) ? green : theme.frameOutline, 1.5));
        // The inset of 0.75 is half the pen width, which keeps the whole stroke inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
        QFont font = labelFont();
        const int room = width() - 8 - (sign_ ? sign_->width() + 4 : 0);
        const int natural = QFontMetrics(font).horizontalAdvance(label_);
        // Shrinks a label that is too wide in proportion, but not below 8 pixels. At width 100
        // without a sign there is room for 92; a label of 115 gets 16 * 92 / 115, cut down to 12.
        if (natural > room && natural > 0) font.setPixelSize(std::max(8, 16 * room / natural));
        painter.setFont(font);
        painter.setPen(selected_ ? theme.textPrimary : theme.textSecondary);
        QRect text = rect();
        if (sign_) {
            // The text starts beside the sign instead of being centred, as the sign's position
            // already accounts for the label's width.
            text.setLeft(sign_->geometry().right() + 4);
            text.setWidth(QFontMetrics(font).horizontalAdvance(label_) + 2);
        }
        painter.drawText(text, sign_ ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter, label_);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release outside the piece does nothing, so a press can be cancelled by dragging away.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !onTap_) return;
        // The tap rebuilds the panel and retires this piece. The local copy keeps the closure
        // alive, together with the outputs, key and choice it passes on by reference.
        const auto tap = onTap_;
        tap();
    }

private:
    QFont labelFont() const {
        QFont font = this->font();
        font.setPixelSize(16);
        font.setWeight(selected_ ? QFont::ExtraBold : QFont::DemiBold);
        return font;
    }
    QString label_;
    bool selected_;
    bool onItsWay_;
    bool refused_;
    std::function<void()> onTap_;
    // Ring or warning icon, owned as a child widget; null when the piece has nothing to report.
    QWidget* sign_ = nullptr;
};

// Rows of three equal columns, 8 apart.
QWidget* rowsOf(const QList<QWidget*>& pieces) {
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // All three columns get their stretch even when fewer pieces exist, so two pieces still take a
    // third of the width each.
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    // Fills row by row: piece 4 lands in row 1, column 1, both counted from zero. Adding a piece
    // also hands it to the box as its parent.
    for (int i = 0; i < pieces.size(); ++i) grid->addWidget(pieces[i], i / 3, i % 3);
    return box;
}

}  // namespace

RoutingAdjustment::RoutingAdjustment(Scheduler& scheduler, RoutingAdjustmentInputs inputs, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), inputs_(std::move(inputs)) {
    setObjectName("processor_adjustment_routing");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The callback looks up onClose when it is pressed, so it follows whatever setInputs stored
    // last.
    heading_ = new Heading(scheduler_, [this] {
        if (inputs_.onClose) inputs_.onClose();
    }, this);
    auto* icon = new LineIcon(LineIconKind::input, 24);
    icon->setColor(themeFor(parent).textSecondary);
    heading_->setTrailing(icon);
    layout->addWidget(heading_);
    layout->addSpacing(12);
    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 12);
    column_->setSpacing(16);
    auto* scroll = clearScrollArea(this, true, content);
    layout->addWidget(scroll, 1);
    // Has to come last, since refresh fills the heading and the column created above.
    refresh();
}

RoutingAdjustment::~RoutingAdjustment() { QObject::disconnect(watch_); }

void RoutingAdjustment::setInputs(RoutingAdjustmentInputs inputs) {
    inputs_ = std::move(inputs);
    refresh();
}

// Remembers the choice before rebuilding, so that the ring or the warning can later be put on the
// piece that was tapped.
void RoutingAdjustment::choose(const QList<int>& outputs, const QString& key, const RoutingChoice& choice) {
    lastChoices_[key] = choice;
    refresh();
    auto d = inputs_.controller;
    // No output means the write is for the whole way. If the outputs disagreed, each control
    // stands for a single output: a tap in the control of output 5 passes 5.
    const std::optional<int> output = inputs_.outputsAgree || outputs.isEmpty() ? std::nullopt : std::optional(outputs.front());
    // The write holds its own copies of the controller handle and the choice, so later inputs do
    // not redirect a write that is still waiting.
    if (inputs_.onWrite) inputs_.onWrite(output, [d, choice](int o) { return d->setRouting(o, choice); });
}

void RoutingAdjustment::refresh() {
    // The conditional yields a temporary that the reference keeps alive to the end of the method,
    // so the whole rebuild works on one and the same snapshot.
    const auto& snapshot = inputs_.controller ? inputs_.controller->snapshot() : std::nullopt;
    setVisible(snapshot.has_value());
    // Without a snapshot the panel is hidden and the old body stays untouched until one is there
    // again.
    if (!snapshot) return;
    heading_->set(inputs_.via.label, viaInkOf(inputs_.via.role, themeFor(this)),
                  inputs_.via.unverified || inputs_.state == SettingState::refused);
    // This can run inside a tap on a piece of the old body, so the body is hidden at once but
    // deleted only when control is back in the event loop.
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget;
    auto* groups = new QVBoxLayout(body_);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setSpacing(16);
    if (inputs_.outputsAgree) groups->addWidget(control(*snapshot, inputs_.via.outputs, std::nullopt));
    else
        for (int o : inputs_.via.outputs)
            groups->addWidget(control(*snapshot, {o}, setup_texts::output(this) + QString::number(o + 1)));
    while (QLayoutItem* item = column_->takeAt(0)) delete item;
    // The loop above deletes only layout items, not widgets; it also removes the old stretch,
    // which would otherwise pile up with each refresh.
    column_->addWidget(body_);
    column_->addStretch(1);
}

QWidget* RoutingAdjustment::control(const ProcessorSnapshot& snapshot, const QList<int>& outputs,
                                    std::optional<QString> caption) {
    auto* box = new QWidget;
    const auto source = snapshot.inputSource();
    // Without a known input source there is nothing to list, and the group becomes an empty box.
    if (!source || outputs.isEmpty()) return box;
    const QuorvalenTheme& theme = themeFor(this);
    QStringList joined;
    for (int o : outputs) joined << QString::number(o);
    // Outputs 2 and 5 together give "2_5", apart from the keys "2" and "5" of single controls.
    // Keys count from zero, captions from one.
    const QString key = joined.join('_');
    // The first output stands for the group.
    const std::optional<RoutingChoice> current = snapshot.routingOf(outputs.front());
    InputSource shown = *source;
    // Under the custom source a source tapped here wins, then the source of the current routing,
    // then RCA. With another source in use, that source itself is shown.
    if (*source == InputSource::custom)
        shown = chosenSources_.contains(key) ? chosenSources_[key] : current ? current->source : InputSource::rca;
    QList<RoutingChoice> choices;
    for (const RoutingChoice& c : snapshot.profile().routingChoicesFor(*source))
        if (c.source == shown) choices << c;
    const std::optional<RoutingChoice> last = lastChoices_.contains(key) ? std::optional(lastChoices_[key]) : std::nullopt;
    const bool busy = inputs_.state == SettingState::onItsWay;
    const bool held = inputs_.held;

    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (caption || held) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        if (caption) {
            auto* text = new QLabel(*caption);
            QFont font = text->font();
            font.setPixelSize(14);
            font.setWeight(QFont::Bold);
            text->setFont(font);
            text->setStyleSheet(QStringLiteral("color:%1;").arg(theme.textSecondary.name()));
            line->addWidget(text);
        }
        if (held) {
            auto* lock = new LineIcon(LineIconKind::lock, 14);
            lock->setObjectName("routing_held");
            lock->setColor(theme.textSecondary);
            line->addWidget(lock);
        }
        line->addStretch(1);
        column->addLayout(line);
    }
    // The closures check this pointer before touching the panel, as it turns null once the panel
    // is destroyed.
    QPointer<RoutingAdjustment> self(this);
    if (*source == InputSource::custom) {
        QList<QWidget*> sources;
        for (InputSource s : {InputSource::rca, InputSource::optical, InputSource::bluetooth}) {
            std::function<void()> tap;
            // Browsing sources writes nothing, so it stays possible while a write is on its way;
            // only a held panel blocks it.
            if (!held) tap = [self, key, s] {
                    if (!self) return;
                    self->chosenSources_[key] = s;
                    self->refresh();
                };
            auto* piece = new RoutingPiece(scheduler_, inputSourceLabel(s), s == shown, false, false, tap, box);
            piece->setObjectName("routing_source_" + key + "_" + inputSourceName(s));
            sources << piece;
        }
        column->addWidget(rowsOf(sources));
    }
    QList<QWidget*> pieces;
    for (const RoutingChoice& c : choices) {
        std::function<void()> tap;
        // Choices are locked during a write as well, so this panel starts no second one before the
        // state changes.
        if (!held && !busy) tap = [self, outputs, key, c] {
                if (self) self->choose(outputs, key, c);
            };
        // An output without routing equals no choice, so nothing is selected then.
        const bool selected = current == c;
        // Ring and warning go only to the choice tapped last, and the warning is dropped once the
        // snapshot shows that choice as the current one.
        auto* piece = new RoutingPiece(scheduler_, c.label, selected, busy && last == c,
                                       inputs_.state == SettingState::refused && last == c && !selected, tap, box);
        piece->setObjectName("routing_choice_" + key + "_" + QString::number(c.wire));
        pieces << piece;
    }
    if (!pieces.isEmpty()) column->addWidget(rowsOf(pieces));
    if (held) {
        // A held group stays readable but faded; its pieces were already built without taps. The
        // box takes ownership of the effect.
        auto* fade = new QGraphicsOpacityEffect(box);
        fade->setOpacity(0.4);
        box->setGraphicsEffect(fade);
    }
    return box;
}

}  // namespace quorvalen

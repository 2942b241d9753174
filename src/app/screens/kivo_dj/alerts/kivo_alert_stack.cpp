/*
 * Collects the desk's current alerts and notices as widgets, sorts them by priority and shows them
 * as a column, or as the first one beside a counting chip. A change in a watched input queues
 * rebuild(), which throws the shown widgets away and asks entries() for new ones. Nothing is
 * updated in place, so the inputs alone decide what appears. The chip hands a panel from list() to
 * a callback, and that panel holds a second, non-compact stack on the same inputs.
 */
#include "screens/kivo_dj/alerts/kivo_alert_stack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/alerts/kivo_alert_banner_row.h"
#include "screens/kivo_dj/alerts/kivo_desk_notices.h"
#include "screens/kivo_dj/layout/kivo_panel_controller.h"
#include "screens/kivo_dj/layout/kivo_panel_host.h"
#include "screens/kivo_dj/services/kivo_battery_warning.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

// A box with a fill and rounded corners around one child.
class NoticeFrame : public QWidget {
public:
    // The layout makes the content a child of the frame, so deleting the frame deletes it too.
    explicit NoticeFrame(QWidget* content) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(0xFF1A1A1E));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

}  // namespace

// A null input is skipped and adds no entries. The readings are not owned and must outlive the
// stack, because the destructor still calls them to remove its listeners.
KivoAlertStack::KivoAlertStack(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
    QPointer<KivoAlertStack> self(this);
    // Rebuilding deletes the banner whose button was tapped; it waits until that tap is over.
    auto later = [self] {
        // The stack is the timer's context object, so a rebuild still pending when the stack is
        // destroyed is dropped.
        QTimer::singleShot(0, self, [self] { self->rebuild(); });
    };
    if (inputs_.outputs) outputsKey_ = inputs_.outputs->addListener(later);
    if (inputs_.previousSession) sessionKey_ = inputs_.previousSession->addListener(later);
    if (inputs_.batteryWarning) batteryKey_ = inputs_.batteryWarning->visible().addListener(later);
    if (inputs_.dismissals) connect(inputs_.dismissals, &KivoAlertDismissals::changed, this, later);
    rebuild();
}

// The Qt connection to the dismissals ends by itself with the stack; the other listeners are known
// by their keys and have to be removed here.
KivoAlertStack::~KivoAlertStack() {
    if (inputs_.outputs) inputs_.outputs->removeListener(outputsKey_);
    if (inputs_.previousSession) inputs_.previousSession->removeListener(sessionKey_);
    if (inputs_.batteryWarning) inputs_.batteryWarning->visible().removeListener(batteryKey_);
}

QWidget* KivoAlertStack::notice(QWidget* content) { return new NoticeFrame(content); }

// One has its own text without a number slot; other counts go through %1, so 3 gives "+3 alerts".
QString KivoAlertStack::moreText(int n, const QWidget* w) {
    if (n == 1) return pickFor(w, "+1 alert", "+1 alerta", "+1 alerta");
    return pickFor(w, "+%1 alerts", "+%1 alertas", "+%1 alertas").arg(n);
}

// Builds new widgets on each call, which the caller must place or delete. Lower numbers come
// first: 0 for a drop or an interruption, 1 for the battery, 2 for the previous session, 3 for the
// remaining output alerts, 4 for the extra notice.
std::vector<KivoAlertStack::Entry> KivoAlertStack::entries() {
    std::vector<Entry> found;
    if (inputs_.outputs && inputs_.dismissals) {
        KivoAlertDismissals* dismissals = inputs_.dismissals;
        for (KivoAlertKind kind : dismissals->visible(inputs_.outputs->value())) {
            const int priority = KivoAlertKinds::isDrop(kind) || kind == KivoAlertKind::interrupted ? 0 : 3;
            found.push_back({priority, new KivoAlertBannerRow(kind, inputs_.onChooseOutput, inputs_.onPlayAgain,
                                                              [dismissals, kind] { dismissals->dismiss(kind); }, this)});
        }
    }
    if (inputs_.batteryWarning && inputs_.batteryWarning->visible().value())
        found.push_back({1, notice(new KivoBatteryWarningBanner(*inputs_.batteryWarning, this))});
    if (inputs_.previousSession && inputs_.previousSession->value().time && !inputs_.panelOpen)
        found.push_back({2, notice(new KivoPreviousSessionNote(*inputs_.previousSession, this))});
    // The callback must hand out a new widget on each call, since rebuild() deletes the one it
    // showed before; null adds nothing.
    if (inputs_.extraNotice)
        if (QWidget* extra = inputs_.extraNotice()) found.push_back({4, extra});
    // The sort is stable, so alerts of equal priority keep the order in which visible() listed
    // them.
    std::stable_sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.priority < b.priority; });
    return found;
}

void KivoAlertStack::rebuild() {
    // Deleting the holder also deletes the entry widgets inside it and takes it out of the layout.
    // The pointer is cleared because the method may return before a new holder exists.
    delete shown_;
    shown_ = nullptr;
    const std::vector<Entry> found = entries();
    count_ = int(found.size());
    setVisible(count_ > 0);
    if (found.empty()) return;
    shown_ = new QWidget(this);
    column_->addWidget(shown_);
    // With a single entry the chip would have nothing to count, so the compact form falls back to
    // the column.
    if (!inputs_.compact || found.size() == 1) {
        auto* column = new QVBoxLayout(shown_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        for (const Entry& entry : found) column->addWidget(entry.widget);
        return;
    }
    auto* row = new QHBoxLayout(shown_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(found.front().widget, 1);
    // The other entries were built just to be counted and sit in no layout, so they are deleted
    // here. With three entries two go, and the chip says "+2 alerts".
    for (std::size_t i = 1; i < found.size(); ++i) delete found[i].widget;
    const QString text = moreText(count_ - 1, this);
    auto* words = new QLabel(text);
    applyTextStyle(words, KivoTextStyles::heavy14(QColor::fromRgba(0xFF0A0A0C)));
    words->setForegroundRole(QPalette::WindowText);
    words->setAlignment(Qt::AlignCenter);
    words->setWordWrap(true);
    KivoPressable::Options options;
    options.label = text;
    options.key = QStringLiteral("kivoAlertMore");
    options.fill = KivoPalette::amber();
    options.border = KivoPalette::amber();
    QPointer<KivoAlertStack> self(this);
    // The panel is built at the tap, so it starts from the state at that moment. It has no parent;
    // onShowAll has to take it over.
    options.onTap = [self] {
        if (self && self->inputs_.onShowAll) self->inputs_.onShowAll(self->list());
    };
    auto* chip = new KivoPressable(options, words);
    chip->setMinimumSize(48, 48);
    row->addWidget(chip);
}

QWidget* KivoAlertStack::list() const {
    auto* panel = new QWidget;
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(0xFF0D0D0F));
    panel->setPalette(palette);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(pickFor(this, "Alerts", "Alertas", "Alertas"));
    applyTextStyle(title, KivoTextStyles::heavy20());
    header->addWidget(title, 1);
    auto* cross = new LineIcon(LineIconKind::close, 24);
    cross->setColor(KivoTextStyles::light());
    KivoPressable::Options options;
    options.label = pickFor(this, "Close", "Cerrar", "Fechar");
    options.key = QStringLiteral("kivoAlertListClose");
    options.fill = QColor::fromRgba(0xFF111114);
    options.border = QColor::fromRgba(0xFF2A2A2E);
    // The host is looked up from the panel at the tap, so the panel must be inside one by then.
    options.onTap = [panel] { KivoPanelHost::of(panel).close(); };
    auto* close = new KivoPressable(options, cross);
    close->setFixedSize(48, 48);
    header->addWidget(close);
    column->addLayout(header);
    // Clearing both flags in the copy lets the previous session's note show inside the open panel
    // and makes the inner stack list every entry instead of ending in another chip. That stack
    // adds its own listeners, so the list follows changes while it is open.
    Inputs all = inputs_;
    all.panelOpen = false;
    all.compact = false;
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(new KivoAlertStack(all));
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    return panel;
}

}  // namespace quorvalen

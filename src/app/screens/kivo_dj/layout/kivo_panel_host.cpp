/*
 * Shows the controller's open panel over the desk body and keeps its geometry right as the panel,
 * form, insets, keyboard or size change. Controller changes and setters go through showOpenPanel,
 * which swaps the panel widget and ends in place, where the layout is computed. A small tablet
 * panel stops above certain body controls, whose positions are measured again after window
 * updates; the keyboard is measured separately. Both measurements are queued and call place only
 * when their result changed.
 */
#include "screens/kivo_dj/layout/kivo_panel_host.h"

#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <stdexcept>

#include "screens/kivo_dj/layout/kivo_keyboard_area.h"
#include "screens/kivo_dj/layout/kivo_panel_scope.h"

namespace quorvalen {

// The panel's focus scope: a scroll view (scrolling only while the keyboard covers part of the
// panel) in which Escape closes the panel through the controller.
class KivoPanelHost::PanelView : public QScrollArea {
public:
    PanelView(KivoPanelHost& host, QWidget* parent) : QScrollArea(parent), host_(host) {
        setObjectName(QStringLiteral("kivoPanelHostPanel"));
        setFrameShape(QFrame::NoFrame);
        // placeView sizes the content itself, and a resizable scroll area would override that.
        setWidgetResizable(false);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Keeps the view out of the Tab and click order. focusIntoPanel can still focus it,
        // because setFocus ignores the policy.
        setFocusPolicy(Qt::NoFocus);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
    }

protected:
    // Escape arrives here when the focused child leaves it unhandled. It is consumed even if a
    // close guard then refuses.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && host_.controller_) {
            host_.controller_->close();
            event->accept();
            return;
        }
        QScrollArea::keyPressEvent(event);
    }

private:
    KivoPanelHost& host_;
};

// Object names by which smallPanelBottomAboveFreeAreas finds the controls in the body that a small
// panel must leave free.
const QStringList& KivoPanelHost::freeAreaKeys() {
    static const QStringList keys{QStringLiteral("kivoDjPanic"), QStringLiteral("kivoDjPlayA"),
                                  QStringLiteral("kivoDjPlayB"), QStringLiteral("kivoDjCrossfader")};
    return keys;
}

KivoPanelHost::KivoPanelHost(KivoPanelController& controller, KivoStageForm form, QWidget* body, QWidget* showStrip,
                             PanelWrapper wrapPanel, QMargins insets, int gap, QWidget* parent)
    : QWidget(parent),
      controller_(&controller),
      form_(form),
      scope_(new KivoPanelScope(controller, this)),
      bodySlot_(new QWidget(scope_)),
      body_(body),
      showStrip_(showStrip),
      view_(new PanelView(*this, scope_)),
      wrapPanel_(std::move(wrapPanel)),
      insets_(insets),
      gap_(gap) {
    bodySlot_->setObjectName(QStringLiteral("kivoPanelHostBody"));
    if (body_) body_->setParent(bodySlot_);
    if (showStrip_) {
        showStrip_->setParent(scope_);
        showStrip_->hide();
    }
    view_->hide();
    setKeyboardArea(std::make_unique<KivoKeyboardArea>());
    listen();
    // A panel that is already open at this point does not count as newly opened, so it is shown
    // without moving the focus.
    panelWasOpen_ = controller.panel() != nullptr;
    showOpenPanel();
}

KivoPanelHost::~KivoPanelHost() { followFreeAreas(false); }

// Walks from the widget up through its parents and takes the nearest scope or host that still has
// a controller. A null widget goes straight to the exception.
KivoPanelController& KivoPanelHost::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* scope = qobject_cast<const KivoPanelScope*>(w); scope && scope->controller()) return *scope->controller();
        if (auto* host = qobject_cast<const KivoPanelHost*>(w); host && host->controller_) return *host->controller_;
    }
    throw std::logic_error("KivoPanelHost::of: no desk panel host above this widget");
}

QScrollArea* KivoPanelHost::panelView() const { return view_; }

void KivoPanelHost::listen() {
    if (controller_) connect(controller_, &KivoPanelController::changed, this, &KivoPanelHost::controllerChanged);
}

void KivoPanelHost::setController(KivoPanelController& controller) {
    if (controller_ == &controller) return;
    // The old controller must be disconnected before the pointer is replaced, or its changes would
    // keep driving this host.
    if (controller_) disconnect(controller_, nullptr, this, nullptr);
    controller_ = &controller;
    scope_->setController(controller);
    listen();
    panelWasOpen_ = controller.panel() != nullptr;
    showOpenPanel();
}

void KivoPanelHost::setForm(KivoStageForm form) {
    form_ = form;
    showOpenPanel();
}

void KivoPanelHost::setInsets(QMargins insets) {
    insets_ = insets;
    showOpenPanel();
}

void KivoPanelHost::setGap(int gap) {
    gap_ = gap;
    showOpenPanel();
}

void KivoPanelHost::setKeyboardArea(std::unique_ptr<KivoKeyboardArea> keyboard) {
    keyboard_ = std::move(keyboard);
    connect(keyboard_.get(), &KivoKeyboardArea::changed, this, &KivoPanelHost::measureKeyboardAfterFrame);
    // Forgets the last measurement, so the new source is evaluated even if it reports the same
    // keyboard top.
    keyboardMeasuredFor_.reset();
    measureKeyboardAfterFrame();
}

void KivoPanelHost::controllerChanged() {
    const bool open = controller_ && controller_->panel();
    const bool opened = open && !panelWasOpen_;
    panelWasOpen_ = open;
    showOpenPanel();
    // Focus moves only when going from no panel to a panel, not when one replaces another. The
    // zero timer waits for the event loop, by which time the panel may be closed again, hence the
    // second test.
    if (opened)
        QTimer::singleShot(0, this, [this] {
            if (controller_ && controller_->panel()) focusIntoPanel();
        });
}

void KivoPanelHost::showOpenPanel() {
    QWidget* panel = controller_ ? controller_->panel() : nullptr;
    if (panel != openPanel_) {
        if (shown_) {
            // Still a child of the host until it goes, so it never outlives the host.
            view_->takeWidget();
            shown_->hide();
            shown_->setParent(scope_);
            // Deletion is deferred because the change may have been triggered by a handler inside
            // this very panel.
            shown_->deleteLater();
        }
        openPanel_ = panel;
        shown_ = nullptr;
        if (panel) {
            // From here on shown_ is the wrapper if there is one, otherwise the panel itself;
            // openPanel_ keeps the bare panel for the comparison above.
            shown_ = wrapPanel_ ? wrapPanel_(panel) : panel;
            view_->setWidget(shown_);
            shown_->show();
        }
    }
    if (leavesFreeAreas()) {
        // Measured before place, so the panel gets its proper height at once instead of jumping
        // after the next frame.
        smallPanelBottom_ = smallPanelBottomAboveFreeAreas();
        followFreeAreas(true);
    } else {
        followFreeAreas(false);
        smallPanelBottom_.reset();
    }
    place();
}

bool KivoPanelHost::leavesFreeAreas() const {
    return tablet() && shown_ && controller_ && controller_->panel() && !controller_->large();
}

// A small tablet panel covers the body only while the keyboard overlaps the host; on the phone
// form any open panel does.
bool KivoPanelHost::coversTheBody() const {
    if (!shown_ || !controller_ || !controller_->panel()) return false;
    return !tablet() || controller_->large() || keyboardOverlap_ > 0;
}

// With a bottom of 584 and a top inset of 40 the panel is 544 high. Without a measured bottom it
// reaches down to the bottom inset.
int KivoPanelHost::smallPanelHeight() const {
    const int bottom = smallPanelBottom_.value_or(height() - insets_.bottom());
    return std::max(0, bottom - insets_.top());
}

int KivoPanelHost::panelWidth(int rowWidth) const {
    const QSize wanted = shown_->sizeHint().expandedTo(shown_->minimumSize());
    // The row limits the wish: a panel asking for 420 in a row of 360 gets 360.
    return std::max(0, wanted.isValid() ? std::min(rowWidth, wanted.width()) : rowWidth);
}

// In a row starting at 10 and 1000 wide, a panel of 400 lands at 610 for deck B, 310 for the
// center and 10 otherwise. A missing side counts as menu.
int KivoPanelHost::alignedLeft(const QRect& row, int width) const {
    switch (controller_->side().value_or(KivoPanelSide::menu)) {
        case KivoPanelSide::deckB: return row.left() + row.width() - width;
        case KivoPanelSide::center: return row.left() + (row.width() - width) / 2;
        case KivoPanelSide::deckA:
        case KivoPanelSide::menu: break;
    }
    return row.left();
}

void KivoPanelHost::placeView(const QRect& view, int contentHeight) {
    view_->setGeometry(view);
    const bool scrolls = contentHeight > view.height();
    view_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The bar takes its width from the content, as horizontal scrolling is off and anything
    // beneath it could not be reached.
    const int bar = scrolls ? view_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view_) : 0;
    shown_->resize(std::max(0, view.width() - bar), std::max(0, contentHeight));
    view_->show();
    view_->raise();
}

void KivoPanelHost::place() {
    const QRect all = rect();
    scope_->setGeometry(all);
    bodySlot_->setGeometry(all);
    if (body_) body_->setGeometry(bodySlot_->rect());
    const bool open = shown_ && controller_ && controller_->panel();
    const bool covers = coversTheBody();
    // A covered body keeps its state and its geometry, but is not drawn and its animations stop.
    bodySlot_->setVisible(!covers);
    bool stripShown = false;
    if (!open) {
        view_->hide();
    } else {
        QRect area = all.marginsRemoved(insets_);
        if (!tablet() || covers) area.setHeight(std::max(0, area.height() - keyboardOverlap_));
        if (!tablet()) {
            // The content keeps the height it has without the keyboard and scrolls in what
            // remains: an area of 600 with 250 covered gives a view of 350 over content of 600.
            placeView(area, area.height() + keyboardOverlap_);
        } else if (covers) {
            int viewHeight = area.height();
            if (showStrip_) {
                const int stripHeight = showStrip_->sizeHint().height();
                // The strip sits under the view, above the keyboard. An area of 700 with a gap of
                // 12 and a strip of 60 leaves a view of 628.
                viewHeight = std::max(0, viewHeight - gap_ - stripHeight);
                showStrip_->setGeometry(area.left(), area.top() + viewHeight + gap_, area.width(), stripHeight);
                stripShown = true;
            }
            if (controller_->large()) {
                placeView(QRect(area.left(), area.top(), area.width(), viewHeight), viewHeight + keyboardOverlap_);
            } else {
                const int width = panelWidth(area.width());
                // The content keeps its height from before the keyboard appeared, so the panel
                // scrolls instead of being squeezed.
                placeView(QRect(alignedLeft(area, width), area.top(), width, viewHeight), smallPanelHeight());
            }
        } else {
            const int width = panelWidth(area.width());
            // View and content share one height here, so no scroll bar appears.
            placeView(QRect(alignedLeft(area, width), insets_.top(), width, smallPanelHeight()), smallPanelHeight());
        }
    }
    if (showStrip_) {
        showStrip_->setVisible(stripShown);
        if (stripShown) showStrip_->raise();
    }
}

// Finds the highest top edge among the free controls and stays one gap above it: tops at 620 and
// 584 with a gap of 16 give 568. Empty when no control counts.
std::optional<int> KivoPanelHost::smallPanelBottomAboveFreeAreas() const {
    std::optional<int> top;
    for (const QString& key : freeAreaKeys())
        for (const QWidget* control : bodySlot_->findChildren<QWidget*>(key)) {
            // Visibility is asked relative to the slot, so controls still count while place hides
            // the slot itself.
            if (!control->isVisibleTo(bodySlot_) || control->size().isEmpty()) continue;
            const int y = control->mapTo(this, QPoint(0, 0)).y();
            top = top ? std::min(*top, y) : y;
        }
    if (!top) return std::nullopt;
    return *top - gap_;
}

void KivoPanelHost::measureFreeAreas() {
    // Cleared first, so that an update during this measurement can queue another.
    freeAreasPending_ = false;
    if (!leavesFreeAreas()) {
        followFreeAreas(false);
        return;
    }
    const std::optional<int> bottom = smallPanelBottomAboveFreeAreas();
    // Moving the panel repaints the window, which asks for a new measurement; stopping at an equal
    // result ends that cycle.
    if (bottom == smallPanelBottom_) return;
    smallPanelBottom_ = bottom;
    place();
}

void KivoPanelHost::followFreeAreas(bool follow) {
    // The native window may not exist until the widget is shown. The surface is then null, and
    // eventFilter calls again on the Show event to add it.
    QObject* surface = follow && window()->windowHandle() ? static_cast<QObject*>(window()->windowHandle()) : nullptr;
    // Repeated calls for the same window and surface change nothing, so the filters are not
    // reinstalled.
    if (follow && followedWindow_ == window() && followedSurface_ == surface) return;
    if (followedWindow_) followedWindow_->removeEventFilter(this);
    if (followedSurface_) followedSurface_->removeEventFilter(this);
    followedWindow_ = nullptr;
    followedSurface_ = nullptr;
    if (!follow) return;
    followedWindow_ = window();
    followedWindow_->installEventFilter(this);
    if (surface) {
        followedSurface_ = surface;
        surface->installEventFilter(this);
    }
}

bool KivoPanelHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched && (watched == followedWindow_ || watched == followedSurface_)) {
        // Only observes: the event is passed on to the base class, and measuring waits until its
        // handling is over.
        if (event->type() == QEvent::UpdateRequest) measureFreeAreasAfterFrame();
        else if (event->type() == QEvent::Show && watched == followedWindow_) followFreeAreas(true);
    }
    return QWidget::eventFilter(watched, event);
}

void KivoPanelHost::measureFreeAreasAfterFrame() {
    // Several updates before the queued call runs share one measurement.
    if (freeAreasPending_) return;
    freeAreasPending_ = true;
    QMetaObject::invokeMethod(this, [this] { measureFreeAreas(); }, Qt::QueuedConnection);
}

void KivoPanelHost::measureKeyboardAfterFrame() {
    if (keyboardPending_) return;
    keyboardPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            keyboardPending_ = false;
            measureKeyboard();
        },
        Qt::QueuedConnection);
}

void KivoPanelHost::measureKeyboard() {
    const QRectF keyboard = keyboard_ ? keyboard_->rectangle() : QRectF();
    // A top of -1 stands for no keyboard. Together with the host size it forms the key that skips
    // repeated measurements.
    const qreal top = keyboard.isEmpty() ? -1 : keyboard.top();
    const std::pair<qreal, QSize> measuredFor{top, size()};
    if (keyboardMeasuredFor_ == measuredFor) return;
    keyboardMeasuredFor_ = measuredFor;
    int overlap = 0;
    // Converts the keyboard top from window to host coordinates. For a host 900 high placed 50
    // below the window's top, a keyboard top of 600 maps to 550 and overlaps 350; a keyboard
    // entirely below the host gives 0.
    if (!keyboard.isEmpty()) overlap = std::max(0, height() - mapFrom(window(), QPoint(0, qRound(top))).y());
    if (overlap == keyboardOverlap_) return;
    keyboardOverlap_ = overlap;
    place();
}

void KivoPanelHost::focusIntoPanel() {
    // The focus chain is a ring through the whole window, so the walk ends on returning to the
    // view and skips widgets outside it.
    for (QWidget* w = view_->nextInFocusChain(); w && w != view_; w = w->nextInFocusChain()) {
        if (view_->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(view_)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // With nothing focusable inside, the view takes the focus itself so that Escape still reaches
    // it.
    view_->setFocus(Qt::OtherFocusReason);
}

void KivoPanelHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Lays out at once with the last known overlap; the queued measurement corrects it if the new
    // size changes the overlap.
    place();
    measureKeyboardAfterFrame();
}

}  // namespace quorvalen

/*
 * Runs a strip that shows one page at a time, the jingles page or that of a chosen module, and
 * changes it by button or swipe. page_ says which one: taps and swipes set it, a layout change may
 * make it invalid, and both end in rebuild(), which corrects page_, swaps the content and updates
 * the buttons. Swipes arrive through the strip's own mouse events or through an application-wide
 * filter for its children; both feed pressAt(), moveTo() and release(). The catalogue and the
 * layout are held by reference and must outlive the strip.
 */
#include "screens/kivo_dj/modules/kivo_phone_pages.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/modules/kivo_module_catalog.h"
#include "screens/kivo_dj/state/kivo_layout_state.h"
#include "screens/kivo_dj/widgets/kivo_mixer_fader.h"
#include "screens/kivo_dj/widgets/kivo_output_names.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

const QColor kLight = QColor::fromRgba(0xFFDEDEDE);
const QColor kPagesGrey = QColor::fromRgba(0xFF999999);
const QColor kIdleBorder = QColor::fromRgba(0xFF6E6E76);
const QColor kLitFill = QColor::fromRgba(0xFF242428);
const QColor kDotOff = QColor::fromRgba(0xFF3D3D3D);
constexpr int kHeight = 54;

// A lit button shows light on a dark fill; an idle one grey on nothing.
void light(KivoPressable* button, LineIcon* icon, bool lit) {
    button->setColours(lit ? kLitFill : QColor(Qt::transparent), lit ? kLight : kIdleBorder);
    button->setChecked(lit);
    icon->setColor(lit ? kLight : kPagesGrey);
}

// Centres the widgets in a column of their natural height, 6 px apart.
QWidget* centred(std::initializer_list<QWidget*> widgets) {
    auto* box = new QWidget;
    // The face lets mouse events through, so that they reach the button it lies on.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addStretch(1);
    for (QWidget* widget : widgets) column->addWidget(widget, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

}  // namespace

// One 3 px dot per page, 2 px apart, the current one light.
class KivoPhonePages::PageDots : public QWidget {
public:
    void show(int count, int current) {
        count_ = count;
        current_ = current;
        // Three pages need 3 * 3 + 2 * 2 = 13 px; the lower bound keeps the width positive when
        // the count is 0.
        setFixedSize(std::max(1, count * 3 + (count - 1) * 2), 3);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < count_; ++i) {
            painter.setBrush(i == current_ ? kLight : kDotOff);
            // A step of 5 px is one dot and its gap: the third dot starts at 10 and ends at 13,
            // the full width.
            painter.drawEllipse(QRectF(i * 5, 0, 3, 3));
        }
    }

private:
    int count_ = 0;
    int current_ = 0;
};

KivoPhonePages::KivoPhonePages(const KivoModuleCatalog& catalog, KivoLayoutState& layout, QWidget* jinglesPage,
                               QWidget* passage, QWidget* parent)
    : QWidget(parent), catalog_(catalog), layout_(layout), jinglesPage_(jinglesPage) {
    setFixedHeight(kHeight);
    // Presses go to the deepest control: the application's filter lets the strip see those inside it.
    qApp->installEventFilter(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    jinglesIcon_ = new LineIcon(LineIconKind::grid, 26);
    KivoPressable::Options jingles;
    jingles.key = QStringLiteral("kivoDjPhoneJinglesPage");
    jingles.onTap = [this] { showJingles(); };
    jingles.borderWidth = 1.5;
    jinglesButton_ = new KivoPressable(jingles, centred({jinglesIcon_}), this);
    jinglesButton_->setCheckable(true);
    jinglesButton_->setFixedWidth(48);
    row->addWidget(jinglesButton_);
    row->addSpacing(6);

    pageIcon_ = new LineIcon(LineIconKind::grid, 24);
    dots_ = new PageDots;
    KivoPressable::Options pages;
    pages.key = QStringLiteral("kivoPhonePageButton");
    pages.onTap = [this] { turnBy(+1, true); };
    pages.borderWidth = 1.5;
    pageButton_ = new KivoPressable(pages, centred({pageIcon_, dots_}), this);
    pageButton_->setCheckable(true);
    pageButton_->setFixedWidth(56);
    row->addWidget(pageButton_);

    // Besides being a gap, this marks the place where setPassage() inserts the control, so it has
    // to be in the row before that call.
    passageGap_ = new QWidget(this);
    passageGap_->setFixedWidth(6);
    passageGap_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(passageGap_);
    row->addSpacing(10);

    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("kivoPhonePageContent"));
    auto* contentLayout = new QVBoxLayout(content_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    // The strip owns the jingles page from here on. Turning pages only hides it, whereas module
    // pages are built anew and deleted.
    jinglesPage_->setParent(content_);
    contentLayout->addWidget(jinglesPage_);
    row->addWidget(content_, 1);

    setPassage(passage);
    connect(&layout_, &KivoLayoutState::changed, this, [this] { rebuild(); });
    rebuild();
}

QList<KivoModule> KivoPhonePages::modulePages() const {
    QList<KivoModule> pages;
    for (const KivoModuleSpec& spec : catalog_.specs())
        if (layout_.modules().contains(spec.module)) pages.append(spec.module);
    return pages;
}

void KivoPhonePages::turnBy(int n, bool wrap) {
    const QList<KivoModule> modules = modulePages();
    const int count = int(modules.size()) + 1;
    // Index 0 is the jingles page and the module at position i has index i + 1.
    const int index = (page_ ? int(modules.indexOf(*page_)) + 1 : 0) + n;
    if (!wrap && (index < 0 || index >= count)) return;
    // The % operator keeps the sign of its left side, hence the second step. With a count of 3,
    // index 3 lands on 0 and index -1 on ((-1 % 3) + 3) % 3 = 2, the last module.
    const int landed = ((index % count) + count) % count;
    page_ = landed == 0 ? std::nullopt : std::optional<KivoModule>(modules[landed - 1]);
    rebuild();
}

void KivoPhonePages::showJingles() {
    page_.reset();
    rebuild();
}

void KivoPhonePages::setPassage(QWidget* passage) {
    if (passage_ == passage) return;
    // passage_ is a QPointer, so a control that was deleted elsewhere reads as null and is not
    // touched. A live one is hidden at once but deleted later, which lets a handler of its own
    // finish first.
    if (passage_) {
        passage_->hide();
        passage_->deleteLater();
    }
    passage_ = passage;
    if (passage) {
        passage->setParent(this);
        passage->setFixedWidth(76);
        // The cast holds because the constructor gives the strip a QHBoxLayout.
        static_cast<QHBoxLayout*>(layout())->insertWidget(layout()->indexOf(passageGap_) + 1, passage);
    }
    passageGap_->setVisible(passage != nullptr);
}

void KivoPhonePages::rebuild() {
    // A module that is no longer chosen sends the strip back to the jingles page. This comes first
    // because both calls below read page_.
    if (page_ && !modulePages().contains(*page_)) page_.reset();
    showContent();
    showButtons();
}

void KivoPhonePages::showContent() {
    const std::optional<DeckId> hidden = layout_.hiddenDeck();
    // Keeps the page in use when a layout change does not concern it; the jingles page does not
    // depend on the hidden deck. contentBuilt_ is needed for the first call, when page_ and
    // contentPage_ are both empty and would pass for content already shown.
    if (contentBuilt_ && contentPage_ == page_ && (!page_ || contentHidden_ == hidden)) return;
    contentBuilt_ = true;
    contentPage_ = page_;
    contentHidden_ = hidden;
    if (moduleContent_) {
        // A tap inside may have led here: the old page goes later, and with the strip at the latest.
        moduleContent_->hide();
        moduleContent_->deleteLater();
        moduleContent_ = nullptr;
    }
    jinglesPage_->setVisible(!page_);
    if (!page_) return;
    // The visible deck alone while the other is hidden, else both.
    std::optional<DeckId> deck;
    if (hidden) deck = *hidden == DeckId::a ? DeckId::b : DeckId::a;
    moduleContent_ = catalog_.spec(*page_).buildPhonePage(this, deck);
    moduleContent_->setParent(content_);
    content_->layout()->addWidget(moduleContent_);
    // Qt leaves a widget hidden after setParent(), hence the explicit show().
    moduleContent_->show();
}

QString KivoPhonePages::pageName(std::optional<KivoModule> page) const {
    if (!page) return pickFor(this, "jingles", "viñetas", "vinhetas");
    return catalog_.spec(*page).title(kivoTextsOf(this));
}

void KivoPhonePages::showButtons() {
    const QList<KivoModule> modules = modulePages();
    const int count = int(modules.size()) + 1;
    const int current = page_ ? int(modules.indexOf(*page_)) + 1 : 0;
    light(jinglesButton_, jinglesIcon_, !page_);
    light(pageButton_, pageIcon_, page_.has_value());
    // On the jingles page the button carries the icon of the first module, which is where a tap
    // leads. With no module chosen it keeps the icon it has.
    const std::optional<KivoModule> iconOf = page_ ? page_ : (modules.isEmpty() ? std::nullopt : std::optional(modules.first()));
    if (iconOf) pageIcon_->setKind(kivoModulePlacement(*iconOf).icon);
    dots_->show(count, current);
    jinglesButton_->setAccessibleName(pickFor(this, "Jingles page", "Página de las viñetas", "Página das vinhetas"));
    // Spoken page numbers start at 1: the jingles page with two modules chosen reads "Page 1 of 3:
    // jingles".
    const QString i = QString::number(current + 1);
    const QString n = QString::number(count);
    const QString name = pageName(page_);
    pageButton_->setAccessibleName(
        pickFor(this, "Page %1 of %2: %3. Tap for the next", "Página %1 de %2: %3. Toque para la siguiente",
                "Página %1 de %2: %3. Toque para a próxima")
            .arg(i, n, name));
}

void KivoPhonePages::changeEvent(QEvent* event) {
    // The strip's own translated texts are all set in showButtons(), so the page content need not
    // be rebuilt here.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) showButtons();
    QWidget::changeEvent(event);
}

// Any horizontal drag the platform recognises turns one page: back when it went right, on when left.
void KivoPhonePages::pressAt(QPointF global) {
    // Global coordinates, because the events come from different widgets. dragX_ stays empty until
    // moveTo() recognises a drag.
    pressAt_ = global;
    dragX_.reset();
}

bool KivoPhonePages::moveTo(QPointF global) {
    if (!pressAt_) return false;
    if (!dragX_) {
        const QPointF moved = global - *pressAt_;
        // With a start distance of 10 px, a move by (12, 5) begins a drag, (6, 0) is too short and
        // (12, 20) too steep. Equal parts count as horizontal.
        if (std::abs(moved.x()) < QApplication::startDragDistance() || std::abs(moved.x()) < std::abs(moved.y()))
            return false;
        dragDistance_ = 0;
        // Counting starts at the press, so the way needed for recognition is included: pressed at
        // x = 100 and now at 88 gives -12.
        dragX_ = pressAt_->x();
    }
    dragDistance_ += global.x() - *dragX_;
    dragX_ = global.x();
    return true;
}

void KivoPhonePages::release() {
    // Read before the reset below clears it.
    const bool dragged = dragX_.has_value();
    pressAt_.reset();
    dragX_.reset();
    pressedChild_ = nullptr;
    // The net distance decides, so a drag that returns to its start counts as going right.
    // turnBy() does not wrap here, so a swipe past either end changes nothing.
    if (dragged) turnBy(dragDistance_ >= 0 ? -1 : +1);
}

void KivoPhonePages::mousePressEvent(QMouseEvent* event) {
    // A press that a child ignored also arrives here. Clearing pressedChild_ leaves the rest of
    // that gesture to the strip's own handlers, so the filter does not count its moves as well.
    pressedChild_ = nullptr;
    pressAt(event->globalPosition());
    event->accept();
}

void KivoPhonePages::mouseMoveEvent(QMouseEvent* event) { moveTo(event->globalPosition()); }

void KivoPhonePages::mouseReleaseEvent(QMouseEvent*) { release(); }

bool KivoPhonePages::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // While cancellingChild_ is set, the release sent below must pass; otherwise the filter would
    // take it for the real one and end the swipe.
    if (cancellingChild_ || (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease))
        return QWidget::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sees the mouse events of the whole application; only those of widgets inside a
    // visible strip matter.
    if (!widget || widget == this || !isAncestorOf(widget) || !isVisible()) return QWidget::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton) return false;
        // The mark may sit on the pressed widget or on a parent of it below the strip. With
        // pressAt_ cleared, the later moves of this press are left to the control.
        for (QWidget* at = widget; at && at != this; at = at->parentWidget())
            if (at->property(kTakesHorizontalDrags).toBool()) {
                pressAt_.reset();
                return false;
            }
        // The press is only noted and still reaches the child, so a plain tap works as usual.
        pressAt(mouse->globalPosition());
        pressedChild_ = widget;
        return false;
    }
    // A child deleted in the meantime leaves pressedChild_ null, which matches no widget.
    if (!pressAt_ || widget != pressedChild_) return false;
    if (type == QEvent::MouseMove) {
        // Read before moveTo() so that the one move that starts the drag can be told apart; the
        // control is made to let go just once.
        const bool wasDragging = dragX_.has_value();
        if (!moveTo(mouse->globalPosition())) return false;
        if (!wasDragging) {
            // The control lets go of its press away from itself, so it neither clicks nor keeps a pressed look.
            const QPointF away(-100000, -100000);
            QMouseEvent letGo(QEvent::MouseButtonRelease, away, widget->mapToGlobal(away), Qt::LeftButton, Qt::NoButton,
                              Qt::NoModifier);
            cancellingChild_ = true;
            QApplication::sendEvent(widget, &letGo);
            cancellingChild_ = false;
        }
        // From here on the moves belong to the swipe and are kept from the control.
        return true;
    }
    const bool dragged = dragX_.has_value();
    release();
    // After a swipe the real release is swallowed too, as the control has already had one; after a
    // tap it goes through and can click.
    return dragged;
}

}  // namespace quorvalen

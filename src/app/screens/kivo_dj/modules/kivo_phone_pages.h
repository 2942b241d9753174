#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "screens/kivo_dj/models/deck_id.h"
#include "screens/kivo_dj/modules/kivo_module.h"

namespace quorvalen {

class KivoLayoutState;
class KivoModuleCatalog;
class KivoPressable;
class LineIcon;

// The bottom row's strip of pages where the desk has no module regions: the jingles page, then one
// page per chosen module the catalogue holds, in module order. A tap on the page button steps on
// (wrapping), a horizontal drag that starts anywhere on the strip (over its controls too) turns one
// page back or on, the jingles button goes home. A control that takes horizontal drags itself
// (kTakesHorizontalDrags) keeps them; a press the swipe took is released away from its control.
class KivoPhonePages : public QWidget {
    Q_OBJECT
public:
    // The strip takes the jingles page and the passage control (optional).
    KivoPhonePages(const KivoModuleCatalog& catalog, KivoLayoutState& layout, QWidget* jinglesPage,
                   QWidget* passage = nullptr, QWidget* parent = nullptr);

    // The module shown; none on the jingles page.
    std::optional<KivoModule> page() const { return page_; }
    // The module pages, in module order.
    QList<KivoModule> modulePages() const;
    // Turns by n pages; without wrap, nothing happens past either end.
    void turnBy(int n, bool wrap = false);
    void showJingles();
    // The passage control comes and goes with the decks' states.
    void setPassage(QWidget* passage);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Sees the presses on the strip's children.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class PageDots;
    void rebuild();
    void showContent();
    void showButtons();
    QString pageName(std::optional<KivoModule> page) const;
    void pressAt(QPointF global);
    // True while the press has become a page drag.
    bool moveTo(QPointF global);
    void release();

    const KivoModuleCatalog& catalog_;
    KivoLayoutState& layout_;
    QWidget* jinglesPage_;
    QPointer<QWidget> passage_;
    std::optional<KivoModule> page_;
    double dragDistance_ = 0;

    // The page whose content is on show, and the hidden deck it was built for.
    std::optional<KivoModule> contentPage_;
    bool contentBuilt_ = false;
    std::optional<DeckId> contentHidden_;
    QWidget* moduleContent_ = nullptr;
    QWidget* content_;
    KivoPressable* jinglesButton_;
    LineIcon* jinglesIcon_;
    KivoPressable* pageButton_;
    LineIcon* pageIcon_;
    PageDots* dots_;
    QWidget* passageGap_;

    std::optional<QPointF> pressAt_;
    std::optional<double> dragX_;
    // The child the press went to, until the swipe takes it.
    QPointer<QWidget> pressedChild_;
    bool cancellingChild_ = false;
};

}  // namespace quorvalen

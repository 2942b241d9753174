#pragma once

#include <QMap>
#include <QSize>
#include <QWidget>

#include "core/async/listenable_value.h"
#include "screens/kivo_dj/layout/kivo_stage_form.h"
#include "screens/kivo_dj/modules/kivo_module.h"
#include "screens/kivo_dj/state/kivo_region_views.h"

class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace quorvalen {

class AppLocalizations;
class KivoModuleCatalog;
class KivoPressable;
class LineIcon;

// A deck's sheet of module tabs: a header naming the deck and the open tab, a row of tab buttons
// (one per per-deck module of the catalogue) with a close button, and the open tab's content. Each
// opening is a new sheet. The catalogue and the deck view must outlive it.
class KivoDeckSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabRow = 48;
    static constexpr int kBodyFloor = 266;

    // Throws KivoArgumentError "initialTab" "needs a deck module" for a tab the catalogue has no tab for.
    KivoDeckSheet(DeckId deck, const KivoModuleCatalog& catalog, KivoStageForm form, QSize size,
                  ListenableValue<KivoDeckView>& deckView, KivoModule initialTab, QWidget* parent = nullptr);
    ~KivoDeckSheet() override;

    KivoModule active() const { return active_; }
    void setActive(KivoModule module);
    QScrollArea* tabRow() const { return tabs_; }
    QScrollArea* bodyArea() const { return bodyArea_; }
    // The open tab's name as the header shows it.
    QString tabName(KivoModule module) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader(QHBoxLayout* row);
    void refreshHeader();
    void refreshTabs();
    void buildBody();
    void revealActive();

    DeckId deck_;
    const KivoModuleCatalog& catalog_;
    KivoStageForm form_;
    ListenableValue<KivoDeckView>& deckView_;
    KivoModule active_;
    int listener_ = 0;
    QLabel* name_ = nullptr;
    LineIcon* stateIcon_ = nullptr;
    QLabel* time_ = nullptr;
    QScrollArea* tabs_ = nullptr;
    QMap<KivoModule, KivoPressable*> buttons_;
    KivoPressable* close_ = nullptr;
    QScrollArea* bodyArea_ = nullptr;
    const AppLocalizations* bodyTexts_ = nullptr;  // the texts the body was built with
};

}  // namespace quorvalen

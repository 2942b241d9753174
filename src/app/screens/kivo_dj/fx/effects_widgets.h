#pragma once

#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <functional>

#include "screens/kivo_dj/layout/kivo_stage_form.h"
#include "screens/kivo_dj/models/kivo_enums.h"

namespace quorvalen {

class EffectsController;
class KivoPressable;
class KivoTouchLock;
struct DeckEffectsReading;

// "filter", "echo", "reverb", "brake".
QString effectKindName(EffectKind kind);

// One effect of the selected deck, switched by a tap; keyed "fx-" + the effect's name.
class FxEffectButton : public QWidget {
    Q_OBJECT
public:
    // Compact, the title takes a smaller type so that four fit a phone's width.
    FxEffectButton(EffectsController& controller, EffectKind kind, QWidget* parent = nullptr, bool compact = false);
};

// An effect's division on the selected deck: shorter, the division in beats, longer; keyed
// "fx-division-" + the effect's name (or "repeat") + "-shorter" / "-longer".
class FxDivision : public QWidget {
    Q_OBJECT
public:
    FxDivision(EffectsController& controller, EffectKind kind, QWidget* parent = nullptr);
    // The beat repeat's slice.
    static FxDivision* forRepeat(EffectsController& controller, QWidget* parent = nullptr);

private:
    FxDivision(EffectsController& controller, std::size_t slot, const QString& name, QWidget* parent);
};

// "1/4", "1/2", "3/4", "1", "2", "4".
QString divisionText(double beats);

// Clears the effects and their tails on both decks ("fx-clean"); lit while something still sounds.
class FxCleanButton : public QWidget {
    Q_OBJECT
public:
    explicit FxCleanButton(EffectsController& controller, QWidget* parent = nullptr);
};

// "A" and "B" ("fx-deck-a", "fx-deck-b"): the deck the effect controls act on.
class FxDeckSelector : public QWidget {
    Q_OBJECT
public:
    explicit FxDeckSelector(EffectsController& controller, QWidget* parent = nullptr);
};

// The large effects panel: header, the effect grid (the beat repeat in its second row) and the
// selected deck's sidebar, which opens the second row and, on tablets, the divisions.
class EffectsPanel : public QWidget {
    Q_OBJECT
public:
    EffectsPanel(EffectsController& controller, KivoTouchLock& lock, KivoStageForm form, QWidget* parent = nullptr);

    // Whether an effect of the second row is on: the beat repeat held.
    static bool hasMoreEffectOn(const DeckEffectsReading& reading);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    QWidget* repeatButton();

    EffectsController& controller_;
    KivoStageForm form_;
    QWidget* inner_;
    QWidget* body_;
    bool showMore_;
    bool showDivisions_ = false;
    // The repeat held in this body: rebuilding under the finger would lose its release.
    QPointer<KivoPressable> repeat_;
    bool rebuildAfterRelease_ = false;
};

enum class EffectsModuleForm { tablet, phone };

// The deck selector and the four effects in one row, with the way to the full panel.
class EffectsModule : public QWidget {
    Q_OBJECT
public:
    EffectsModule(EffectsController& controller, KivoTouchLock& lock, std::function<void()> openPanel,
                  EffectsModuleForm form, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    EffectsController& controller_;
    std::function<void()> openPanel_;
    EffectsModuleForm form_;
    QWidget* inner_;
    QWidget* body_;
};

// The phone form's effects page: the module in phone form.
class EffectsPhonePage : public EffectsModule {
    Q_OBJECT
public:
    EffectsPhonePage(EffectsController& controller, KivoTouchLock& lock, std::function<void()> openPanel,
                     QWidget* parent = nullptr)
        : EffectsModule(controller, lock, std::move(openPanel), EffectsModuleForm::phone, parent) {}
};

}  // namespace quorvalen

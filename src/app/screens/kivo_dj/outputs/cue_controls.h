#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "screens/kivo_dj/models/kivo_output_state.h"
#include "widgets/line_icon.h"

class QLabel;

namespace quorvalen {

class AppLocalizations;
class KivoMixerFader;
class KivoOutputService;
class KivoPressable;

// Why the headphone cue is off on this output: the output kind's icon and a sentence.
struct CueReason {
    LineIconKind icon;
    QString text;
    friend bool operator==(const CueReason&, const CueReason&) = default;
};

// None while the output carries a cue.
std::optional<CueReason> cueOffReason(const AppLocalizations& texts, const KivoOutputState& state);

// One deck's cue switch.
class CueDeckButton : public QWidget {
    Q_OBJECT
public:
    CueDeckButton(KivoOutputService& service, DeckId deck, QString key, QString label, int minimumHeight,
                  QWidget* parent = nullptr);
    void showState(const KivoOutputState& state, const std::optional<CueReason>& reason);
    void toggle();
    KivoPressable* pressable() const { return pressable_; }

private:
    KivoOutputService& service_;
    DeckId deck_;
    KivoPressable* pressable_;
    LineIcon* icon_;
    QLabel* label_;
    bool on_ = false;
};

// The headphones mix: a fader from master to cue, stepped in tenths.
class CueMixRow : public QWidget {
    Q_OBJECT
public:
    CueMixRow(KivoOutputService& service, QString key, QWidget* parent = nullptr);
    void showState(const KivoOutputState& state);
    void drag(double position);
    void step(int direction);
    const QList<double>& steps() const { return steps_; }
    KivoMixerFader* fader() const { return fader_; }

private:
    void settle();

    KivoOutputService& service_;
    KivoOutputState state_;
    KivoMixerFader* fader_;
    QLabel* label_;
    QList<double> steps_;
    double stepBase_ = 0;
};

// The headphones module: a button per deck and the mix, or the reason while the cue is off.
class CueModule : public QWidget {
    Q_OBJECT
public:
    CueModule(KivoOutputService& service, QList<DeckId> decks, QWidget* parent = nullptr);
    ~CueModule() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    KivoOutputService& service_;
    QList<CueDeckButton*> buttons_;
    CueMixRow* mix_;
    QWidget* reasonLine_;
    QLabel* reasonText_;
    LineIcon* reasonIcon_;
    int key_ = 0;
};

// One deck's headphones tab of the deck sheet.
class CueTab : public QWidget {
    Q_OBJECT
public:
    CueTab(KivoOutputService& service, DeckId deck, QWidget* parent = nullptr);
    ~CueTab() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    KivoOutputService& service_;
    DeckId deck_;
    CueDeckButton* button_;
    CueMixRow* mix_;
    QWidget* reasonLine_;
    QLabel* reasonText_;
    LineIcon* reasonIcon_;
    int key_ = 0;
};

}  // namespace quorvalen

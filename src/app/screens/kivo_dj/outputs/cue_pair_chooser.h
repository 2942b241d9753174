#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

#include "screens/kivo_dj/models/kivo_output_state.h"
#include "screens/kivo_dj/services/kivo_output_service.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace quorvalen {

// Where the headphones go on the output in use: the split of one stereo pair (a cable, a two-channel
// interface) and its side, or the master and headphone pairs of an interface with four channels or more.
// Follows the output state and the refusal; a choice goes to the output service's queue.
class CuePairChooser : public QWidget {
    Q_OBJECT
public:
    explicit CuePairChooser(KivoOutputService& service, QWidget* parent = nullptr);
    ~CuePairChooser() override;

    // What is on screen, for the tests.
    QCheckBox* split() const { return split_; }
    QComboBox* side() const { return side_; }
    QComboBox* masterPair() const { return masterPair_; }
    QComboBox* cuePair() const { return cuePair_; }
    QString noteText() const;

    enum class Pair { master, cue };
    // The choice the controls hold now, sent as the user made it; a pair moved onto the other's swaps them.
    void choose(std::optional<Pair> moved = std::nullopt);

protected:
    void changeEvent(QEvent* event) override;

private:
    enum class Form { none, split, pairs };
    static Form formOf(const ActiveAudioOutput& output);
    void showState();
    void fillTexts();
    QCoro::Task<void> send(KivoOutputService::MapChoice choice);

    KivoOutputService& service_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QLabel* title_;
    QCheckBox* split_;
    QComboBox* side_;
    QWidget* pairs_;
    QLabel* masterLabel_;
    QLabel* cueLabel_;
    QComboBox* masterPair_;
    QComboBox* cuePair_;
    QLabel* note_;
    std::optional<MapChangeOutcome> lastRefusal_;
    int stateKey_ = 0;
    int refusalKey_ = 0;
    bool showing_ = false;
};

// The sentence for a map that may not change now or was not taken; none when applied.
QString mapChangeText(const QWidget* context, MapChangeOutcome outcome);

}  // namespace quorvalen

#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "core/async/listenable_value.h"
#include "screens/kivo_dj/models/kivo_snapshot.h"

class QLabel;

namespace quorvalen {

class AppLocalizations;
class KivoMixerFader;

// A phone page of one mixer setting: its title, then per deck its letter and its fader, following
// every mixer reading.
class KivoPhoneDeckFaders : public QWidget {
    Q_OBJECT
public:
    using Title = std::function<QString(const AppLocalizations&)>;
    // The deck's fader at the reading's value.
    using FaderBuilder = std::function<KivoMixerFader*(QWidget* context, const MixerReading& reading, DeckId deck)>;

    KivoPhoneDeckFaders(ListenableValue<MixerReading>& reading, Title title,
                        std::vector<DeckId> decks, FaderBuilder fader, QWidget* parent = nullptr);
    ~KivoPhoneDeckFaders() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void showTitle();
    void follow();

    ListenableValue<MixerReading>& reading_;
    Title title_;
    FaderBuilder fader_;
    QLabel* titleLabel_;
    std::vector<std::pair<DeckId, KivoMixerFader*>> faders_;
    int listener_ = 0;
};

}  // namespace quorvalen

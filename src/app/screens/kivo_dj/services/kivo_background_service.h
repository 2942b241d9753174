#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <optional>

#include "core/async/listenable_value.h"
#include "screens/kivo_dj/models/kivo_background_state.h"
#include "screens/kivo_dj/models/kivo_output_state.h"
#include "screens/kivo_dj/models/kivo_snapshot.h"

namespace quorvalen {

class KivoSnapshotStream;
class PlatformKivoBackgroundChannel;

struct KivoBackgroundTexts {
    QString channelName;
    QString playing;
    QString recording;
};
using KivoBackgroundTextsProvider = std::function<KivoBackgroundTexts()>;
// The texts of the active language.
KivoBackgroundTexts kivoBackgroundTexts();

// Drop, then recording, then a playing deck, then an engine stop.
KivoBackgroundState kivoBackgroundStateOf(const KivoOutputState& output, bool recording, const KivoSnapshot& snapshot);

// Keeps the platform's foreground service on while a deck plays or the set is recorded, with the
// notification text in step, and publishes the background state. Failed platform calls are logged
// and change nothing else. UI thread only; its sources must outlive it.
class KivoBackgroundService : public QObject {
    Q_OBJECT
public:
    static std::unique_ptr<KivoBackgroundService> forEngine(PlatformKivoBackgroundChannel& channel,
                                                            ListenableValue<KivoOutputState>& outputState,
                                                            ListenableValue<bool>& recording, KivoSnapshotStream& snapshots,
                                                            KivoBackgroundTextsProvider texts = kivoBackgroundTexts);
    ~KivoBackgroundService() override;

    // Throws KivoStateError "Background service is disposed" after dispose.
    void start();
    void dispose();
    ListenableValue<KivoBackgroundState>& backgroundState() { return state_; }
    bool serviceOn() const { return serviceOn_; }

private:
    KivoBackgroundService(PlatformKivoBackgroundChannel& channel, ListenableValue<KivoOutputState>& outputState,
                          ListenableValue<bool>& recording, KivoSnapshotStream& snapshots,
                          KivoBackgroundTextsProvider texts);
    void update();
    void show(const QString& text, const QString& channelName);
    QCoro::Task<void> startService(QString text, QString channelName);
    void turnOff();

    PlatformKivoBackgroundChannel& channel_;
    ListenableValue<KivoOutputState>& outputState_;
    ListenableValue<bool>& recording_;
    KivoSnapshotStream& snapshots_;
    KivoBackgroundTextsProvider texts_;
    ListenableValue<KivoBackgroundState> state_{KivoBackgroundState::stopped};
    std::optional<KivoSnapshot> lastSnapshot_;
    std::optional<QString> shownText_;
    std::unique_ptr<QObject> subscription_;
    int outputKey_ = 0;
    int recordingKey_ = 0;
    bool started_ = false;
    bool serviceOn_ = false;
    bool starting_ = false;
    bool disposed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvalen

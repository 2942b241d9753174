#pragma once

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "core/async/shared_completion.h"
#include "screens/kivo_dj/recording/set_recording_reading.h"

namespace quorvalen {

class UsbStorage;

struct RecordedSetPart {
    QString path;
    int part = 1;
    std::chrono::microseconds duration{0};
    friend bool operator==(const RecordedSetPart&, const RecordedSetPart&) = default;
};

struct RecordedSet {
    QString name;
    QDateTime startedAt;
    QList<RecordedSetPart> parts;  // by part number
    std::optional<QString> registroPath;
    friend bool operator==(const RecordedSet&, const RecordedSet&) = default;
};

using SetsFolderPreparer = std::function<QCoro::Task<QString>()>;
using PartRepair = std::function<QCoro::Task<std::chrono::microseconds>(QString path)>;

// Creates "<support>/kivo_dj/sets" with its parents and excludes it from device backups; the
// platform's application-support folder when supportDirectory is empty.
QCoro::Task<QString> prepareSetsDirectory(UsbStorage& storage, std::function<QString()> supportDirectory = {});
// The header repair of one part on a fresh background worker.
QCoro::Task<std::chrono::microseconds> repairRecordedSetPart(QString path,
                                                             std::optional<int> stopAfterFieldWrites = std::nullopt);

// The recorded sets of the sets folder, grouped from their part files, with the headers of parts
// cut short repaired one at a time in the background. A part whose header does not read is left out,
// and renamed aside (setFileAside) when it is cut short or garbage and no recording runs. Reloads whenever a recording ends. Loads
// asked during a pass fold into one more pass. UI thread only.
class SetLibrary : public QObject {
    Q_OBJECT
public:
    SetLibrary(SetRecordingReading& reading, SetsFolderPreparer prepareFolder, PartRepair repair = {});
    ~SetLibrary() override;

    const QList<RecordedSet>& sets() const { return sets_; }
    bool loading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }

    QFuture<void> load();
    bool isRecording(const RecordedSet& set) const;
    void dispose();

signals:
    void changed();

private:
    QCoro::Task<void> loadPending();
    QCoro::Task<void> listingPass();
    QCoro::Task<void> repair(QStringList paths);
    void readingChanged();
    void notify();

    SetRecordingReading& reading_;
    SetsFolderPreparer prepareFolder_;
    PartRepair repair_;
    QList<RecordedSet> sets_;
    bool loading_ = false;
    std::optional<QString> error_;
    bool disposed_ = false;
    bool wasRecording_ = false;
    bool reloadRequested_ = false;
    std::optional<SharedCompletion<void>> inFlight_;
    SharedCompletion<void> repairPass_;
};

}  // namespace quorvalen

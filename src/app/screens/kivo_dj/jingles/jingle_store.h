#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/assets/asset_bundle.h"
#include "core/async/operation_chain.h"
#include "screens/kivo_dj/jingles/jingle_record.h"

namespace quorvalen {

class Scheduler;

// The running application's version: version name + "+" + build number.
using JingleVersionSource = std::function<QCoro::Task<QString>()>;
// The version from the package information.
JingleVersionSource packageJingleVersion();

// Owns the jingles folder: the index "jingles.json", the built-in files in "app/" and the users' files
// in "user/". load and save run one at a time in call order; a failure reaches only its caller.
class JingleStore : public std::enable_shared_from_this<JingleStore> {
public:
    using Clock = std::function<JingleInstant()>;

    // Over supportDirectory + "/kivo_dj/jingles"; makes no folder yet.
    static QCoro::Task<std::shared_ptr<JingleStore>> create(QString supportDirectory, AssetBundle assets,
                                                            JingleVersionSource version, Scheduler& scheduler);
    JingleStore(QString folder, AssetBundle assets, JingleVersionSource version, Scheduler& scheduler,
                Clock clock = {});

    // Turns the folder into a catalog whatever state it is in, and writes the index.
    QCoro::Task<JingleSnapshot> load();
    // Writes the index; checkCurrent runs after the new content is in the temporary file and before the
    // rename, and a throw keeps the old index and fails the save.
    QCoro::Task<void> save(JingleSnapshot snapshot, std::function<void()> checkCurrent = {});

    QString pathOf(const JingleRecord& record) const { return folder_ + QLatin1Char('/') + record.file(); }
    const QString& folder() const { return folder_; }
    QString appFolder() const { return folder_ + QStringLiteral("/app"); }
    QString userFolder() const { return folder_ + QStringLiteral("/user"); }
    QString indexPath() const { return folder_ + QStringLiteral("/jingles.json"); }
    const std::optional<QString>& appVersion() const { return appVersion_; }

private:
    QCoro::Task<JingleSnapshot> loadNow();
    QCoro::Task<void> writeIndex(const JingleSnapshot& snapshot, std::function<void()> checkCurrent);
    void setIndexAside() const;
    bool holdsSetAsideIndex() const;
    QList<JingleRecord> listUserFiles() const;

    QString folder_;
    AssetBundle assets_;
    JingleVersionSource version_;
    Scheduler& scheduler_;
    Clock clock_;
    OperationChain queue_;
    std::optional<QString> appVersion_;
};

}  // namespace quorvalen

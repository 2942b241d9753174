#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/ai_via_config.h"
#include "screens/ai_alignment/models/transducer_catalog.h"

namespace quorvalen {

class FramedTarget;
class Navigator;
class SystemBuilder;
class SystemBuilderPointer;

// The page on which the ways of the connected processor's system are declared around the system
// builder; it closes with the edited ways on confirm and with nothing otherwise. It stores nothing.
class SystemDeclarationScreen : public QWidget {
    Q_OBJECT
public:
    using AlignAction = std::function<void(QList<AiViaConfig>)>;
    // Fetches the service's transducer catalogue; empty when the app has no account.
    using CatalogFetch = std::function<QCoro::Task<RemoteTransducerCatalog>()>;

    SystemDeclarationScreen(Scheduler& scheduler, Navigator& navigator, QList<AiViaConfig> declared, int outputCount,
                            AlignAction align, CatalogFetch fetchCatalog = {}, QWidget* parent = nullptr);
    ~SystemDeclarationScreen() override;

    // The declared ways without the outputs the processor does not have; three default ways when none.
    static QList<AiViaConfig> initialWays(const QList<AiViaConfig>& declared, int outputCount);
    const QList<AiViaConfig>& ways() const { return ways_; }
    // Every way has an output and every output exists.
    bool canConfirm() const;
    void startOver();
    void confirm();

private:
    // Once at opening: a fetched catalogue with classes replaces the app's and rebuilds the builder;
    // a failure changes nothing and is not shown.
    void loadCatalog(CatalogFetch fetch);
    void setWays(QList<AiViaConfig> ways);
    void refresh();

    Scheduler& scheduler_;
    Navigator& navigator_;
    int outputCount_;
    AlignAction align_;
    QList<AiViaConfig> ways_;
    SystemBuilderPointer* pointer_;
    SystemBuilder* builder_;
    FramedTarget* confirm_;
    QList<QWidget*> counts_;
};

}  // namespace quorvalen

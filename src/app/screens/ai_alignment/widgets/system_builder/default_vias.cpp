#include "screens/ai_alignment/widgets/system_builder/default_vias.h"

#include <utility>
#include <vector>

#include "screens/ai_alignment/models/transducer_catalog.h"

namespace quorvalen {

QList<AiViaConfig> defaultViasFor(int wayCount) {
    using IdAndRole = std::pair<const char*, const char*>;
    static const std::vector<std::vector<IdAndRole>> layouts{
        {{"grave", "grave"}, {"agudo", "driver"}},
        {{"grave", "grave"}, {"medio", "medio"}, {"agudo", "tweeter"}},
        {{"sub", "sub"}, {"grave", "grave"}, {"medio", "medio"}, {"agudo", "tweeter"}},
        {{"sub", "sub"}, {"grave", "grave"}, {"medio", "medio"}, {"driver", "driver"}, {"tweeter", "tweeter"}},
    };
    QList<AiViaConfig> vias;
    if (wayCount < 2 || wayCount > 5) return vias;
    for (const auto& [id, role] : layouts[wayCount - 2]) {
        const QString roleKey = QString::fromLatin1(role);
        vias.push_back({QString::fromLatin1(id), roleKey, ViaTransducer{TransducerCatalog::defaultClassIdFor(roleKey), 1}, {}});
    }
    return vias;
}

}  // namespace quorvalen

/*
 * Builds the starting list of ways for a system size and compares way lists. One comparison goes
 * way by way and covers the transducers; the other reduces both lists to maps from id to channel
 * set. The functions leave their arguments unchanged, and what stays between calls is a constant
 * table.
 */
#include "screens/ai_alignment/widgets/system_builder/default_vias.h"

#include <QMap>
#include <QSet>
#include <utility>
#include <vector>

#include "screens/ai_alignment/models/transducer_catalog.h"

namespace quorvalen {

QList<AiViaConfig> defaultViasFor(int wayCount) {
    using IdAndRole = std::pair<const char*, const char*>;
    // Row n describes a system of n + 2 ways: a count of 3 reads row 1, grave, medio and agudo. Id
    // and role are separate: agudo is a driver in two ways but a tweeter in three or four.
    static const std::vector<std::vector<IdAndRole>> layouts{
        {{"grave", "grave"}, {"agudo", "driver"}},
        {{"grave", "grave"}, {"medio", "medio"}, {"agudo", "tweeter"}},
        {{"sub", "sub"}, {"grave", "grave"}, {"medio", "medio"}, {"agudo", "tweeter"}},
        {{"sub", "sub"}, {"grave", "grave"}, {"medio", "medio"}, {"driver", "driver"}, {"tweeter", "tweeter"}},
    };
    QList<AiViaConfig> vias;
    // Keeps the row index below within 0 to 3.
    if (wayCount < 2 || wayCount > 5) return vias;
    for (const auto& [id, role] : layouts[wayCount - 2]) {
        const QString roleKey = QString::fromLatin1(role);
        vias.push_back({QString::fromLatin1(id), roleKey, ViaTransducer{TransducerCatalog::defaultClassIdFor(roleKey), 1}, {}});
    }
    return vias;
}

bool sameVias(const QList<AiViaConfig>& a, const QList<AiViaConfig>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const AiViaConfig& x = a[i];
        const AiViaConfig& y = b[i];
        if (x.id != y.id || x.role != y.role || x.channels != y.channels) return false;
        // Must come before the next test, which checks x's transducer alone and then dereferences
        // both.
        if (x.transducer.has_value() != y.transducer.has_value()) return false;
        if (x.transducer && (x.transducer->classId != y.transducer->classId || x.transducer->quantity != y.transducer->quantity))
            return false;
    }
    return true;
}

namespace {

// Of two ways with the same id the later non-empty one counts, as insert replaces. The set drops
// order and repeats, so channels 2, 1, 1 equal 1, 2.
QMap<QString, QSet<int>> declaredChannels(const QList<AiViaConfig>& vias) {
    QMap<QString, QSet<int>> channels;
    for (const AiViaConfig& via : vias)
        if (!via.channels.isEmpty()) channels.insert(via.id, QSet<int>(via.channels.begin(), via.channels.end()));
    return channels;
}

}  // namespace

bool sameDeclaredChannels(const QList<AiViaConfig>& a, const QList<AiViaConfig>& b) {
    return declaredChannels(a) == declaredChannels(b);
}

QStringList viasWithoutChannels(const QList<AiViaConfig>& vias) {
    QStringList ids;
    for (const AiViaConfig& via : vias)
        if (via.channels.isEmpty()) ids << via.id;
    return ids;
}

}  // namespace quorvalen

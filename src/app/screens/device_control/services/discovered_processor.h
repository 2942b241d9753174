#pragma once

#include <QList>
#include <QString>

namespace quorvalen {

class ProcessorProfile;

// One processor found by a search. `profile` is null when only the advertised service marked it.
struct DiscoveredProcessor {
    QString remoteId;
    QString name;
    int rssi = 0;
    const ProcessorProfile* profile = nullptr;
};

// Processors with a profile first, then by signal strength, strongest first.
void sortFoundProcessors(QList<DiscoveredProcessor>& processors);

}  // namespace quorvalen

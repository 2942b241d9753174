#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace quorvalen {

// What a band write changed besides its own band.
struct InputEqualizerFinding {
    struct Change {
        int after;
        int before;
    };
    QString command;
    int band = 0;
    std::map<int, Change> changes;
    std::optional<bool> givenBack;
    QStringList changedOutside;

    // "sent … for band …; changed: band 5 0 -> 30; given back: true", for the log.
    QString toString() const;
};

}  // namespace quorvalen

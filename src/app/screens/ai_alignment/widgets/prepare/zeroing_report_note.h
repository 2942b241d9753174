#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

namespace quorvalen {

// What a zeroing that did not complete left open.
struct ZeroingReport {
    std::optional<QString> error;
    std::vector<int> outOfRangeChannels;  // declared channels the model does not have, from 0
    int zeroableChannels = 0;
    int unconfirmedChannels = 0;
    friend bool operator==(const ZeroingReport&, const ZeroingReport&) = default;
};

// The warnings of a zeroing report, one chip each: the error, the unconfirmed channels and the
// channels the processor does not have.
class ZeroingReportNote : public QWidget {
    Q_OBJECT
public:
    explicit ZeroingReportNote(const ZeroingReport& report, QWidget* parent = nullptr);
};

}  // namespace quorvalen

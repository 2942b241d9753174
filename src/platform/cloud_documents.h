#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <utility>
#include <variant>

namespace quorvalen::platform {

// A point in time as the document database keeps it (apart from a text).
struct CloudTimestamp {
    qint64 seconds = 0;
    int nanoseconds = 0;
};

// A list or a map, kept as its text form.
struct CloudComposite {
    QString text;
};

// A field value with its type: none, bool, integer, double, text, timestamp, date-time, list or map.
using CloudValue =
    std::variant<std::monostate, bool, qint64, double, QString, CloudTimestamp, QDateTime, CloudComposite>;

struct CloudDocument {
    QString id;
    QHash<QString, CloudValue> fields;
};

// Documents of one collection whose fields equal the given values, at most limit of them.
struct CloudQuery {
    QString collection;
    QList<std::pair<QString, CloudValue>> equals;
    int limit = 0;
};

// The cloud document database. A failed query throws.
class CloudDocuments {
public:
    virtual ~CloudDocuments() = default;
    virtual QCoro::Task<QList<CloudDocument>> query(CloudQuery query) = 0;
};

}  // namespace quorvalen::platform

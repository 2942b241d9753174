#pragma once

#include <QString>
#include <QStringList>

namespace quorvalen {

// A block reply "[header][v0!v1!…]": the header and the trimmed values.
struct BlockResponse {
    QString header;
    QStringList values;
};

}  // namespace quorvalen

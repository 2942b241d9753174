#pragma once

#include <QCoro/QCoroTask>
#include <QRect>
#include <QString>

namespace quorvalen::platform {

struct ShareFileRequest {
    QString path;
    QString mimeType;  // "application/json"
    QRect anchor;      // the control that asked, in screen coordinates; where a popover points
};

enum class ShareOutcome { shared, dismissed, failed };

struct ShareResult {
    ShareOutcome outcome = ShareOutcome::dismissed;
    QString error;  // when failed
};

// The platform's way of handing a file to the user's other places and programs.
class Share {
public:
    virtual ~Share() = default;
    // Completes when the share is done or dismissed.
    virtual QCoro::Task<ShareResult> shareFile(ShareFileRequest request) = 0;
};

}  // namespace quorvalen::platform

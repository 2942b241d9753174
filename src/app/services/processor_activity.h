#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace quorvalen {

// The way out a raiser offers while its processor write runs.
struct ProcessorActivityWayOut {
    QString label;
    std::function<void()> onTake;
    std::optional<QString> takenNote;
};

using ProcessorActivityWayOutPtr = std::shared_ptr<const ProcessorActivityWayOut>;

// The process-wide signal that the processor is being written: a message while a write runs, an
// optional way out and a counter of explanation requests. Raisers assign message and way out;
// listeners connect to the change signals, which fire synchronously and only on a change (a way
// out changes when another record is set).
class ProcessorActivity : public QObject {
    Q_OBJECT
public:
    static ProcessorActivity& instance();

    const std::optional<QString>& message() const { return message_; }
    void setMessage(std::optional<QString> message);

    const ProcessorActivityWayOutPtr& wayOut() const { return wayOut_; }
    void setWayOut(ProcessorActivityWayOutPtr wayOut);

    int explanations() const { return explanations_; }
    // Asks the layer to explain why leaving waits; returns the previous count.
    int explain();

signals:
    void messageChanged();
    void wayOutChanged();
    void explanationsChanged();

private:
    ProcessorActivity() = default;
    std::optional<QString> message_;
    ProcessorActivityWayOutPtr wayOut_;
    int explanations_ = 0;
};

}  // namespace quorvalen

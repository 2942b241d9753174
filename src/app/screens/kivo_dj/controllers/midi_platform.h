#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "platform/midi_devices.h"

namespace quorvalen {

// Why MIDI cannot be used.
enum class MidiUnavailable { noImplementation };

// The MIDI operations the input service needs. Listens give the function that stops listening.
class MidiPlatform {
public:
    virtual ~MidiPlatform() = default;

    virtual QCoro::Task<std::optional<MidiUnavailable>> unavailableReason() = 0;
    virtual QCoro::Task<QList<platform::MidiDevice>> devices() = 0;
    virtual std::function<void()> listenSetupChanges(std::function<void()> listener) = 0;
    virtual std::function<void()> listenPackets(std::function<void(const platform::MidiPacket&)> listener) = 0;
    virtual QCoro::Task<void> connect(platform::MidiDevice device) = 0;
    virtual void disconnect(const platform::MidiDevice& device) = 0;

    // True for the errors that mean the platform has no MIDI implementation.
    static bool isNoImplementation(const std::exception_ptr& error);
};

// Over the MIDI devices plug-in of the registry; without one, MIDI has no implementation.
class PackageMidiPlatform final : public MidiPlatform {
public:
    explicit PackageMidiPlatform(std::shared_ptr<platform::MidiDevices> devices) : devices_(std::move(devices)) {}

    QCoro::Task<std::optional<MidiUnavailable>> unavailableReason() override;
    QCoro::Task<QList<platform::MidiDevice>> devices() override;
    std::function<void()> listenSetupChanges(std::function<void()> listener) override;
    std::function<void()> listenPackets(std::function<void(const platform::MidiPacket&)> listener) override;
    QCoro::Task<void> connect(platform::MidiDevice device) override;
    void disconnect(const platform::MidiDevice& device) override;

private:
    platform::MidiDevices& plugin() const;

    std::shared_ptr<platform::MidiDevices> devices_;
};

}  // namespace quorvalen

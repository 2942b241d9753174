#pragma once

#include <QString>
#include <exception>

#include "screens/device_control/services/processor_link_error.h"

namespace quorvalen::testing {

// The message of a link error (without its class prefix), or the text of any other failure.
inline QString errorText(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const ProcessorLinkError& linkError) {
        return linkError.message();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    }
    return {};
}

}  // namespace quorvalen::testing

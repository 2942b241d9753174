/*
 * Gives the log text of a stored exception and tells whether it is a ProcessorLinkError, in both
 * cases by rethrowing it and catching by type.
 */
#pragma once

#include <QString>
#include <exception>

#include "screens/device_control/services/processor_link_error.h"

namespace quorvalen {

// The printed text of a failure, for diagnostic log lines.
inline QString failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        // Decoded as UTF-8, so accented letters in messages survive.
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return QStringLiteral("unknown failure");
}

inline bool isLinkError(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ProcessorLinkError&) {
        return true;
    } catch (...) {
    }
    return false;
}

}  // namespace quorvalen

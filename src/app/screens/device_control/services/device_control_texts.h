#pragma once

#include <QString>
#include <exception>

#include "screens/device_control/services/processor_link_error.h"

namespace quorvalen {

// The user texts of the processor connection and controller, in the active application language
// (Portuguese, Spanish, otherwise English), looked up without a screen.
namespace device_control_texts {

QString searchFailure(ProcessorLinkErrorKind kind);
QString modelNotControllable();
QString connectFailed();
QString processorDropped();
// The user text for any failure of a read or a connect.
QString human(const std::exception& failure);
QString human(std::exception_ptr failure);
// The label of a block read command ("E;" is "Gain"); any other command is its own label.
QString blockLabel(const QString& command);
QString blockCorrupted(const QString& command);

}  // namespace device_control_texts
}  // namespace quorvalen

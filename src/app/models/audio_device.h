#pragma once

#include <QString>

namespace quorvalen {

// One audio endpoint as the device catalogue lists it.
struct AudioDevice {
    QString id;
    QString name;
    bool isInput = false;
    bool isDefault = false;

    AudioDevice copyWith(bool newIsDefault) const { return {id, name, isInput, newIsDefault}; }
    QString toString() const;
    friend bool operator==(const AudioDevice&, const AudioDevice&) = default;
};

}  // namespace quorvalen

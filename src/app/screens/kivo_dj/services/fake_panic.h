#pragma once

namespace quorvalen {

// Counts the panic taps it received.
class FakePanic {
public:
    // The count before this tap.
    int tap() { return taps++; }
    int taps = 0;
};

}  // namespace quorvalen

#pragma once

namespace quorvalen {

// The argument checks every engine makes before it acts. They throw KivoArgumentError.

// A finite number from minimum to 1.
void checkEnginePosition(double value, double minimum, const char* name);
// Not a number is refused ("position"); anything else is clamped to 0..1.
double clampedEnginePosition(double position);
// A finite scratch rate ("rate").
void checkScratchRate(double rate);

}  // namespace quorvalen

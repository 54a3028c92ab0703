#pragma once

// The six style names, index = style. One table serves the parameter's choices,
// the selector, the display title and the automatic setting's summary, so it
// lives here in plain C++: the processor and the analyses both include it
// without the analyses depending on the processor.

namespace dovrane
{
inline constexpr int nombreStyles = 6;

inline constexpr const char* nomsStyles[nombreStyles] = { "Warm", "Tube", "Tape", "Crunch", "Fuzz", "Bit" };
} // namespace dovrane

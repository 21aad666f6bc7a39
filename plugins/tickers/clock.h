// The plug-in's clock: the performance counter, read only through kernel32's imports.
#pragma once
#include "time_line.h"

namespace Tickers {

// Started when the library loads, so no reading ever divides by a frequency of 0, and
// started again when the host hands over at program start.
extern TimeBase timeBase;
void StartClock();

} // namespace Tickers

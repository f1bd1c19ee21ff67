// Console output of the run. A console line that cannot be written ends the
// run like any other failing output, at the location of the line.
#pragma once

#include <string_view>

#include "report/stop.h"

// Writes text without a line end.
Stop ConsoleText(std::string_view text, Location where);
// Writes text and CR LF.
Stop ConsoleLine(std::string_view text, Location where);

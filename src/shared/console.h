// Console output of the run. A console line that cannot be written ends the
// run like any other failing output.
#pragma once

#include <cstdint>
#include <string_view>

// Writes text without a line end; location names the caller for the
// runtime error report.
void ConsoleText(std::string_view text, uint32_t location);
// Writes text and CR LF.
void ConsoleLine(std::string_view text, uint32_t location);

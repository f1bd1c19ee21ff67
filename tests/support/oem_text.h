// Texts of the OEM code page and the system's UTF-16, both ways, as VASK's
// Windows host turns them: how the Windows tests name files as VASK reads
// their names. WidePathOf also takes "/" as "\\", as VASK does.
#pragma once

#include <string>
#include <string_view>

std::wstring WideOf(std::string_view oem);
std::wstring WidePathOf(std::string_view path);
std::string OemOf(std::wstring_view wide);

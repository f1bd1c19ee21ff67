// What the files of the DOS layer share among themselves; not for callers.
#pragma once

#include <string_view>

#include "platform/files.h"
#include "platform/host.h"

// The calls the DOS layer makes: the native host in the shipped program; in
// the test build, a wrapper around it that can make chosen calls fail.
const HostCalls& Host();

// The byte at the read position of a binary file, or -1 at its end;
// nothing is consumed.
DosError PeekFileByte(DosFile& file, int& byte);

// ASCII upper case, as DOS compares names.
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

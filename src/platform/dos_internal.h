// What the files of the DOS layer share among themselves; not for callers.
#pragma once

#include <string_view>

#include "platform/files.h"
#include "platform/host.h"

// The calls the DOS layer makes: the native host in the shipped program; in
// the test build, a wrapper around it that can make chosen calls fail.
const HostCalls& Host();

// Learns the drive table from the host, once (platform/drives.cpp). The
// host maps every DOS path through the table, so that every call handing
// it one comes after this.
void LearnDrives();
// What a DOS path meets before the host is handed it: the drive table
// learnt, and the path no longer than limit (CheckPathLength's refusal
// otherwise).
DosError AdmitPath(std::string_view path, std::size_t limit);

// The byte at the read position of a binary file, or -1 at its end;
// nothing is consumed.
DosError PeekFileByte(DosFile& file, int& byte);

// ASCII upper case, as DOS compares names.
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

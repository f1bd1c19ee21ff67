// A fuzz input as an open DOS file: the bytes in an anonymous memory file,
// read through the same file layer as a file on disk.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/files.h"

inline DosFile MemoryFile(const uint8_t* data, std::size_t size) {
  DosFile file;
  file.Handle = memfd_create("vask-fuzz", MFD_CLOEXEC);
  if (file.Handle >= 0 && size > 0 && write(file.Handle, data, size) != static_cast<ssize_t>(size)) __builtin_trap();
  return file;
}

inline void CloseMemoryFile(DosFile& file) { close(file.Handle); }

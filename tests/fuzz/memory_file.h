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
  int descriptor = memfd_create("vask-fuzz", MFD_CLOEXEC);
  if (descriptor >= 0 && size > 0 && write(descriptor, data, size) != static_cast<ssize_t>(size)) __builtin_trap();
  // The POSIX host's handle is the descriptor.
  file.Host.Value = descriptor;
  return file;
}

inline void CloseMemoryFile(DosFile& file) { close(static_cast<int>(file.Host.Value)); }

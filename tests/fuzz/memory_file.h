// A fuzz input as an open DOS file: the bytes in an anonymous memory file,
// opened by its /proc path through the same file layer as a file on disk.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"

inline DosFile MemoryFile(const uint8_t* data, std::size_t size) {
  DosFile file;
  int descriptor = memfd_create("vask-fuzz", MFD_CLOEXEC);
  if (descriptor < 0 || (size > 0 && write(descriptor, data, size) != static_cast<ssize_t>(size))) __builtin_trap();
  if (OpenReadOnlyFile("/proc/self/fd/" + std::to_string(descriptor), file)) __builtin_trap();
  close(descriptor);
  return file;
}

inline void CloseMemoryFile(DosFile& file) { CloseFile(file); }

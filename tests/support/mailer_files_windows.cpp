// The tests' files on Windows: paths are texts of the OEM code page, as
// VASK reads them; DOS attributes are the file's own bits.
#include <windows.h>

#include <cstdio>

#include "support/mailer_files.h"
#include "support/oem_text.h"

namespace {

bool Complain(const char* what, const std::string& path) {
  std::fprintf(stderr, "tests: cannot %s %s: error %lu\n", what, path.c_str(), GetLastError());
  return false;
}

bool WriteOut(const std::string& path, const void* data, std::size_t size, bool append) {
  HANDLE file = CreateFileW(WidePathOf(path).c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Complain("write", path);
  const char* at = static_cast<const char*>(data);
  std::size_t left = size;
  while (left > 0) {
    DWORD written = 0;
    DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    if (!WriteFile(file, at, chunk, &written, nullptr) || written == 0) {
      Complain("write", path);
      CloseHandle(file);
      return false;
    }
    at += written;
    left -= written;
  }
  if (!CloseHandle(file)) return Complain("close", path);
  return true;
}

constexpr DWORD DosBits =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

}  // namespace

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  return WriteOut(path, bytes.data(), bytes.size(), false);
}

bool WriteWholeFile(const std::string& path, const Bytes& bytes) {
  return WriteOut(path, bytes.data(), bytes.size(), false);
}

bool AppendToFile(const std::string& path, const Bytes& bytes) {
  return WriteOut(path, bytes.data(), bytes.size(), true);
}

bool StoreAttributes(const std::string& path, uint8_t attr) {
  DWORD attributes = attr & DosBits;
  if (!SetFileAttributesW(WidePathOf(path).c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL))
    return Complain("store attributes on", path);
  return true;
}

// A file that holds the archive bit alone holds what every new file has:
// nothing was stored on it.
std::optional<std::string> StoredAttributes(const std::string& path) {
  DWORD attributes = GetFileAttributesW(WidePathOf(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  unsigned attr = attributes & (DosBits | FILE_ATTRIBUTE_DIRECTORY);
  if (attr == FILE_ATTRIBUTE_ARCHIVE || (attr & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
  char text[8];
  std::snprintf(text, sizeof text, "0x%x", attr);
  return text;
}

// No stamp is kept on Windows: the system sets the archive bit whenever
// the file is written.
bool StoreClearedAttributes(const std::string& path) { return StoreAttributes(path, 0); }

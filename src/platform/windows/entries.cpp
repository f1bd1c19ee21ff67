// Directory entries on Windows: one reading of a directory with
// FindFirstFileExW, the attribute byte of an entry (the file's own bits:
// the system sets the archive bit whenever a file is written), and
// storing it, read back: a bit the file system did not keep was not
// stored. Entries are reached by the "\\?\" paths of their directory and
// the names as the reading gave them.
#include "platform/windows/windows_host.h"

#include <windows.h>

#include "platform/dos.h"

// The host's reading of one directory: the full path it was read under
// and each name as the system gives it, with its facts at that moment.
struct HostListing {
  std::wstring Directory;
  // The DOS text the search named the directory by.
  std::string SearchedAs;
  std::vector<std::wstring> Names;
  // Each entry's facts: as the directory reading gave them, then as
  // ReadEntry read them, which storing its attributes relies on.
  std::vector<EntryReading> Readings;
  // The system time just before the directory was read.
  uint64_t ReadSince = 0;
};

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The bits DOS knows; FILE_ATTRIBUTE_NORMAL and the rest are not DOS's.
constexpr DWORD DosBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;

uint64_t FileTimeValue(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

uint64_t SystemTimeNow() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return FileTimeValue(now);
}

constexpr uint64_t PerSecond = 10000000;

// The rules of platform/host_rules.h for file times (100 ns since 1601).
bool IsSettledAt(uint64_t changed, uint64_t moment) {
  return ::IsSettledAt(static_cast<int64_t>(changed / PerSecond), static_cast<uint32_t>(changed % PerSecond * 100),
                       static_cast<int64_t>(moment / PerSecond), static_cast<uint32_t>(moment % PerSecond * 100));
}

int64_t MillisecondsUntilSettled(uint64_t changed, uint64_t moment) {
  return ::MillisecondsUntilSettled(
      static_cast<int64_t>(changed / PerSecond), static_cast<uint32_t>(changed % PerSecond * 100),
      static_cast<int64_t>(moment / PerSecond), static_cast<uint32_t>(moment % PerSecond * 100));
}

EntryReading ReadingOf(DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& created,
                       const FILETIME& written) {
  return EntryReading{attributes, (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow, FileTimeValue(created),
                      FileTimeValue(written)};
}

// The local time of a file time, with the zone's rule of that date.
DateTimeRec LocalDateTime(uint64_t ticks) {
  FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME universal{}, local{};
  if (!FileTimeToSystemTime(&time, &universal) || !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local))
    return DateTimeRec{};
  return DateTimeRec{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// A link counts as what it points to: the facts are the target's, read
// through a handle; a link that leads nowhere is no entry.
bool ReadThroughLink(const std::wstring& path, EntryReading& reading) {
  HANDLE entry = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION facts{};
  bool read = GetFileInformationByHandle(entry, &facts) != 0;
  CloseHandle(entry);
  if (!read) return false;
  reading = ReadingOf(facts.dwFileAttributes | FILE_ATTRIBUTE_REPARSE_POINT, facts.nFileSizeHigh, facts.nFileSizeLow,
                      facts.ftCreationTime, facts.ftLastWriteTime);
  return true;
}

// The entry as it is now; false when it has gone.
bool ReadEntryNow(const std::wstring& path, EntryReading& reading) {
  WIN32_FILE_ATTRIBUTE_DATA facts{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &facts)) return false;
  if (IsLink(facts.dwFileAttributes)) return ReadThroughLink(path, reading);
  reading = ReadingOf(facts.dwFileAttributes, facts.nFileSizeHigh, facts.nFileSizeLow, facts.ftCreationTime,
                      facts.ftLastWriteTime);
  return true;
}

std::wstring ListingDirectory(std::string_view directory) {
  std::wstring full = SystemDirectoryPath(directory);
  if (!full.empty() && full.back() != L'\\') full += L'\\';
  return full;
}

}  // namespace

DosError WindowsListDirectory(std::string_view directory, std::shared_ptr<HostListing>& listing,
                              std::vector<ListedName>& names) {
  auto reading = std::make_shared<HostListing>();
  reading->Directory = ListingDirectory(directory);
  reading->SearchedAs = directory;
  if (reading->Directory.empty()) return DosFailure(DosPathNotFound);
  names.clear();
  reading->ReadSince = SystemTimeNow();
  WIN32_FIND_DATAW found{};
  std::wstring pattern = reading->Directory + L"*";
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    // An empty root has no entry at all, not even . and ..
    if (GetLastError() == ERROR_FILE_NOT_FOUND && IsDirectory(reading->Directory)) {
      listing = std::move(reading);
      return {};
    }
    return DosFailure(DosPathNotFound);
  }
  do {
    std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    ListedName listed;
    listed.Representable = OemFromWide(name, listed.Name);
    names.push_back(std::move(listed));
    reading->Names.emplace_back(name);
    reading->Readings.push_back(ReadingOf(found.dwFileAttributes, found.nFileSizeHigh, found.nFileSizeLow,
                                          found.ftCreationTime, found.ftLastWriteTime));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  listing = std::move(reading);
  return {};
}

std::string WindowsListedPath(const HostListing& listing, std::size_t index) {
  if (index >= listing.Names.size()) return listing.SearchedAs;
  return listing.SearchedAs + OemText(listing.Names[index]);
}

// A pass that looks at names alone takes what the directory reading gave;
// any other reads the entry again, so that an entry that has gone since is
// passed over and one written since is seen as it is now.
bool WindowsReadEntry(HostListing& listing, std::size_t index, SearchDetail detail, EntryFacts& facts) {
  std::wstring path = listing.Directory + listing.Names[index];
  EntryReading reading = listing.Readings[index];
  if (detail == SearchDetail::Full && !ReadEntryNow(path, reading)) return false;
  if (detail == SearchDetail::Names && IsLink(reading.Attributes) && !ReadThroughLink(path, reading)) return false;
  if (reading.Attributes & FILE_ATTRIBUTE_DEVICE) return false;
  listing.Readings[index] = reading;
  facts.IsLink = IsLink(reading.Attributes);
  facts.Attr = static_cast<uint8_t>(reading.Attributes & DosBits);
  facts.Size = static_cast<int64_t>(reading.Size);
  facts.Modified = LocalDateTime(reading.Written);
  facts.Version = EntryVersion{{reading.Size, reading.Created, reading.Written, reading.Attributes & DosBits, 0}};
  facts.Settled = IsSettledAt(reading.Written, listing.ReadSince);
  facts.SettlesIn = MillisecondsUntilSettled(reading.Written, listing.ReadSince);
  facts.DatedAhead = facts.SettlesIn == 0 && reading.Written > listing.ReadSince;
  return true;
}

namespace {

// The attribute word for a DOS attribute byte: none is FILE_ATTRIBUTE_NORMAL.
DWORD SystemAttributes(uint8_t attr) {
  DWORD attributes = attr & AttrSettable;
  return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Sets the attributes through a handle to the entry itself, never to what
// a link points to, so that what is checked is what is changed. With the
// search's reading, a file written since that reading keeps its archive
// bit: it counts as new in the next run. With an identity expected, only
// that very file, while no other name leads to it.
DosError StoreThrough(HANDLE entry, const EntryReading* searched, const FileId* expected, uint8_t attr) {
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic)) return ErrorOfLastError();
  if (basic.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
    return DosFailure(DosAccessDenied);
  if (expected) {
    BY_HANDLE_FILE_INFORMATION facts{};
    if (!GetFileInformationByHandle(entry, &facts)) return ErrorOfLastError();
    uint64_t index = (static_cast<uint64_t>(facts.nFileIndexHigh) << 32) | facts.nFileIndexLow;
    if (facts.dwVolumeSerialNumber != expected->Volume || index != expected->Object)
      return Refuse(DosAccessDenied, "it is no longer the file that was checked");
    if (facts.nNumberOfLinks != 1) return Refuse(DosAccessDenied, "another name leads to it (a hard link)");
  }
  if (searched) {
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(entry, FileStandardInfo, &standard, sizeof standard)) return ErrorOfLastError();
    bool unchanged = static_cast<uint64_t>(basic.LastWriteTime.QuadPart) == searched->Written &&
                     static_cast<uint64_t>(standard.EndOfFile.QuadPart) == searched->Size;
    if (!unchanged) attr |= AttrArchive;
  } else if (!IsSettledAt(static_cast<uint64_t>(basic.LastWriteTime.QuadPart), SystemTimeNow())) {
    return DosFailure(DosFileInUse);
  }
  FILE_BASIC_INFO wanted{};
  wanted.FileAttributes = SystemAttributes(attr);
  if (!SetFileInformationByHandle(entry, FileBasicInfo, &wanted, sizeof wanted)) return ErrorOfLastError();
  // What counts is what the file system kept: wine, for one, takes a
  // cleared archive bit and still reports it set, and a file whose bit
  // did not stay cleared counts as new in the next run.
  FILE_BASIC_INFO kept{};
  if (!GetFileInformationByHandleEx(entry, FileBasicInfo, &kept, sizeof kept)) return ErrorOfLastError();
  if ((kept.FileAttributes & AttrSettable) != (attr & AttrSettable)) return DosFailure(DosNotSupported);
  return {};
}

DosError StoreAttributes(const std::wstring& full, const EntryReading* searched, const FileId* expected, uint8_t attr) {
  if (searched) {
    // A clearing pass over files that are clear already writes nothing,
    // a link's among them: what it leads to holds the value.
    if ((searched->Attributes & DosBits) == (attr & AttrSettable)) return {};
    // The directory reading told which entries are links.
    if (IsLink(searched->Attributes)) return Refuse(DosAccessDenied, "it is a link");
    // A file whose time lies within a step of the clock could be written
    // again without its time changing.
    if (!IsSettledAt(searched->Written, SystemTimeNow())) return DosFailure(DosFileInUse);
  }
  HANDLE entry = CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, ShareAll, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry == INVALID_HANDLE_VALUE) {
    DosError error = ErrorOfLastError();
    if (error.Code == DosFileNotFound) error.Code = NotFoundCode(full);
    return error;
  }
  DosError error = StoreThrough(entry, searched, expected, attr);
  CloseHandle(entry);
  return error;
}

}  // namespace

DosError WindowsSetEntryAttributes(HostListing& listing, std::size_t index, uint8_t attr) {
  if (index >= listing.Names.size()) return DosFailure(DosAccessDenied);
  return StoreAttributes(listing.Directory + listing.Names[index], &listing.Readings[index], nullptr, attr);
}

DosError WindowsSetAttributes(std::string_view path, uint8_t attr, const FileId* expected) {
  std::wstring full = SystemEntryPath(path);
  if (full.empty()) return DosFailure(DosPathNotFound);
  return StoreAttributes(full, nullptr, expected, attr);
}

DosError WindowsIdentifyFile(std::string_view path, FileId& id) {
  std::wstring full = SystemEntryPath(path);
  if (full.empty()) return DosFailure(DosPathNotFound);
  HANDLE entry = CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry == INVALID_HANDLE_VALUE) {
    DosError error = ErrorOfLastError();
    if (error.Code == DosFileNotFound) error.Code = NotFoundCode(full);
    return error;
  }
  BY_HANDLE_FILE_INFORMATION facts{};
  bool read = GetFileInformationByHandle(entry, &facts) != 0;
  CloseHandle(entry);
  if (!read) return ErrorOfLastError();
  if (facts.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
    return Refuse(DosAccessDenied, "it is no plain file");
  id = FileId{facts.dwVolumeSerialNumber, (static_cast<uint64_t>(facts.nFileIndexHigh) << 32) | facts.nFileIndexLow,
              facts.nNumberOfLinks};
  return {};
}

bool WindowsEntryExists(std::string_view path) { return Exists(SystemEntryPath(path)); }

DosError WindowsIdentifyDirectory(std::string_view path, DirectoryId& id) {
  std::wstring wide = SystemDirectoryPath(path);
  if (wide.empty()) return DosFailure(DosPathNotFound);
  HANDLE directory = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory == INVALID_HANDLE_VALUE) {
    DosError error = ErrorOfLastError();
    // A directory that is not there is a path not found, in the words a
    // rename into it meets too.
    if (error.Code == DosFileNotFound) error = ErrorOf(ERROR_PATH_NOT_FOUND);
    return error;
  }
  BY_HANDLE_FILE_INFORMATION facts{};
  bool read = GetFileInformationByHandle(directory, &facts) != 0;
  CloseHandle(directory);
  if (!read) return ErrorOfLastError();
  if ((facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return DosFailure(DosPathNotFound);
  id = DirectoryId{facts.dwVolumeSerialNumber,
                   (static_cast<uint64_t>(facts.nFileIndexHigh) << 32) | facts.nFileIndexLow};
  return {};
}

// Every Windows file system keeps the attribute bits of its files; wine
// keeps hidden and system, but never a cleared archive bit.
DosError WindowsKeepsAttributes(std::string_view directory, bool& keeps) {
  if (!IsDirectory(SystemDirectoryPath(directory))) return DosFailure(DosPathNotFound);
  keeps = !RunsUnderWine();
  return {};
}

DosError WindowsFindWriteHindrance(std::string_view path, WriteHindrance& hindrance) {
  hindrance = WriteHindrance::None;
  std::wstring full = SystemEntryPath(path);
  DWORD attributes = full.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DosError error = ErrorOfLastError();
    if (error.Code == DosFileNotFound) error.Code = NotFoundCode(full);
    return error;
  }
  wchar_t volume[MAX_PATH];
  DWORD flags = 0;
  if (GetVolumePathNameW(full.c_str(), volume, MAX_PATH) &&
      GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
      (flags & FILE_READ_ONLY_VOLUME))
    hindrance = WriteHindrance::ReadOnlyFileSystem;
  else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_READONLY))
    hindrance = WriteHindrance::ReadOnlyFile;
  return {};
}

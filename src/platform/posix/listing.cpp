// A search's pass over a directory on a POSIX host: one reading of the
// directory's names and kinds, and the facts of each entry as the search
// comes to it, from what an earlier pass kept where that still holds. The
// pass works in the directory, and is over when its listing is let go.
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <string>

#include "platform/dos.h"
#include "platform/posix/posix_host.h"

DosError PosixListDirectory(std::string_view directory, std::shared_ptr<HostListing>& listing,
                            std::vector<ListedName>& names) {
  HostPath resolved;
  if (DosError error = ResolveDirectory(directory, resolved)) return error;
  auto pass = std::make_shared<HostListing>();
  pass->Directory = resolved.Path;
  pass->SearchedAs = directory;
  // The pass names its entries relative to the directory, and goes back
  // when it is over.
  EnterForPass(*pass);
  ReadRealTimeClock(pass->ReadSince);
  if (!ReadDirectoryForPass(pass->Directory, pass->Record, pass->Names)) return DosFailure(DosPathNotFound);
  pass->Count = pass->Names->Count();
  names.clear();
  names.reserve(pass->Count);
  for (std::size_t i = 0; i < pass->Count; ++i) names.push_back(ListedName{std::string(pass->Names->Name(i)), true});
  listing = std::move(pass);
  return {};
}

HostListing::~HostListing() { LeaveAfterPass(*this); }

std::string PosixListedPath(const HostListing& listing, std::size_t index) {
  if (index >= listing.Count) return listing.SearchedAs;
  return listing.SearchedAs + std::string(listing.Names->Name(index));
}

namespace {

// What a pass over names needs of an entry the directory reading says is a
// regular file or a directory: whether it is hidden, system or a
// directory. Only the stored byte tells the first two.
bool ReadMarks(const std::string& hostPath, std::string_view name, EntryKind kind, EntryFacts& facts) {
  EntryReading reading;
  reading.IsDirectory = kind == EntryKind::Directory;
  reading.OwnerWritable = true;
  if (!ReadStoredByte(hostPath, reading) && (errno == ENOENT || errno == ENOTDIR)) return false;
  facts = EntryFacts{};
  facts.Attr = FormAttributes(reading, name);
  return true;
}

// A time as one part of an entry's version: compared for equality alone,
// so a time past what 64 bits of nanoseconds hold only wraps.
uint64_t VersionPart(const struct timespec& time) {
  return static_cast<uint64_t>(time.tv_sec) * 1000000000u + static_cast<uint64_t>(time.tv_nsec);
}

bool IsLater(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

}  // namespace

bool PosixReadEntry(HostListing& listing, std::size_t index, SearchDetail detail, EntryFacts& facts) {
  listing.Last.Valid = false;
  if (index >= listing.Count) return false;
  const DirectoryNames& names = *listing.Names;
  std::string_view name = names.Name(index);
  std::string path = EntryPath(listing.Directory, name);
  EntryKind kind = names.Kinds[index];
  if (detail == SearchDetail::Names && (kind == EntryKind::Regular || kind == EntryKind::Directory))
    return ReadMarks(path, name, kind, facts);
  EntryReading earlier, reading;
  bool kept = FindKeptReading(*listing.Record, names, index, earlier);
  PassOfSearch pass{kept ? &earlier : nullptr, listing.ReadSince};
  if (!ReadEntryReading(path, name, reading, &pass)) {
    KeepReading(*listing.Record, names, index, nullptr);
    return false;
  }
  reading.Kind = kind;
  facts.IsLink = kind == EntryKind::Link;
  reading.Valid = true;
  facts.Attr = reading.Attr;
  facts.Size = reading.Size;
  facts.Modified = LocalDateTime(reading.Modified.tv_sec);
  facts.Version =
      EntryVersion{{static_cast<uint64_t>(reading.Device), static_cast<uint64_t>(reading.Inode),
                    static_cast<uint64_t>(reading.Size), VersionPart(reading.Modified), VersionPart(reading.Changed)}};
  facts.Settled = IsSettledAt(reading.Changed, listing.ReadSince);
  facts.SettlesIn = MillisecondsUntilSettled(reading.Modified, listing.ReadSince);
  facts.DatedAhead = facts.SettlesIn == 0 && IsLater(reading.Modified, listing.ReadSince);
  KeepReading(*listing.Record, names, index, &reading);
  // Kept with the pass, for storing the entry's attributes from it.
  listing.Last = reading;
  listing.LastIndex = index;
  return true;
}

// Directory listings on a POSIX host: one reading of a directory's names
// and kinds, and the facts of each entry as a search comes to it.
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <string>

#include "platform/dos.h"
#include "platform/posix/posix_host.h"

DosError PosixListDirectory(std::string_view directory, std::shared_ptr<HostListing>& listing,
                       std::vector<ListedName>& names) {
  HostPath resolved;
  if (DosError error = ResolveDosDirectory(directory, resolved)) return error;
  auto reading = std::make_shared<HostListing>();
  reading->DosDirectory = directory;
  reading->Directory = resolved.Path;
  // The pass names its entries relative to the directory.
  WorkIn(reading->Directory);
  ReadFileSystemClock(reading->ReadSince);
  if (!ReadDirectoryNames(reading->Directory, reading->Names, &reading->Kinds)) return DosFailure(DosPathNotFound);
  // The one reading of the directory serves the case-blind lookups of the
  // names the pass goes on to create or rename there.
  NoteDirectoryListed(reading->Directory, std::shared_ptr<const std::vector<std::string>>(reading, &reading->Names));
  names.clear();
  names.reserve(reading->Names.size());
  for (const std::string& name : reading->Names) names.push_back(ListedName{name, true});
  // The last reading of the directory hands its readings on to this one,
  // and no further.
  std::shared_ptr<HostListing>& last = HostState().LastListings[reading->Directory];
  if (last) last->Earlier.reset();
  reading->Earlier = std::move(last);
  last = reading;
  listing = std::move(reading);
  return {};
}

namespace {

// What the earlier reading of the directory kept of the entry at index.
const EntryReading* EarlierReading(HostListing& listing, std::size_t index) {
  const HostListing* earlier = listing.Earlier.get();
  if (!earlier) return nullptr;
  std::size_t at = FindNameInOrder(listing.EarlierOrder, earlier->Names, listing.Names[index]);
  if (at == NameNotFound || at >= earlier->Readings.size() || !earlier->Readings[at].Reusable) return nullptr;
  return &earlier->Readings[at];
}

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

}  // namespace

bool PosixReadEntry(HostListing& listing, std::size_t index, SearchDetail detail, EntryFacts& facts) {
  const std::string& name = listing.Names[index];
  std::string path = EntryPath(listing.Directory, name);
  EntryKind kind = listing.Kinds[index];
  if (detail == SearchDetail::Names && (kind == EntryKind::Regular || kind == EntryKind::Directory))
    return ReadMarks(path, name, kind, facts);
  EntryReading reading;
  PassOfSearch pass{EarlierReading(listing, index), listing.ReadSince};
  if (!ReadEntryReading(path, name, reading, &pass)) return false;
  reading.Kind = kind;
  facts.IsLink = kind == EntryKind::Link;
  facts.Attr = reading.Attr;
  facts.Size = reading.Size;
  facts.Modified = LocalDateTime(reading.Modified.tv_sec);
  facts.Version = EntryVersion{{static_cast<uint64_t>(reading.Device), static_cast<uint64_t>(reading.Inode),
                                static_cast<uint64_t>(reading.Size), static_cast<uint64_t>(Nanoseconds(reading.Modified)),
                                static_cast<uint64_t>(Nanoseconds(reading.Changed))}};
  facts.Settled = IsSettledAt(reading.Changed, listing.ReadSince);
  facts.SettlesIn = MillisecondsUntilSettled(reading.Modified, listing.ReadSince);
  facts.DatedAhead = facts.SettlesIn == 0 && Nanoseconds(reading.Modified) > Nanoseconds(listing.ReadSince);
  // Kept with the listing, for storing the entry's attributes later.
  if (listing.Readings.size() < listing.Names.size()) listing.Readings.resize(listing.Names.size());
  listing.Readings[index] = reading;
  listing.Readings[index].Valid = true;
  return true;
}


// The host's own part of an open file, as the file layer (platform/files.h)
// holds it: its native handle, whether it was opened to append, and the DOS
// path it was opened under. Each host defines it; above the hosts it is
// opaque, as HostListing is. Releasing one that is still open closes it
// without a word: a file that a failed step leaves open is never leaked.
#pragma once

#include <memory>

struct HostFile;
struct HostFileRelease {
  void operator()(HostFile* file) const;
};
using HostFilePtr = std::unique_ptr<HostFile, HostFileRelease>;

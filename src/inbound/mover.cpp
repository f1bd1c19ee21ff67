#include "inbound/mover.h"

#include "platform/dos.h"
#include "report/console.h"
#include "report/log.h"
#include "shared/number_text.h"

std::string NextCollisionName(std::string_view name) {
  std::string full(name);
  if (full.find('.') == std::string::npos) full += ".000";
  std::size_t dot = full.find('.');
  std::string base = full.substr(0, dot).substr(0, 8);
  std::string extension = full.substr(dot + 1).substr(0, 3);
  int32_t last = 0;
  if (!extension.empty() && extension.back() >= '0' && extension.back() <= '9')
    last = TextToNumber(extension.substr(extension.size() - 1)).Value;
  std::string number = std::to_string(last + 1);
  std::size_t keep = extension.size() > number.size() ? extension.size() - number.size() : 0;
  return base + "." + extension.substr(0, keep) + number;
}

void MoveNewFiles(const BoundedString& inboundDir, const BoundedString& targetDir) {
  if (inboundDir.Text.empty()) return;
  SearchRec search;
  for (SearchFirst(inboundDir.Text + "\\*.*", AttrArchive, search); search.SearchStatus == 0; SearchNext(search)) {
    if (search.Found.Attr != AttrArchive) continue;
    const std::string& name = search.Found.Name;
    ConsoleLine("Moving " + name, Location::MoverMoving);
    LogLine('!', "Moving " + name);
    // The source is always the file as found; only the target name changes.
    std::string source = inboundDir.Text + "\\" + name;
    int code = RenameFile(source, targetDir.Text + "\\" + name);
    if (code == 0) continue;
    std::string candidate = name;
    bool moved = false;
    // A file that has gone meanwhile (another run moved it) is not tried
    // under further names.
    for (int tries = 0; tries < MostCollisionCandidates && !moved && code != DosFileNotFound; ++tries) {
      candidate = NextCollisionName(candidate);
      code = RenameFile(source, targetDir.Text + "\\" + candidate);
      moved = code == 0;
    }
    if (moved) {
      LogLine('!', "Name problem: " + name + " changed to " + candidate);
    } else {
      // The file stays in the inbound directory, and nothing claims it moved.
      ConsoleLine("Could not move " + name, Location::MoverCouldNotMove);
      LogLine('!', "Could not move " + name);
    }
  }
}

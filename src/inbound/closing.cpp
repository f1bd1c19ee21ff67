#include "inbound/closing.h"

#include <algorithm>
#include <cstdio>

namespace {

void NoteStoreFailure(LeftNewFiles& left, const SearchEntry& entry, int code) {
  // A file that has gone meanwhile is left nowhere.
  if (code == DosFileNotFound || code == DosPathNotFound) return;
  if (code == DosFileInUse) {
    ++left.NotSettled;
    left.SettleWait = std::max(left.SettleWait, entry.SettlesIn);
    return;
  }
  ++left.NotStored;
  if (std::find(left.Codes.begin(), left.Codes.end(), code) == left.Codes.end()) left.Codes.push_back(code);
}

std::string StoreFailureReason(int code) {
  switch (code) {
    case DosNotSupported: return "this file system cannot store them; its files count as new in every run";
    case DosShortWrite: return "no space is left for them";
    case DosAccessDenied: return "access denied";
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "error %03d", code);
      return text;
    }
  }
}

std::string FilesText(int count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

// The count of the files left new, with the reasons; empty for none.
std::string LeftNewText(const LeftNewFiles& left) {
  int total = left.Changed + left.NotMoved + left.NotSettled + left.NotStored;
  if (total == 0) return "";
  std::vector<std::string> reasons;
  if (left.Changed > 0) reasons.push_back(std::to_string(left.Changed) + " arrived or changed while the run worked");
  if (left.NotMoved > 0) reasons.push_back(std::to_string(left.NotMoved) + " could not be moved");
  if (left.NotSettled > 0)
    reasons.push_back(std::to_string(left.NotSettled) + " written too recently to be stored as old");
  if (left.NotStored > 0) {
    std::string why;
    for (int code : left.Codes) why += (why.empty() ? "" : ", ") + StoreFailureReason(code);
    reasons.push_back("attributes not stored for " + std::to_string(left.NotStored) + " (" + why + ")");
  }
  std::string text = FilesText(total) + " left new for the next run: ";
  for (std::size_t i = 0; i < reasons.size(); ++i) text += (i ? ", " : "") + reasons[i];
  return text;
}

// A file system that keeps no attributes makes every file new in every
// run, whether or not this run leaves anything to clear: said once a run.
// Under a compatibility layer that keeps none (wine keeps no cleared
// archive bit) the cure is the host's own build of VASK.
ClosingNews AttributesNotKept() {
  std::string layer = CompatibilityLayer();
  if (layer.empty())
    return {"the inbound directory's file system cannot store attributes; every file there counts as new in every run",
            "The inbound directory's file system cannot store attributes; every file there counts as new in every run"};
  std::string text = "VASK runs under " + layer +
                     ", which keeps no cleared archive bit; every file in the inbound "
                     "directory counts as new in every run";
  return {text + ": run the Linux build of VASK on this station, which reads wine's own attributes", text};
}

// One pass over the inbound directory that clears what may be cleared.
LeftNewFiles ClearFoundAttributes(const std::string& inbound, MoverPass* moved, bool keeps, const ClosingWay& way) {
  LeftNewFiles left;
  if (moved) RestartNameOrder(moved->Order);
  SearchRec search;
  for (SearchFirst(JoinPath(inbound, "*.*"), MaskEveryFile, search); search.SearchStatus == 0; SearchNext(search)) {
    const SearchEntry& entry = search.Found;
    if (moved) {
      const SeenEntry* seen = FindSeenEntry(*moved, entry);
      if (!seen || !seen->Settled || seen->Version != entry.Version) {
        // What is clear already needs no clearing, and is left no newer.
        if (entry.Attr != 0) ++left.Changed;
        continue;
      }
      // The very file the mover moved away is met only by a pass that
      // moved nothing.
      if (seen->Gone) continue;
      if (seen->NotMoved) {
        ++left.NotMoved;
        continue;
      }
    }
    int code = way.Store(search, 0).Code;
    // Where none can be stored, that was said already.
    if (code != 0 && !(code == DosNotSupported && !keeps)) NoteStoreFailure(left, entry, code);
  }
  return left;
}

}  // namespace

Stop ClearInboundAttributes(const BoundedString& inboundDir, MoverPass* moved, const ClosingWay& way,
                            LeftNewFiles& left) {
  left = LeftNewFiles{};
  const std::string& inbound = inboundDir.Text;
  if (inbound.empty()) return {};
  bool keeps = true;
  if (!KeepsAttributes(inbound, keeps) && !keeps)
    if (Stop stop = way.Tell(AttributesNotKept())) return stop;
  left = ClearFoundAttributes(inbound, moved, keeps, way);
  if (left.NotSettled > 0) {
    int64_t wait = std::min<int64_t>(left.SettleWait, LongestSettleMilliseconds);
    way.Wait(static_cast<unsigned>(wait));
    left = ClearFoundAttributes(inbound, moved, keeps, way);
    // A moment goes unsaid; a longer wait shows in the log.
    if (wait >= 1000) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.1f", wait / 1000.0);
      if (Stop stop =
              way.Tell({"", std::string("Waited ") + seconds + " seconds for the files written last to settle"}))
        return stop;
    }
  }
  std::string text = LeftNewText(left);
  if (text.empty()) return {};
  return way.Tell({text, text});
}

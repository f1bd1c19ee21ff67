// DOS text files: lines read by the CR convention, and output through the
// 128-byte buffer of a DOS text file.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/files.h"
#include "platform/host.h"

namespace {

constexpr int CtrlZByte = 0x1A;
constexpr int CR = 0x0D;
constexpr int LF = 0x0A;

// The outputs open now, written out when the run ends by a runtime error
// or a signal.
constexpr std::size_t MostOpenOutputs = 8;
TextOutput* OpenOutputs[MostOpenOutputs] = {};

// Whether another output can be remembered; one that cannot is refused
// before its file is opened, as DOS refuses a handle past its last.
bool HasRoomForOutput() {
  for (TextOutput* slot : OpenOutputs)
    if (!slot) return true;
  return false;
}

DosError TooManyOutputs() {
  return DosError{DosTooManyOpenFiles,
                  "more than " + std::to_string(MostOpenOutputs) + " text outputs would be open at once"};
}

void Remember(TextOutput& output) {
  for (TextOutput*& slot : OpenOutputs)
    if (!slot) {
      slot = &output;
      return;
    }
}

void Forget(TextOutput& output) {
  for (TextOutput*& slot : OpenOutputs)
    if (slot == &output) slot = nullptr;
}

// The buffer is handed to the system before the write: a signal that ends
// the run while the write is under way finds it empty, and so never
// writes the same bytes twice.
DosError WriteOut(TextOutput& output) {
  std::size_t count = output.Used;
  if (count == 0) return {};
  output.Used = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (DosError error = Host().Write(*output.File, output.WritePosition, output.Buffer, count)) return error;
  output.WritePosition += static_cast<int64_t>(count);
  return {};
}

// New text replaces the Ctrl-Z that ended the file and whatever followed
// it; the tail read for it also tells whether the file ended a line.
DosError CutAtCtrlZ(TextOutput& output) {
  HostFile& file = *output.File;
  int64_t size = 0;
  if (DosError error = Host().FileSize(file, size)) return error;
  int64_t tailStart = std::max<int64_t>(0, size - static_cast<int64_t>(TextBufferSize));
  uint8_t tail[TextBufferSize];
  std::size_t got = 0;
  if (DosError error = Host().ReadAt(file, tailStart, tail, static_cast<std::size_t>(size - tailStart), got))
    return error;
  const uint8_t* mark = static_cast<const uint8_t*>(std::memchr(tail, CtrlZByte, got));
  std::size_t kept = mark ? static_cast<std::size_t>(mark - tail) : got;
  if (mark)
    if (DosError error = Host().Truncate(file, tailStart + static_cast<int64_t>(kept))) return error;
  int64_t keptSize = tailStart + static_cast<int64_t>(kept);
  uint8_t last[2] = {};
  if (kept >= 2) {
    last[0] = tail[kept - 2];
    last[1] = tail[kept - 1];
  } else if (keptSize >= 2) {
    // The cut fell at the start of the tail: the line end lies before it.
    if (DosError error = Host().ReadAt(file, keptSize - 2, last, 2, got)) return error;
  }
  output.EndedWithLineEnd = keptSize == 0 || (last[0] == CR && last[1] == LF);
  return {};
}

DosError OpenForAppend(std::string_view path, CtrlZ ctrlZ, TextOutput& output) {
  if (DosError refused = AdmitPath(path, FilePathLimit)) return refused;
  if (DosError error = Host().OpenFile(path, OpenAccess::Append, output.File)) return error;
  if (ctrlZ == CtrlZ::Keep) return {};
  return CutAtCtrlZ(output);
}

}  // namespace

DosError OpenTextInput(std::string_view path, TextInput& input) {
  input = TextInput{};
  return OpenReadOnlyFile(path, input.File);
}

DosError SkipByteOrderMark(TextInput& input, bool& skipped) {
  skipped = false;
  DosFile& file = input.File;
  if (file.Position != 0) return {};
  static constexpr int Mark[] = {0xEF, 0xBB, 0xBF};
  for (int expected : Mark) {
    int byte = 0;
    if (DosError error = PeekFileByte(file, byte)) return error;
    if (byte != expected) {
      file.Position = 0;
      return {};
    }
    ++file.Position;
  }
  skipped = true;
  return {};
}

DosError ReadTextLine(TextInput& input, BoundedString& line) {
  line.Text.clear();
  for (;;) {
    int byte = 0;
    if (DosError error = PeekFileByte(input.File, byte)) return error;
    if (byte < 0 || byte == CtrlZByte) return {};
    ++input.File.Position;
    if (byte == CR) {
      if (DosError error = PeekFileByte(input.File, byte)) return error;
      if (byte == LF) {
        ++input.File.Position;
        input.SawCrLf = true;
      } else {
        input.SawCr = true;
      }
      return {};
    }
    // No DOS path holds an LF: alone, it ends a line as POSIX editors end
    // them, so a VASK.CFG written there reads as it was meant.
    if (byte == LF) {
      input.SawLf = true;
      return {};
    }
    if (line.Text.size() < BoundedCapacity) line.Text += static_cast<char>(byte);
  }
}

DosError TextAtEnd(TextInput& input, bool& atEnd) {
  int byte = 0;
  if (DosError error = PeekFileByte(input.File, byte)) return error;
  atEnd = byte < 0 || byte == CtrlZByte;
  return {};
}

DosError CloseTextInput(TextInput& input) { return CloseFile(input.File); }

DosError AppendTextOutput(std::string_view path, CtrlZ ctrlZ, TextOutput& output) {
  // An output opened anew is no longer the one it was.
  Forget(output);
  output = TextOutput{};
  if (!HasRoomForOutput()) return output.PendingError = TooManyOutputs();
  if (DosError error = OpenForAppend(path, ctrlZ, output)) {
    output.File.reset();
    output.PendingError = error;
    return error;
  }
  Remember(output);
  return {};
}

DosError CreateTextOutput(std::string_view path, TextOutput& output) {
  // An output opened anew is no longer the one it was.
  Forget(output);
  output = TextOutput{};
  if (!HasRoomForOutput()) return output.PendingError = TooManyOutputs();
  DosFile file;
  if (DosError error = CreateNewFile(path, file)) {
    output.PendingError = error;
    return error;
  }
  output.File = std::move(file.File);
  Remember(output);
  return {};
}

DosError WriteText(TextOutput& output, std::string_view text) {
  if (output.PendingError) return output.PendingError;
  if (!output.File) return DosFailure(DosFileNotOpen);
  while (!text.empty()) {
    std::size_t take = std::min(text.size(), TextBufferSize - output.Used);
    std::memcpy(output.Buffer + output.Used, text.data(), take);
    output.Used += take;
    text.remove_prefix(take);
    if (output.Used == TextBufferSize)
      if (DosError error = WriteOut(output)) return output.PendingError = error;
  }
  return {};
}

DosError CloseTextOutput(TextOutput& output) {
  // A failed output is closed all the same, and nothing writes it out
  // later: its file is released without a word.
  if (output.PendingError) {
    Forget(output);
    output.Used = 0;
    output.File.reset();
    return output.PendingError;
  }
  if (!output.File) return DosFailure(DosFileNotOpen);
  // Forgotten once written out: a signal meanwhile finds the buffer handed
  // over (WriteOut), or still there to write.
  DosError written = WriteOut(output);
  Forget(output);
  HostFilePtr closing = std::move(output.File);
  DosError closed = Host().CloseFile(*closing);
  return written ? written : closed;
}

void AbandonTextOutput(TextOutput& output) {
  Forget(output);
  output.Used = 0;
  output.File.reset();
}

void FlushOpenTextOutputs() {
  for (TextOutput* output : OpenOutputs)
    if (output && output->File && !output->PendingError) WriteOut(*output);
}

DosError CreateUnfinishedFile(std::string_view path, DosFile& file) {
  Host().HoldInterrupts(true);
  DosError error = CreateNewFile(path, file);
  if (!error) Host().RemoveWhenInterrupted(path);
  Host().HoldInterrupts(false);
  return error;
}

void EndUnfinishedFile() { Host().RemoveWhenInterrupted(""); }

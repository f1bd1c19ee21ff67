// DOS text files: lines read by the CR convention, and output through the
// 128-byte buffer of a DOS text file.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/dos.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/dos_internal.h"

namespace {

constexpr int CtrlZByte = 0x1A;
constexpr int CR = 0x0D;
constexpr int LF = 0x0A;
constexpr int FileNotOpen = 103;

// The outputs open now, written out when the run ends by a runtime error
// or a signal.
constexpr std::size_t MostOpenOutputs = 8;
TextOutput* OpenOutputs[MostOpenOutputs] = {};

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
int WriteOut(TextOutput& output) {
  std::size_t count = output.Used;
  if (count == 0) return 0;
  output.Used = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (int code = Host().Write(*output.File, output.WritePosition, output.Buffer, count)) return code;
  output.WritePosition += static_cast<int64_t>(count);
  return 0;
}

// New text replaces the Ctrl-Z that ended the file and whatever followed
// it; the tail read for it also tells whether the file ended a line.
int CutAtCtrlZ(TextOutput& output) {
  HostFile& file = *output.File;
  int64_t size = 0;
  if (int code = Host().FileSize(file, size)) return code;
  int64_t tailStart = std::max<int64_t>(0, size - static_cast<int64_t>(TextBufferSize));
  uint8_t tail[TextBufferSize];
  std::size_t got = 0;
  if (int code = Host().ReadAt(file, tailStart, tail, static_cast<std::size_t>(size - tailStart), got))
    return code;
  const uint8_t* mark = static_cast<const uint8_t*>(std::memchr(tail, CtrlZByte, got));
  std::size_t kept = mark ? static_cast<std::size_t>(mark - tail) : got;
  if (mark)
    if (int code = Host().Truncate(file, tailStart + static_cast<int64_t>(kept))) return code;
  int64_t keptSize = tailStart + static_cast<int64_t>(kept);
  uint8_t last[2] = {};
  if (kept >= 2) {
    last[0] = tail[kept - 2];
    last[1] = tail[kept - 1];
  } else if (keptSize >= 2) {
    // The cut fell at the start of the tail: the line end lies before it.
    if (int code = Host().ReadAt(file, keptSize - 2, last, 2, got)) return code;
  }
  output.EndedWithLineEnd = keptSize == 0 || (last[0] == CR && last[1] == LF);
  return 0;
}

int OpenForAppend(std::string_view path, CtrlZ ctrlZ, TextOutput& output) {
  if (path.size() > FilePathLimit) return DosPathNotFound;
  if (int code = Host().OpenFile(path, OpenAccess::Append, output.File)) return code;
  if (ctrlZ == CtrlZ::Keep) return 0;
  return CutAtCtrlZ(output);
}

}  // namespace

int OpenTextInput(std::string_view path, TextInput& input) {
  input = TextInput{};
  return OpenReadOnlyFile(path, input.File);
}

int SkipByteOrderMark(TextInput& input, bool& skipped) {
  skipped = false;
  DosFile& file = input.File;
  if (file.Position != 0) return 0;
  static constexpr int Mark[] = {0xEF, 0xBB, 0xBF};
  for (int expected : Mark) {
    int byte = 0;
    if (int code = PeekFileByte(file, byte)) return code;
    if (byte != expected) {
      file.Position = 0;
      return 0;
    }
    ++file.Position;
  }
  skipped = true;
  return 0;
}

int ReadTextLine(TextInput& input, BoundedString& line) {
  line.Text.clear();
  for (;;) {
    int byte = 0;
    if (int code = PeekFileByte(input.File, byte)) return code;
    if (byte < 0 || byte == CtrlZByte) return 0;
    ++input.File.Position;
    if (byte == CR) {
      if (int code = PeekFileByte(input.File, byte)) return code;
      if (byte == LF) {
        ++input.File.Position;
        input.SawCrLf = true;
      } else {
        input.SawCr = true;
      }
      return 0;
    }
    // No DOS path holds an LF: alone, it ends a line as POSIX editors end
    // them, so a VASK.CFG written there reads as it was meant.
    if (byte == LF) {
      input.SawLf = true;
      return 0;
    }
    if (line.Text.size() < BoundedCapacity) line.Text += static_cast<char>(byte);
  }
}

int TextAtEnd(TextInput& input, bool& atEnd) {
  int byte = 0;
  if (int code = PeekFileByte(input.File, byte)) return code;
  atEnd = byte < 0 || byte == CtrlZByte;
  return 0;
}

int CloseTextInput(TextInput& input) { return CloseFile(input.File); }

int AppendTextOutput(std::string_view path, CtrlZ ctrlZ, TextOutput& output) {
  output = TextOutput{};
  int code = OpenForAppend(path, ctrlZ, output);
  if (code != 0) {
    output.File.reset();
    output.PendingError = code;
    return code;
  }
  Remember(output);
  return 0;
}

int CreateTextOutput(std::string_view path, TextOutput& output) {
  output = TextOutput{};
  DosFile file;
  int code = CreateNewFile(path, file);
  if (code != 0) {
    output.PendingError = code;
    return code;
  }
  output.File = std::move(file.File);
  Remember(output);
  return 0;
}

int WriteText(TextOutput& output, std::string_view text) {
  if (output.PendingError) return output.PendingError;
  if (!output.File) return FileNotOpen;
  while (!text.empty()) {
    std::size_t take = std::min(text.size(), TextBufferSize - output.Used);
    std::memcpy(output.Buffer + output.Used, text.data(), take);
    output.Used += take;
    text.remove_prefix(take);
    if (output.Used == TextBufferSize)
      if (int code = WriteOut(output)) return output.PendingError = code;
  }
  return 0;
}

int CloseTextOutput(TextOutput& output) {
  if (output.PendingError) return output.PendingError;
  if (!output.File) return FileNotOpen;
  int code = WriteOut(output);
  Forget(output);
  HostFilePtr closing = std::move(output.File);
  int closed = Host().CloseFile(*closing);
  return code != 0 ? code : closed;
}

void AbandonTextOutput(TextOutput& output) {
  Forget(output);
  output.Used = 0;
  output.File.reset();
}

void FlushOpenTextOutputs() {
  for (TextOutput* output : OpenOutputs)
    if (output && output->File && output->PendingError == 0) WriteOut(*output);
}

int CreateUnfinishedFile(std::string_view path, DosFile& file) {
  Host().HoldInterrupts(true);
  int code = CreateNewFile(path, file);
  if (code == 0) Host().RemoveWhenInterrupted(path);
  Host().HoldInterrupts(false);
  return code;
}

void EndUnfinishedFile() { Host().RemoveWhenInterrupted(""); }

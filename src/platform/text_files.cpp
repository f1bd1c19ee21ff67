// DOS text files: lines read by the CR convention, and output through the
// 128-byte buffer of a DOS text file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos.h"
#include "platform/fault.h"
#include "platform/files.h"
#include "platform/host.h"

namespace {

constexpr int CtrlZByte = 0x1A;
constexpr int CR = 0x0D;
constexpr int LF = 0x0A;
constexpr int FileNotOpen = 103;

// The outputs open now, written out when the run ends by a runtime error.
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

int WriteOut(TextOutput& output) {
  if (output.Used == 0) return 0;
  if (int fault = InjectedFault(FaultOperation::Write, output.Path)) return fault;
  std::size_t done = 0;
  while (done < output.Used) {
    ssize_t n = write(output.Handle, output.Buffer + done, output.Used - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosCodeForErrno(errno);
    }
    if (n == 0) return DosShortWrite;
    done += static_cast<std::size_t>(n);
  }
  output.Used = 0;
  return 0;
}

int OpenForAppend(std::string_view path, CtrlZ ctrlZ, TextOutput& output) {
  if (int fault = InjectedFault(FaultOperation::Open, path)) return fault;
  HostPath resolved;
  if (int code = FindExistingFile(path, true, resolved)) return code;
  int handle = open(resolved.Path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY);
  if (handle < 0) return DosCodeForErrno(errno);
  output.Handle = handle;
  if (ctrlZ == CtrlZ::Keep) return 0;
  struct stat status {};
  if (fstat(handle, &status) != 0) return DosCodeForErrno(errno);
  int64_t tailStart = std::max<int64_t>(0, status.st_size - static_cast<int64_t>(TextBufferSize));
  uint8_t tail[TextBufferSize];
  ssize_t got = pread(handle, tail, static_cast<std::size_t>(status.st_size - tailStart), tailStart);
  if (got < 0) return DosCodeForErrno(errno);
  const uint8_t* mark = static_cast<const uint8_t*>(std::memchr(tail, CtrlZByte, static_cast<std::size_t>(got)));
  // New text replaces the Ctrl-Z that ended the file and what followed it.
  if (mark && ftruncate(handle, tailStart + (mark - tail)) != 0) return DosCodeForErrno(errno);
  return 0;
}

}  // namespace

int OpenTextInput(std::string_view path, TextInput& input) { return OpenReadOnlyFile(path, input.File); }

int ReadTextLine(TextInput& input, BoundedString& line) {
  line.Text.clear();
  for (;;) {
    int byte = 0;
    if (int code = PeekFileByte(input.File, byte)) return code;
    if (byte < 0 || byte == CtrlZByte) return 0;
    ++input.File.Position;
    if (byte == CR) {
      if (int code = PeekFileByte(input.File, byte)) return code;
      if (byte == LF) ++input.File.Position;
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
  output.Path = path;
  int code = OpenForAppend(path, ctrlZ, output);
  if (code != 0) {
    if (output.Handle >= 0) close(output.Handle);
    output.Handle = -1;
    output.PendingError = code;
    return code;
  }
  Remember(output);
  return 0;
}

int CreateTextOutput(std::string_view path, TextOutput& output) {
  output = TextOutput{};
  output.Path = path;
  DosFile file;
  int code = CreateNewFile(path, file);
  if (code != 0) {
    output.PendingError = code;
    return code;
  }
  output.Handle = file.Handle;
  Remember(output);
  return 0;
}

int WriteText(TextOutput& output, std::string_view text) {
  if (output.PendingError) return output.PendingError;
  if (output.Handle < 0) return FileNotOpen;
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
  if (output.Handle < 0) return FileNotOpen;
  int code = WriteOut(output);
  Forget(output);
  int handle = output.Handle;
  output.Handle = -1;
  if (code == 0) code = InjectedFault(FaultOperation::Close, output.Path);
  if (close(handle) != 0 && code == 0) code = DosCodeForErrno(errno);
  return code;
}

void FlushOpenTextOutputs() {
  for (TextOutput* output : OpenOutputs)
    if (output && output->Handle >= 0 && output->PendingError == 0) WriteOut(*output);
}

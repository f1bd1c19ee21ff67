// A stand-in for a program that an operator's command runs in the session
// loops' tests (dosbox for the toss, a nodelist compiler, logger): it
// appends one line to the file that STAND_IN_RECORD names, with the name
// it was run as, its arguments, and the levels the loop hands to its
// commands, so that two runs of a command can be compared. The name of
// the VASK_OUTPUT file, which each run of the loop makes anew, is written
// as <VASK_OUTPUT>. Run under its own name, it takes the name to record
// from its first argument (a batch file that stands in runs it so).
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string BaseName(std::string path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "(unset)";
}

std::string WithoutOutputName(std::string text) {
  const char* output = std::getenv("VASK_OUTPUT");
  if (!output || !*output) return text;
  std::string name = output;
  for (std::size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), "<VASK_OUTPUT>");
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string name = BaseName(argc > 0 ? argv[0] : "");
  int first = 1;
  if (name.rfind("recording-command", 0) == 0 && argc > 1) {
    name = argv[1];
    first = 2;
  }
  const char* record = std::getenv("STAND_IN_RECORD");
  if (!record) {
    std::fprintf(stderr, "%s: STAND_IN_RECORD is not set\n", name.c_str());
    return 1;
  }
  std::string line = name;
  for (int i = first; i < argc; ++i) line += " [" + WithoutOutputName(argv[i]) + "]";
  line += " VASK_LEVEL=" + EnvText("VASK_LEVEL") + " MAILER_LEVEL=" + EnvText("MAILER_LEVEL") + "\n";
  std::FILE* file = std::fopen(record, "ab");
  if (!file) return 1;
  bool written = std::fputs(line.c_str(), file) >= 0;
  return std::fclose(file) == 0 && written ? 0 : 1;
}

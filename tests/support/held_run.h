// A run held at a chosen call by the test build's pause switch, for a test
// to change the station (or start another run) while it waits there, and
// waits for what a program writes.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "support/station.h"

// Whether the file appears within 30 seconds.
inline bool WaitFor(const std::string& path) {
  using namespace std::chrono_literals;
  for (int i = 0; i < 3000; ++i) {
    if (FileExists(path)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Whether the file holds the text within 30 seconds.
inline bool WaitForText(const std::string& path, const std::string& text) {
  using namespace std::chrono_literals;
  for (int i = 0; i < 3000; ++i) {
    if (ReadWholeFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// A run held at a chosen call, for the test to change the station while
// it waits there; or another program of the test build (vask-station-test
// and its arguments), held the same way. The station's own environment
// is left as it is, so that later runs there are not held.
struct HeldRun {
  HeldRun(const Station& s, const std::string& rule) : HeldRun(s, rule, VASK_TEST_BINARY, {}) {}
  HeldRun(const Station& s, const std::string& rule, const std::string& program,
          const std::vector<std::string>& arguments)
      : Base(s.Root / "pause") {
    std::map<std::string, std::string> environment = s.Environment;
    environment["VASK_TEST_PAUSE"] = rule;
    environment["VASK_TEST_PAUSE_FILE"] = Base;
    Started = StartProgram(program, arguments, environment, s.WorkingDirectory);
    Reached = WaitFor(Base + ".reached");
  }
  ProgramResult Release() {
    WriteWholeFile(Base + ".go", std::string());
    return FinishProgram(Started);
  }
  std::string Base;
  StartedProgram Started;
  bool Reached = false;
};

// The session's node has a password: a run without a mover.
inline void Protect(Station& s) { s.Passwords = {{{2, 345, 67, 0}, "PW", 1}}; }

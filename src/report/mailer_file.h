// The one way a mailer file is read: opened, read, closed, and the first
// failure on the way the run's stop, which names the file's path. Each
// reader (SETUP.FD, VASK.CFG, the history files, PASSWORD.FD) reads its
// fields or records from the open file and gives its stop; the opening,
// the path and the closing are this one's.
#pragma once

#include <functional>
#include <string_view>

#include "platform/files.h"
#include "report/stop.h"

struct MailerFileSteps {
  // How the file is opened, and where a failing open and close stop the
  // run.
  ReadAccess Access = ReadAccess::AsTheRun;
  Location OpenAt = Location::RunConsole;
  Location CloseAt = Location::RunConsole;
  // A failing open is this early stop instead, where it is one (VASK.CFG
  // that cannot be opened ends the run with level 98).
  StopKind OpenStop = StopKind::RuntimeError;
};

// Reads the file at path through read, which gives the stop of the first
// failure of its own steps.
using MailerFileRead = std::function<Stop(DosFile& file)>;
Stop ReadMailerFile(std::string_view path, const MailerFileSteps& steps, const MailerFileRead& read);

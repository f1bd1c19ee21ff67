/*
 * Runs open, read and close in order and returns at the first failure, overwriting the path in
 * read's stop so that it names this file.
 */
#include "report/mailer_file.h"

#include <utility>

Stop ReadMailerFile(std::string_view path, const MailerFileSteps& steps, const MailerFileRead& read) {
  DosFile file;
  if (DosError error = OpenToRead(path, steps.Access, file)) {
    if (steps.OpenStop != StopKind::RuntimeError) return EarlyStop(steps.OpenStop, std::move(error), path);
    return StopAt(std::move(error), steps.OpenAt, path);
  }
  if (Stop stop = read(file)) {
    stop.Path = path;
    return stop;
  }
  return StopAt(CloseFile(file), steps.CloseAt, path);
}

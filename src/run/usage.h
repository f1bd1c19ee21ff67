// vask --help and vask --version.
#pragma once

#include <string>

#include "report/stop.h"

// Answers a first argument that asks for help or the version: answered
// tells whether it did; a console line that cannot be written is the
// stop.
Stop AnswerQuestion(const std::string& argument, bool& answered);

/*
 * Answers 0, no failure, for whatever operation and path it is given.
 */
#include "platform/fault.h"

int InjectedFault(FaultOperation, std::string_view) { return 0; }

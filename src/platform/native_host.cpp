// The shipped program calls its host directly.
#include "platform/host.h"

const HostCalls& Host() { return NativeHost(); }

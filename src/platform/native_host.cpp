// The shipped program calls its host directly.
#include "platform/dos_internal.h"

const HostCalls& Host() { return NativeHost(); }

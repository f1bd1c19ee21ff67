// The shipped program calls its host directly.
#include "platform/layer.h"

const HostCalls& Host() { return NativeHost(); }

// Twit node addresses as VASK.CFG writes them: zone:net/node.point, with
// parts left out taken from the system's own address.
#pragma once

#include <string_view>

#include "shared/number_text.h"

// Never fails: a part that is missing or not a number takes its default,
// the own zone, net and node, and point 0.
NodeAddress ParseTwitAddress(std::string_view line, const NodeAddress& own);

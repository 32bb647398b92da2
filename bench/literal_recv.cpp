// Built into the benchmark's copy of the terminal only: the receive thread asks for the
// next callback at once, with no idle wait between two callbacks.
#include "D_Com.h"

namespace {
// Runs before main; recvIdleWaitMs is constant-initialized, so this comes after it.
const bool literalReceive = (recvIdleWaitMs = 0, true);
} // namespace

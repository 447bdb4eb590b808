#pragma once

#include <cstdint>

// Writes the movement library's Profile.ini beside the test program, pointing at
// 127.0.0.1 and the given port; the library reads it at every start.
bool writeLoopbackProfile(uint16_t port);

// A loopback port nothing listens on (bound once, then released), for windows that must
// start the library without finding a controller.
uint16_t unusedLoopbackPort();

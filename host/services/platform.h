// Puts the host platform in place on a host: the application object `oApp`,
// the manual viewer `oInstrukcja`, and the functions and classes the library
// finds by name at run time. The reference host, the command-line tool and
// the test fixture call it once on each fresh host, before anything else.
//
// Every component that offers something by name adds its lines to
// installPlatform in platform.cpp; there is no self-registration.
#pragma once

#include "host/runtime/host.h"

namespace services {

void installPlatform(rt::Host& host);

}  // namespace services

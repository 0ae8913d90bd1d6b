// Diagnostyka: the host's diagnostics mode, on or off, per host (off in a
// fresh host). The reference host turns it on with its --diagnostics
// command-line option; pages read it afresh whenever they need it.
//
// By name: the class function DIAGNOSTYKA gives the class "Diagnostyka"; its
// class message `wlaczona` answers the mode (logical), and given one logical
// argument sets it first.
#pragma once

#include "host/runtime/object.h"

extern "C" rt::ClassObject* DIAGNOSTYKA();

namespace core {

class Diagnostyka : public rt::Object {
 public:
  RT_CLASS(DIAGNOSTYKA)

  // The mode of the current host.
  static bool wlaczona();
  static void setWlaczona(bool on);
};

}  // namespace core

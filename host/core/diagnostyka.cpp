/*
 * Keeps one flag as a service of the current host, which the C++ accessors and the class message
 * share.
 */
#include "host/core/diagnostyka.h"

#include "host/runtime/host.h"

namespace core {

namespace {
struct DiagnosticsMode {
  bool on = false;
};
}  // namespace

bool Diagnostyka::wlaczona() {
  return rt::host().service<DiagnosticsMode>().on;
}

void Diagnostyka::setWlaczona(bool on) {
  rt::host().service<DiagnosticsMode>().on = on;
}

}  // namespace core

extern "C" rt::ClassObject* DIAGNOSTYKA() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<core::Diagnostyka>("Diagnostyka", nullptr)
        .classMethod("wlaczona",
                     [](rt::ClassObject&, rt::Args& a) {
                       // A missing or non-logical argument raises no error and changes nothing;
                       // the message then just answers the mode, as it does after setting it.
                       if (!a.empty() && a[0].isLogical())
                         core::Diagnostyka::setWlaczona(a[0].asLogical());
                       return rt::Value(core::Diagnostyka::wlaczona());
                     })
        .finish();
  });
}

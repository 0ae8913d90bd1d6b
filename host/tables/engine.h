// The host's choice of table engine and the engine-wide settings of the DBF
// tables: which byte-range lock scheme the tables use and how long a forced
// record lock waits. The setting lives in a service of the host, so every host
// (and every test) starts with the defaults.
//
// The options object's `compoundDBE` text ("DBFNTX", "FOXCDX") is meant to be
// handed to setEngineByName when the host starts; tables opened afterwards use
// the engine chosen.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "host/runtime/host.h"

namespace tables {

enum class Engine {
  Dbfntx,  // dBASE tables, NTX indexes, the Clipper-compatible lock offsets
  Foxcdx,  // FoxPro tables, CDX indexes, the Visual FoxPro lock offsets
};

struct EngineSettings {
  Engine engine = Engine::Dbfntx;
  // How long ForceRecLock and an append wait for a lock held by another user.
  std::chrono::milliseconds lockWait{10000};
  // Whether the system libraries that "FOXCDX" needs are present. This engine
  // has both lock schemes and formats built in, so they always are; a test
  // (or a host that wants to forbid the engine) may say otherwise.
  bool foxcdxLibraries = true;
};

EngineSettings& engineSettings(rt::Host& host);
inline EngineSettings& engineSettings() {
  return engineSettings(rt::host());
}

// "DBFNTX" or "FOXCDX" without regard to letter case; anything else: nothing.
std::optional<Engine> engineFromName(std::string_view name);
const char* engineName(Engine engine);
// Sets the engine of the host from its name; an unknown name is a run-time error.
void setEngineByName(rt::Host& host, std::string_view name);

}  // namespace tables

/*
 * Translates between engine names and Engine values and keeps the chosen one in the host's
 * settings, which setEngineByName changes through engineSettings.
 */
#include "host/tables/engine.h"

#include <string>

#include "host/runtime/error.h"
#include "host/runtime/names.h"

namespace tables {

EngineSettings& engineSettings(rt::Host& host) {
  return host.service<EngineSettings>();
}

std::optional<Engine> engineFromName(std::string_view name) {
  if (rt::sameName(name, "DBFNTX")) return Engine::Dbfntx;
  if (rt::sameName(name, "FOXCDX")) return Engine::Foxcdx;
  return std::nullopt;
}

// Any value other than Foxcdx yields "DBFNTX".
const char* engineName(Engine engine) {
  return engine == Engine::Foxcdx ? "FOXCDX" : "DBFNTX";
}

// The name is resolved before the settings are touched, so an unknown one leaves the previous
// engine in force.
void setEngineByName(rt::Host& host, std::string_view name) {
  auto e = engineFromName(name);
  if (!e) rt::raise("Nieznany silnik bazy danych: " + std::string(name));
  engineSettings(host).engine = *e;
}

}  // namespace tables

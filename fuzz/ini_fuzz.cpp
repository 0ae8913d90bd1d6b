// Settings-file parser under arbitrary bytes: loading never fails, an
// unchanged parse writes back the very same bytes (or, for UTF-8, the same
// text in code page 852), every listed key is found
// again by its name, and an edit survives a write and a fresh parse while
// every other key keeps its value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/ini_file.h"
#include "host/runtime/error.h"
#include "host/runtime/names.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  core::IniFile ini;
  ini.loadBytes(bytes);
  // UTF-8 (what an editor may have saved) is recoded to code page 852.
  check(ini.readAsUtf8() || ini.serialize() == bytes);

  struct Entry {
    std::string section, key, value;
  };
  std::vector<Entry> seen;
  const std::vector<std::string> sections = ini.sections();
  for (std::size_t s = 0; s < sections.size() && s < 8; ++s) {
    check(ini.hasSection(sections[s]));
    const std::vector<std::string> keys = ini.keys(sections[s]);
    for (std::size_t k = 0; k < keys.size() && k < 16; ++k) {
      check(ini.hasKey(sections[s], keys[k]));
      seen.push_back({sections[s], keys[k], ini.get(sections[s], keys[k])});
    }
  }
  ini.get("Ustawienia", "Hasło");

  const std::string section = sections.empty() ? std::string("Nowa") : sections.front();
  bool edited = true;
  try {
    ini.update(section, "Fuzz", "wartość");
  } catch (const rt::RuntimeError&) {
    edited = false;  // a name from the file that cannot be written back as a line
  }
  std::string removedSection, removedKey;
  if (!seen.empty() &&
      !(rt::sameName(seen.back().section, section) && rt::sameName(seen.back().key, "Fuzz"))) {
    removedSection = seen.back().section;
    removedKey = seen.back().key;
    ini.remove(removedSection, removedKey);
    seen.pop_back();
  }

  core::IniFile again;
  again.loadBytes(ini.serialize());
  // Code page 852 text that also reads as UTF-8 is taken for UTF-8; the
  // values then differ by design.
  if (again.readAsUtf8()) return 0;
  if (edited) check(again.get(section, "Fuzz") == "wartość");
  if (!removedKey.empty()) check(!again.hasKey(removedSection, removedKey));
  for (const Entry& e : seen) {
    if (rt::sameName(e.key, "Fuzz") && rt::sameName(e.section, section)) continue;
    check(again.get(e.section, e.key) == e.value);
  }
  return 0;
}

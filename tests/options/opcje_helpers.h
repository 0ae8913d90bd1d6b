// Helpers of the options object's tests: a fresh options object on the
// fixture's host and direct access to the settings files it writes.
#pragma once

#include <memory>
#include <string>

#include "host/core/ini_file.h"
#include "host/runtime/codepage.h"
#include "options/opcje.h"
#include "tests/fixtures/host_fixture.h"

namespace opcje_test {

class OpcjeFixture : public testing_host::HostFixture {
 protected:
  std::shared_ptr<options::Opcje> nowe() {
    return std::dynamic_pointer_cast<options::Opcje>(OPCJE()->newObject());
  }
  std::filesystem::path ustawieniaPath() const { return root() / "Ustawienia.ini"; }
  // The settings file as stored now, read through a fresh settings object.
  std::shared_ptr<core::IniFile> naDysku() const {
    auto ini = core::IniFile::create();
    ini->load(ustawieniaPath());
    return ini;
  }
  // Writes the settings file in code page 852 from UTF-8 lines.
  void zapiszUstawienia(const std::string& utf8) const {
    writeFile(ustawieniaPath(), rt::utf8ToCp852(utf8));
  }
};

}  // namespace opcje_test

namespace rt {
// Readable values in failure messages.
inline void PrintTo(const Value& v, std::ostream* os) {
  *os << v.toDisplay();
}
}  // namespace rt

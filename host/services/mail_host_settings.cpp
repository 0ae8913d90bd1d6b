/*
 * Loads the INI file on each call into a struct that already holds the defaults. Two helpers
 * overwrite a field only when its key has a usable value, so a missing folder, key or value falls
 * back without a separate branch.
 */
#include "host/services/mail_host_settings.h"

#include "host/common/text.h"
#include "host/core/ini_file.h"
#include "host/runtime/host.h"

namespace services {

namespace {

void text(const core::IniFile& ini, const char* section, const char* key, std::string& out) {
  std::string v = common::trim(ini.get(section, key));
  if (!v.empty()) out = std::move(v);
}

// Fractions are cut off; a value outside 0 to 65535 leaves the default. The same limits hold for
// seconds: CzasLogowania=70000 keeps 300.
void number(const core::IniFile& ini, const char* section, const char* key, int& out) {
  const std::string v = common::trim(ini.get(section, key));
  if (v.empty()) return;
  const double n = common::Val(v);
  if (n >= 0 && n <= 65535) out = static_cast<int>(n);
}

}  // namespace

std::filesystem::path mailHostSettingsFile() {
  const rt::Value folder = rt::host().get("KatalogRdzenia");
  if (!folder.isText() || folder.asText().empty()) return {};
  return std::filesystem::path(folder.asText()) / "Poczta.ini";
}

MailHostSettings mailHostSettings() {
  MailHostSettings s;
  const auto path = mailHostSettingsFile();
  // Without a core folder there is nothing to load, so the defaults go back as they are.
  if (path.empty()) return s;
  core::IniFile ini;
  ini.load(path);
  text(ini, "Połączenie", "PlikCA", s.caFile);
  number(ini, "Połączenie", "PortPOP3", s.pop3Port);
  GoogleOAuthSettings& g = s.google;
  text(ini, "Google", "IdentyfikatorKlienta", g.clientId);
  text(ini, "Google", "SekretKlienta", g.clientSecret);
  text(ini, "Google", "AdresAutoryzacji", g.authorizationEndpoint);
  text(ini, "Google", "AdresTokenu", g.tokenEndpoint);
  text(ini, "Google", "AdresOdwolania", g.revocationEndpoint);
  text(ini, "Google", "SerwerSmtp", g.smtpServer);
  number(ini, "Google", "PortSmtp", g.smtpPort);
  number(ini, "Google", "CzasLogowania", g.signInSeconds);
  return s;
}

}  // namespace services

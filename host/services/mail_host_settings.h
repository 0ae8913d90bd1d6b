// The mail component's own settings of an installation, kept apart from the
// program's mail-settings record: the file "Poczta.ini" in the core folder
// (public KatalogRdzenia). An administrator edits it; the program only reads
// it, except for the Google account section, which the sign-in writes.
//
//   [Połączenie]
//   PlikCA=      file of trusted certificates (PEM); "" for the system's own
//   PortPOP3=    POP3 port for the login before sending; 0 or "" for 110/995
//
//   [Google]
//   IdentyfikatorKlienta=   OAuth client id of the program; "" turns the
//                           Google sign-in off
//   SekretKlienta=          its client secret, "" for none; the program has
//                           none built in
//   AdresAutoryzacji=       https://accounts.google.com/o/oauth2/v2/auth
//   AdresTokenu=            https://oauth2.googleapis.com/token
//   AdresOdwolania=         https://oauth2.googleapis.com/revoke
//   SerwerSmtp=             smtp.gmail.com
//   PortSmtp=               587
//   CzasLogowania=          seconds to wait for the browser, 300
//
//   [KontoGoogle]           written by the sign-in, removed by UsunToken
//   Konto=                  the signed-in address
//   Token=                  the refresh token, encrypted (see aes.h)
//
// An empty or missing key takes the default shown. The client secret of a
// program installed on a desktop is not confidential by the provider's own
// rules; it is still never logged or shown.
#pragma once

#include <filesystem>
#include <string>

namespace services {

struct GoogleOAuthSettings {
  std::string clientId;
  std::string clientSecret;
  std::string authorizationEndpoint = "https://accounts.google.com/o/oauth2/v2/auth";
  std::string tokenEndpoint = "https://oauth2.googleapis.com/token";
  std::string revocationEndpoint = "https://oauth2.googleapis.com/revoke";
  std::string smtpServer = "smtp.gmail.com";
  int smtpPort = 587;
  int signInSeconds = 300;
};

struct MailHostSettings {
  std::string caFile;
  int pop3Port = 0;
  GoogleOAuthSettings google;
};

// KatalogRdzenia + "Poczta.ini"; empty when the core folder is not set.
std::filesystem::path mailHostSettingsFile();

// The settings as the file holds them now (defaults for what is missing).
MailHostSettings mailHostSettings();

}  // namespace services

/*
 * Holds a fixed table of provider settings and searches it by the end of an address. Each row
 * views a suffix array and literals that live as long as the program, so the span and pointers
 * handed out stay valid and nobody frees them. The search runs row by row, then suffix by suffix,
 * and stops at the first match.
 */
#include "host/services/mail_presets.h"

#include <array>

#include "host/common/text.h"

namespace services {

namespace {

using namespace std::string_view_literals;

constexpr std::array kGmail{"@gmail.com"sv};
constexpr std::array kYahoo{"@yahoo.com"sv, "@ymail.com"sv};
constexpr std::array kOnet{"@onet.pl"sv, "@op.pl"sv, "@onet.eu"sv, "@poczta.onet.pl"sv, "@vp.pl"sv};
constexpr std::array kWp{"@wp.pl"sv};
constexpr std::array kInteria{"@interia.pl"sv, "@interia.eu"sv, "@poczta.fm"sv, "@vip.interia.pl"sv,
                              "@interia.com"sv};
constexpr std::array kGazeta{"@gazeta.pl"sv};
constexpr std::array kOutlook{"@outlook.com"sv};
constexpr std::array kO2{"@o2.pl"sv, "@tlen.pl"sv};

// Worded as a yes or no question, so a row using it also names a manual topic to open.
constexpr std::string_view kGmailNotice =
    "W celu konfiguracji poczty gmail, należy utworzyć hasło dla aplikacji. Więcej informacji na "
    "ten temat znajduje się w instrukcji.\r\n\r\nCzy chcesz otworzyć instrukcję teraz?";
constexpr std::string_view kYahooNotice =
    "W celu konfiguracji poczty Yahoo, należy utworzyć hasło dla aplikacji. Więcej informacji na "
    "ten temat znajduje się w instrukcji.\r\n\r\nCzy chcesz otworzyć instrukcję teraz?";

// Microsoft's submission server takes 587 with STARTTLS only; on 465 an
// account could never send.
const std::array<MailProviderPreset, 8> kPresets{{
    {"Gmail", kGmail, "smtp.gmail.com", 587, true, true, "", kGmailNotice, "gmail"},
    {"Yahoo", kYahoo, "smtp.mail.yahoo.com", 465, true, true, "", kYahooNotice, "yahoo"},
    {"Onet", kOnet, "smtp.poczta.onet.pl", 465, true, true, "", "", ""},
    {"WP", kWp, "smtp.wp.pl", 465, true, true, "", "", ""},
    {"Interia", kInteria, "poczta.interia.pl", 587, true, true, "", "", ""},
    {"Gazeta", kGazeta, "smtp.gazeta.pl", 465, true, true, "", "", ""},
    {"Outlook", kOutlook, "smtp.office365.com", 587, true, true, "", "", ""},
    {"O2", kO2, "poczta.o2.pl", 465, true, true, "", "", ""},
}};

}  // namespace

std::span<const MailProviderPreset> mailProviderPresets() {
  return kPresets;
}

const MailProviderPreset* findMailProviderPreset(std::string_view address) {
  // The trimmed copy serves only the comparison; the returned pointer leads into the table, not
  // into this local string.
  const std::string a = common::trim(address);
  for (const MailProviderPreset& p : kPresets) {
    for (std::string_view suffix : p.suffixes) {
      if (common::EndsWith(a, suffix)) return &p;
    }
  }
  return nullptr;
}

}  // namespace services

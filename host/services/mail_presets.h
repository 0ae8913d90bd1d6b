// Connection settings of well-known mail providers, found by the account's
// address. The mail account page fills the server, port and security fields
// from the first provider one of whose address suffixes ends the address.
//
// The rows are data, in the order they are tried; a suffix includes the "@".
// Ports, flags and notices are the program's own choice for each provider;
// the servers are the providers' published submission servers.
#pragma once

#include <span>
#include <string_view>

namespace services {

struct MailProviderPreset {
  std::string_view provider;
  std::span<const std::string_view> suffixes;
  std::string_view server;
  int port;
  bool tlsSsl;                // "Korzystaj z TLS/SSL"
  bool checkCertificates;     // "Sprawdzaj certyfikaty SSL"
  std::string_view protocol;  // forced protocol, "" for the default
  // The question asked after filling the preset ("" for none) and the topic
  // of the manual opened on yes.
  std::string_view notice;
  std::string_view manualTopic;
};

// Every preset, in the order they are tried.
std::span<const MailProviderPreset> mailProviderPresets();

// The first preset with a suffix that ends the address (surrounding blanks
// removed, letter case ignored, as EndsWith compares); null when none does.
const MailProviderPreset* findMailProviderPreset(std::string_view address);

}  // namespace services

// Sending one message over SMTP with libcurl, and the POP3 login some servers
// want before it. The caller gives the connection as the mail settings
// describe it; the outcome comes back as words a user can act on.
//
// Security: with TLS/SSL on, port 465 is implicit TLS and every other port
// requires STARTTLS (a server that does not offer it is an error, never a
// silent fall back to plain text); without it the connection is plain. The
// forced protocol narrows the TLS versions: "" libcurl's default, "tls" any
// TLS version, "tls11", "tls12", "tls13" exactly that version, "none" no TLS
// even with TLS/SSL on. "ssl2" and "ssl3" are refused before connecting, as
// insecure. Any other value is taken as the default.
//
// The password and the access token are handed to libcurl only; they appear
// in no outcome text, and libcurl's own tracing is never turned on.
#pragma once

#include <string>
#include <vector>

namespace services {

struct SmtpConnection {
  std::string server;
  int port = 0;  // 0: 587 with TLS/SSL on, 25 without
  bool tlsSsl = true;
  std::string forcedProtocol;
  bool verifyCertificates = true;  // the peer's certificate and host name
  std::string caFile;              // "" for the system's trusted certificates
  int timeoutSeconds = 0;          // connecting and each answer; 0: libcurl's
  bool pop3First = false;          // log in to POP3 on the same server first
  int pop3Port = 0;                // 0: 110, or 995 with TLS
  std::string login;
  std::string password;  // for AUTH LOGIN/PLAIN; "" sends without logging in
  std::string bearer;    // an OAuth access token: SASL XOAUTH2 instead
};

struct SmtpOutcome {
  bool sent = false;
  // When not sent: what failed, in Polish, naming the server and port.
  std::string problem;
  // The server's last answer, if it gave one ("535 5.7.8 ...").
  std::string serverReply;
};

// The port actually used for the connection.
int effectivePort(const SmtpConnection& c);

// The refusal of an insecure forced protocol ("ssl2", "ssl3"); "" otherwise.
std::string refusedProtocolProblem(const std::string& forcedProtocol);

// Sends `message` (Internet format, CR LF) from `from` to every recipient.
SmtpOutcome sendSmtp(const SmtpConnection& c, const std::string& from,
                     const std::vector<std::string>& recipients, const std::string& message);

}  // namespace services

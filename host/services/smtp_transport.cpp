/*
 * Sends a finished message over SMTP with libcurl and words failures in Polish for the user.
 * sendSmtp checks the settings, logs in over POP3 first when asked to, then sets up a handle and
 * runs the transfer. applyConnection sets what both protocols share: encryption, login and
 * timeouts. Meanwhile onDebug keeps the server's latest line in a Transcript; problemText weighs
 * it together with libcurl's result code, and withoutSecrets masks credentials in it before it is
 * returned. Each send makes new handles, so nothing is carried over between sends.
 */
#include "host/services/smtp_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>

#include "host/common/text.h"
#include "host/core/base64.h"

namespace services {

namespace {

// Global initialisation has to happen before the first handle is made, and once is enough;
// call_once also covers two threads sending at the same moment.
void initCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* s) const { curl_slist_free_all(s); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

// What a transfer leaves behind: the server's answers and libcurl's message.
struct Transcript {
  std::string lastReply;
  // Zeroed so that it reads as an empty string when libcurl reports a failure without writing a
  // message.
  char error[CURL_ERROR_SIZE] = {};
};

// Only the server's own lines are kept; what we send (AUTH with the
// credentials among it) is never looked at.
int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  if (type != CURLINFO_HEADER_IN) return 0;
  auto* t = static_cast<Transcript*>(user);
  // libcurl passes a length and no closing zero, so the text must be built from both.
  std::string line(data, size);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  // Each line replaces the one before: after "220 ready" and then "550 no such user" the second
  // remains, which is the one that explains a failure.
  if (!line.empty()) t->lastReply = std::move(line);
  return 0;
}

// Claims to have taken everything; a smaller number would make libcurl abort the transfer with a
// write error.
size_t discard(char*, size_t size, size_t n, void*) {
  return size * n;
}

struct Upload {
  // Not owned: the message must outlive the transfer.
  const std::string* text;
  std::size_t at = 0;
};

// Hands over the next piece and moves on. With 10 bytes of text and a buffer of 4 the calls return
// 4, 4, 2 and then 0, which tells libcurl that the message has ended.
size_t readUpload(char* buf, size_t size, size_t n, void* user) {
  auto* u = static_cast<Upload*>(user);
  const std::size_t len = std::min(size * n, u->text->size() - u->at);
  std::memcpy(buf, u->text->data() + u->at, len);
  u->at += len;
  return len;
}

// The forced protocol "none" switches encryption off even when the TLS flag is set.
bool tlsOff(const SmtpConnection& c) {
  return !c.tlsSsl || c.forcedProtocol == "none";
}

std::string protocolName(const std::string& p) {
  if (p == "tls11") return "TLS 1.1";
  if (p == "tls12") return "TLS 1.2";
  if (p == "tls13") return "TLS 1.3";
  return "TLS";
}

bool exactVersion(const std::string& p) {
  return p == "tls11" || p == "tls12" || p == "tls13";
}

// The plain TLSv1 constants set only the lowest version allowed; combining one with its MAX
// constant pins the version. So "tls12" allows 1.2 alone, "tls" allows 1.0 or newer, and other
// names leave the choice to libcurl.
long sslVersion(const std::string& p) {
  if (p == "tls") return CURL_SSLVERSION_TLSv1;
  if (p == "tls11")
    return static_cast<long>(CURL_SSLVERSION_TLSv1_1) |
           static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_1);
  if (p == "tls12")
    return static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
           static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2);
  if (p == "tls13")
    return static_cast<long>(CURL_SSLVERSION_TLSv1_3) |
           static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3);
  return CURL_SSLVERSION_DEFAULT;
}

// A server's answer could in principle repeat what it was sent; the password
// and the token never reach the user through it.
std::string withoutSecrets(std::string text, const SmtpConnection& c) {
  // The password is looked for in Base64 too, because SMTP logins send it in that form.
  for (const std::string& secret :
       {c.password, c.bearer,
        c.password.empty() ? std::string() : core::base64Encode(c.password)}) {
    // An empty secret would match at every position, and very short ones would blot out ordinary
    // parts of the answer.
    if (secret.size() < 3) continue;
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
      text.replace(at, secret.size(), "***");
    }
  }
  return text;
}

// The options are passed through a variadic call, so numbers must really be long, hence the L
// suffixes and casts. libcurl copies the strings but keeps the addresses of t and t.error, so the
// Transcript must stay in place while the transfer runs.
void applyConnection(CURL* h, const SmtpConnection& c, Transcript& t, const std::string& url,
                     bool implicitTls) {
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for timeouts, which would affect the whole process when
  // several threads run.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.error);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);  // for the server's answers only, see onDebug
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, onDebug);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, &t);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps,pop3,pop3s");
  // The value limits connecting and each single answer, not the transfer as a whole, so a large
  // message may take longer.
  if (c.timeoutSeconds > 0) {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(c.timeoutSeconds));
    // libcurl's name for the wait for each answer of an SMTP or POP3 server.
    curl_easy_setopt(h, CURLOPT_FTP_RESPONSE_TIMEOUT, static_cast<long>(c.timeoutSeconds));
  }
  if (tlsOff(c)) {
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
  } else {
    // Demands STARTTLS: if the server does not offer it the transfer fails with
    // CURLE_USE_SSL_FAILED and does not go on in clear. With implicit TLS the URL scheme already
    // asks for encryption.
    if (!implicitTls) curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(h, CURLOPT_SSLVERSION, sslVersion(c.forcedProtocol));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, c.verifyCertificates ? 1L : 0L);
    // 2 makes libcurl match the certificate against the server name; 0 turns that off.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, c.verifyCertificates ? 2L : 0L);
    if (!c.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, c.caFile.c_str());
  }
  if (!c.login.empty()) curl_easy_setopt(h, CURLOPT_USERNAME, c.login.c_str());
  // A token takes precedence over a password, and the login option limits the login to XOAUTH2, so
  // no other method is tried with it.
  if (!c.bearer.empty()) {
    curl_easy_setopt(h, CURLOPT_XOAUTH2_BEARER, c.bearer.c_str());
    curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=XOAUTH2");
  } else if (!c.password.empty()) {
    curl_easy_setopt(h, CURLOPT_PASSWORD, c.password.c_str());
  }
}

// SMTP refusals start with 4 (temporary) or 5 (permanent): "550 ..." counts, "250 ..." and POP3's
// "-ERR" do not.
bool replyIsRefusal(const std::string& reply) {
  return reply.size() >= 3 && (reply[0] == '4' || reply[0] == '5') &&
         std::isdigit(static_cast<unsigned char>(reply[1]));
}

// Picks the text by libcurl's code and adds the server, the port and what the user can change.
// service names the protocol in the advice, as the POP3 login uses the same texts. The server's
// own answer is not included; callers return it separately.
std::string problemText(CURLcode code, const SmtpConnection& c, int port, const Transcript& t,
                        const char* service) {
  const std::string where = "serwerem " + c.server + " na porcie " + std::to_string(port);
  const std::string error = t.error;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "Nie można odnaleźć serwera „" + c.server + "”. Sprawdź adres serwera " + service +
             " i połączenie z internetem.";
    case CURLE_COULDNT_CONNECT:
      return "Nie można połączyć się z " + where + ". Sprawdź adres i port serwera " + service +
             " oraz połączenie z internetem.";
    case CURLE_OPERATION_TIMEDOUT:
      return "Serwer " + c.server + " na porcie " + std::to_string(port) +
             " nie odpowiedział w wyznaczonym czasie" +
             (c.timeoutSeconds > 0 ? " (" + std::to_string(c.timeoutSeconds) + " s)" : "") +
             ". Sprawdź adres i port serwera albo wydłuż czas oczekiwania.";
    case CURLE_LOGIN_DENIED:
      return std::string("Serwer ") + c.server +
             " odrzucił logowanie. Sprawdź adres e-mail (login) i hasło; niektóre skrzynki "
             "wymagają hasła dla aplikacji.";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "Certyfikat serwera " + c.server +
             " nie jest zaufany albo nie pasuje do jego nazwy. Sprawdź adres serwera; wyłącz "
             "„Sprawdzaj certyfikaty SSL” tylko wtedy, gdy ufasz temu serwerowi.";
    case CURLE_SSL_CACERT_BADFILE:
      return "Nie można odczytać pliku zaufanych certyfikatów „" + c.caFile + "”.";
    case CURLE_USE_SSL_FAILED:
      return "Serwer " + c.server + " na porcie " + std::to_string(port) +
             " nie pozwala na połączenie szyfrowane (STARTTLS). Wiadomość nie została wysłana "
             "bez szyfrowania; sprawdź port i ustawienie TLS/SSL.";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
      // With a pinned version the advice is to go back to the default protocol; otherwise the port
      // is the likelier cause.
      if (exactVersion(c.forcedProtocol)) {
        // A server that lacks the version often just hangs up instead of
        // saying so; either way the forced version is what to change.
        const bool said = error.find("version") != std::string::npos ||
                          error.find("unsupported protocol") != std::string::npos ||
                          error.find("no protocols available") != std::string::npos;
        return (said ? "Serwer " + c.server + " nie obsługuje wybranej wersji protokołu ("
                     : "Nie udało się nawiązać połączenia szyfrowanego z " + where +
                           " w wybranej wersji protokołu (") +
               protocolName(c.forcedProtocol) + ")" +
               (said ? ""
                     : ": serwer jej nie obsługuje albo port nie pasuje do ustawienia TLS/SSL") +
               ". Wybierz w opcjach zaawansowanych protokół „domyślny”.";
      }
      return "Nie udało się nawiązać połączenia szyfrowanego z " + where +
             ". Sprawdź, czy port pasuje do ustawienia TLS/SSL (465: TLS/SSL, 587: STARTTLS).";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      // These codes cover both a broken connection and an unexpected answer, so the last line
      // decides: after a 4xx or 5xx the server did answer and turned the message down.
      if (replyIsRefusal(t.lastReply)) {
        return "Serwer " + c.server + " odrzucił wiadomość.";
      }
      return "Połączenie z " + where +
             " zostało przerwane albo serwer odpowiedział w nieoczekiwany sposób. Sprawdź port i "
             "ustawienie TLS/SSL.";
    default:
      return "Nie udało się połączyć z " + where + ": " + curl_easy_strerror(code) + ".";
  }
}

// A port from the settings wins; otherwise 110 is used without encryption and 995 with it.
int pop3Port(const SmtpConnection& c) {
  if (c.pop3Port > 0) return c.pop3Port;
  return tlsOff(c) ? 110 : 995;
}

// Logs in to the mailbox for servers that want this before they accept mail. sent here means that
// the login worked, and sendSmtp reads it that way.
SmtpOutcome pop3Login(const SmtpConnection& c) {
  SmtpOutcome out;
  CurlPtr h(curl_easy_init());
  if (!h) {
    out.problem = "Nie można przygotować połączenia POP3.";
    return out;
  }
  Transcript t;
  const int port = pop3Port(c);
  // POP3 has no STARTTLS here: 995 is its implicit TLS port.
  const bool secure = !tlsOff(c);
  const std::string url =
      std::string(secure ? "pop3s://" : "pop3://") + c.server + ":" + std::to_string(port) + "/";
  // On a copy without the token, so that applyConnection takes the password branch.
  SmtpConnection pop = c;
  pop.bearer.clear();
  // implicitTls is passed as true so that no STARTTLS is asked for; without TLS the argument is
  // not looked at.
  applyConnection(h.get(), pop, t, url, true);
  // Without a message number in the URL libcurl asks for the list of messages, which would
  // otherwise go to standard output.
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, discard);
  const CURLcode code = curl_easy_perform(h.get());
  if (code == CURLE_OK) {
    out.sent = true;
    return out;
  }
  out.problem =
      "Logowanie POP3 przed wysłaniem nie powiodło się. " + problemText(code, c, port, t, "POP3");
  out.serverReply = withoutSecrets(t.lastReply, c);
  return out;
}

}  // namespace

// Without a port, 587 is used with the TLS flag and 25 without it; 465 has to be given explicitly.
int effectivePort(const SmtpConnection& c) {
  if (c.port > 0) return c.port;
  return c.tlsSsl ? 587 : 25;
}

std::string refusedProtocolProblem(const std::string& p) {
  if (p == "ssl2" || p == "ssl3") {
    return std::string("Protokół ") + (p == "ssl2" ? "SSLv2" : "SSLv3") +
           " jest niebezpieczny i nie jest już obsługiwany. Wybierz w opcjach zaawansowanych "
           "protokół TLS albo „domyślny”.";
  }
  return {};
}

// The checks run from cheap to costly, and nothing is sent before they pass. A problem found on
// the way returns with sent false; serverReply is also filled after success.
SmtpOutcome sendSmtp(const SmtpConnection& c, const std::string& from,
                     const std::vector<std::string>& recipients, const std::string& message) {
  initCurl();
  SmtpOutcome out;
  if (std::string refused = refusedProtocolProblem(c.forcedProtocol); !refused.empty()) {
    out.problem = std::move(refused);
    return out;
  }
  if (common::isBlank(c.server)) {
    out.problem = "Nie podano adresu serwera SMTP.";
    return out;
  }
  // The name is put into a URL below, where these characters would end the host part or turn what
  // precedes them into a user name: "a@b" would connect to b.
  if (c.server.find_first_of("/?#@ \t\r\n") != std::string::npos) {
    out.problem = "Adres serwera SMTP „" + c.server + "” jest nieprawidłowy.";
    return out;
  }
  // Must come before the SMTP connection, which depends on this login; if it fails, its outcome is
  // returned and no mail is tried.
  if (c.pop3First) {
    SmtpOutcome pop = pop3Login(c);
    if (!pop.sent) return pop;
  }

  CurlPtr h(curl_easy_init());
  if (!h) {
    out.problem = "Nie można przygotować połączenia SMTP.";
    return out;
  }
  Transcript t;
  const int port = effectivePort(c);
  const bool implicitTls = !tlsOff(c) && port == 465;
  const std::string url =
      std::string(implicitTls ? "smtps://" : "smtp://") + c.server + ":" + std::to_string(port);
  applyConnection(h.get(), c, t, url, implicitTls);

  const std::string mailFrom = "<" + from + ">";
  curl_easy_setopt(h.get(), CURLOPT_MAIL_FROM, mailFrom.c_str());
  SlistPtr rcpt;
  for (const std::string& r : recipients) {
    // On failure the append returns null and leaves the old list as it was, so rcpt keeps owning
    // it and frees it on the return.
    curl_slist* grown = curl_slist_append(rcpt.get(), ("<" + r + ">").c_str());
    if (!grown) {
      out.problem = "Brak pamięci na listę odbiorców.";
      return out;
    }
    // From the second recipient on, grown is the same head that rcpt already holds. Without the
    // release, reset would free the list just extended. libcurl does not copy the list, so rcpt
    // has to live until the transfer is over.
    rcpt.release();
    rcpt.reset(grown);
  }
  curl_easy_setopt(h.get(), CURLOPT_MAIL_RCPT, rcpt.get());
  Upload upload{&message};
  curl_easy_setopt(h.get(), CURLOPT_READFUNCTION, readUpload);
  curl_easy_setopt(h.get(), CURLOPT_READDATA, &upload);
  curl_easy_setopt(h.get(), CURLOPT_UPLOAD, 1L);
  // Tells libcurl the length beforehand, so that it can announce the size to servers that support
  // this.
  curl_easy_setopt(h.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));

  const CURLcode code = curl_easy_perform(h.get());
  out.serverReply = withoutSecrets(t.lastReply, c);
  if (code == CURLE_OK) {
    out.sent = true;
  } else {
    out.problem = problemText(code, c, port, t, "SMTP");
  }
  return out;
}

}  // namespace services

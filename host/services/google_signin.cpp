/*
 * Signs a user in to a Google account with the OAuth code flow and keeps the refresh token,
 * encrypted, in the mail settings file. googleSignIn listens on a loopback port, sends the browser
 * to the provider, waits for the redirect with the code and trades the code for tokens.
 * googleAccessToken later trades the stored token for an access token, and googleForgetToken
 * revokes and deletes it. They share one section of the settings file; the browser opener and the
 * wait callback are kept with the host and must be set before a sign-in to take part in it.
 */
#include "host/services/google_signin.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/common/dialogs.h"
#include "host/common/text.h"
#include "host/core/aes.h"
#include "host/core/base64.h"
#include "host/core/credential_key.h"
#include "host/core/ini_file.h"
#include "host/runtime/error.h"
#include "host/runtime/names.h"
#include "host/services/mail_host_settings.h"

namespace services {

namespace {

constexpr const char* kAccountSection = "KontoGoogle";
constexpr const char* kScope = "openid email https://mail.google.com/";

struct OpenerSlot {
  BrowserOpener opener;
  SignInWait wait;
};

// libcurl's global setup has to come before other use of the library and may not be thread-safe,
// hence the once_flag.
void initCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Base64 in the URL alphabet without padding, so the result can stand in a query unescaped: 32
// bytes give 44 characters ending in one "=", which leaves 43.
std::string base64Url(std::string_view bytes) {
  std::string s = core::base64Encode(bytes);
  for (char& c : s) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!s.empty() && s.back() == '=') s.pop_back();
  return s;
}

// Undoes base64Url: padding is put back until the length is a multiple of four, so "YWI" becomes
// "YWI=" and decodes to "ab".
std::optional<std::string> fromBase64Url(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (s.size() % 4) s.push_back('=');
  return core::base64Decode(s);
}

// 32 random bytes give 43 characters, the shortest verifier PKCE accepts. A failed generator stops
// the sign-in, since state and verifier are useful only when unpredictable.
std::string randomToken() {
  unsigned char raw[32];
  if (RAND_bytes(raw, sizeof raw) != 1) rt::raise("Nie można wylosować danych logowania");
  return base64Url(std::string_view(reinterpret_cast<const char*>(raw), sizeof raw));
}

// Works byte by byte, so "ł" becomes "%C5%82" and a space "%20". The unsigned char keeps bytes
// above 127 valid for isalnum and within two hex digits.
std::string escape(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// "a%20b+c" gives "a b c". A "%" without two hex digits after it is kept as it stands, so stoi
// sees only valid hex.
std::string unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() &&
               std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

using Form = std::vector<std::pair<std::string, std::string>>;

std::string formText(const Form& form) {
  std::string out;
  for (const auto& [k, v] : form) {
    if (!out.empty()) out.push_back('&');
    out += escape(k) + "=" + escape(v);
  }
  return out;
}

// Splits before decoding, so an encoded "&" does not end a value: "code=4%2F0&state=x" gives code
// "4/0" and state "x". A part without "=" becomes a key with an empty value, and for a repeated
// key emplace keeps the first.
std::map<std::string, std::string> parseQuery(std::string_view query) {
  std::map<std::string, std::string> out;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view part = query.substr(0, amp);
    const auto eq = part.find('=');
    std::string key = unescape(part.substr(0, eq));
    std::string value =
        eq == std::string_view::npos ? std::string() : unescape(part.substr(eq + 1));
    out.emplace(std::move(key), std::move(value));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

// https anywhere; plain http only to this machine.
bool endpointAllowed(const std::string& url) {
  if (url.rfind("https://", 0) == 0) return url.size() > 8;
  // Each prefix ends in ":" or "/", so the host name has to end there; a longer name that merely
  // begins with localhost does not match.
  for (const char* local : {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:",
                            "http://localhost/", "http://[::1]:", "http://[::1]/"}) {
    if (url.rfind(local, 0) == 0) return true;
  }
  return false;
}

// reached means that a complete answer came, whatever its status: a 400 has it set and its reason
// in body, while a timeout fills problem.
struct HttpAnswer {
  bool reached = false;
  long status = 0;
  std::string body;
  std::string problem;  // when not reached
};

// libcurl calls this for each piece of the body. Returning fewer bytes than offered aborts the
// transfer, so an answer over 1 MiB ends as not reached.
size_t collect(char* data, size_t size, size_t n, void* user) {
  auto* body = static_cast<std::string*>(user);
  if (body->size() + size * n > (1u << 20)) return 0;  // no answer of ours is that long
  body->append(data, size * n);
  return size * n;
}

// Blocks until the answer is complete or a limit is met: 20 seconds to connect, 60 in all.
// Redirects are not followed, since libcurl does so only when asked; a 302 comes back as the
// status.
HttpAnswer postForm(const std::string& url, const Form& form, const std::string& caFile) {
  initCurl();
  HttpAnswer a;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), curl_easy_cleanup);
  if (!h) {
    a.problem = "nie można przygotować połączenia";
    return a;
  }
  const std::string body = formText(form);
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(h.get(), CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h.get(), CURLOPT_ERRORBUFFER, error);
  // libcurl keeps only the pointer, so body has to live until curl_easy_perform returns.
  curl_easy_setopt(h.get(), CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(h.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT, 20L);
  curl_easy_setopt(h.get(), CURLOPT_TIMEOUT, 60L);
  if (!caFile.empty()) curl_easy_setopt(h.get(), CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &a.body);
  const CURLcode code = curl_easy_perform(h.get());
  if (code != CURLE_OK) {
    a.problem = curl_easy_strerror(code);
    return a;
  }
  a.reached = true;
  curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &a.status);
  return a;
}

// The provider's words for a refused request ("invalid_grant"), or the status.
std::string refusal(const HttpAnswer& a) {
  if (!a.reached) return a.problem;
  if (auto j = parseJsonObject(a.body)) {
    auto e = j->find("error");
    if (e != j->end() && !e->second.empty()) {
      // Only the provider's short code: it never holds a token.
      std::string code;
      for (char c : e->second) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') code.push_back(c);
      }
      return "odpowiedź serwera: " + code + " (HTTP " + std::to_string(a.status) + ")";
    }
  }
  return "odpowiedź serwera: HTTP " + std::to_string(a.status);
}

void fail(const std::string& text) {
  common::Niepowodzenie("Logowanie przez Google nie powiodło się: " + text);
}

// Owns one descriptor and closes it at the end of the scope, on early returns and exceptions as
// well. Copying is off because two owners would close the same number twice, perhaps after the
// system gave it to another file.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
  ~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

// The browser's redirect as it reached the loopback listener.
struct Redirect {
  enum class Kind { Code, Refused, TimedOut } kind = Kind::TimedOut;
  std::string code;
};

// The text goes into the HTML as it stands, so callers pass fixed wording, not request data.
// Content-Length counts bytes, which is what html.size() gives for UTF-8.
void answer(int fd, int status, const std::string& text) {
  const std::string html =
      "<!DOCTYPE html><html lang=\"pl\"><head><meta charset=\"utf-8\"><title>Logowanie</title>"
      "</head><body><p>" +
      text + "</p></body></html>";
  const std::string reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Bad Request";
  const std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                           "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                           std::to_string(html.size()) + "\r\nConnection: close\r\n\r\n";
  const std::string all = head + html;
  std::size_t sent = 0;
  while (sent < all.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection the
    // browser has closed into an error return instead of a SIGPIPE that could end the program.
    const ssize_t n = ::send(fd, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// The request line's target, read within a few seconds; "" when none came.
std::string readTarget(int fd) {
  std::string req;
  // One deadline covers all reads, so a client that sends a byte at a time cannot stretch the wait
  // by starting it anew.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (req.find("\r\n") == std::string::npos && req.size() < 8192) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return {};
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return {};
    char buf[2048];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return {};
    req.append(buf, static_cast<std::size_t>(n));
  }
  const std::string line = req.substr(0, req.find("\r\n"));
  if (line.rfind("GET ", 0) != 0) return {};
  // The search starts after "GET ", so "GET /?code=x HTTP/1.1" yields "/?code=x".
  const auto end = line.find(' ', 4);
  return line.substr(4, end == std::string::npos ? std::string::npos : end - 4);
}

// Serves connections one by one until one carries our state with an error or a code, the deadline
// passes or wait returns false. Other requests get an error page and the loop goes on. A cancelled
// wait and a refusal at the provider both give Refused.
Redirect waitForRedirect(int listener, const std::string& state, int seconds,
                         const SignInWait& wait) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return {};
    if (wait && !wait(static_cast<int>(left / 1000))) return {Redirect::Kind::Refused, {}};
    pollfd p{listener, POLLIN, 0};
    // With a callback the slices are at most 100 ms, so a cancel is noticed soon; without one a
    // second will do. An empty or interrupted slice goes back to the deadline check.
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, wait ? 100 : 1000)));
    if (ready <= 0) continue;
    FileDescriptor conn(::accept(listener, nullptr, nullptr));
    if (conn.get() < 0) continue;
    const std::string target = readTarget(conn.get());
    const auto q = target.find('?');
    if (target.substr(0, q) != "/") {
      // The browser also asks for an icon; that is not the answer.
      answer(conn.get(), 404, "Nie ma takiej strony.");
      continue;
    }
    const auto params = parseQuery(q == std::string::npos ? "" : target.substr(q + 1));
    const auto s = params.find("state");
    if (s == params.end() || s->second != state) {
      // Not the answer to our request: another page or program called the
      // port. Keep waiting for the real one.
      answer(conn.get(), 400, "Nieprawidłowe żądanie logowania.");
      continue;
    }
    if (auto e = params.find("error"); e != params.end()) {
      answer(conn.get(), 200, "Logowanie zostało przerwane. Możesz zamknąć to okno.");
      return {Redirect::Kind::Refused, {}};
    }
    const auto c = params.find("code");
    if (c == params.end() || c->second.empty()) {
      answer(conn.get(), 400, "Nieprawidłowe żądanie logowania.");
      continue;
    }
    answer(conn.get(), 200, "Zalogowano. Możesz zamknąć to okno i wrócić do programu.");
    return {Redirect::Kind::Code, c->second};
  }
}

// An id token is three base64url parts joined by dots, with the claims in the middle: for
// "aa.bb.cc" a is 2 and b is 5, so "bb" is decoded. A token of another shape gives "", which
// googleSignIn treats as a missing address.
std::string emailOfIdToken(const std::string& idToken) {
  const auto a = idToken.find('.');
  const auto b = idToken.find('.', a == std::string::npos ? 0 : a + 1);
  if (a == std::string::npos || b == std::string::npos) return {};
  const auto payload = fromBase64Url(std::string_view(idToken).substr(a + 1, b - a - 1));
  if (!payload) return {};
  const auto claims = parseJsonObject(*payload);
  if (!claims) return {};
  const auto e = claims->find("email");
  return e == claims->end() ? std::string() : e->second;
}

std::shared_ptr<core::IniFile> accountFile() {
  const auto path = mailHostSettingsFile();
  if (path.empty()) return nullptr;
  auto ini = core::IniFile::create();
  ini->load(path);
  return ini;
}

// Best effort: the answer is not looked at, so a provider that cannot be reached does not change
// what the caller does next.
void revoke(const GoogleOAuthSettings& g, const std::string& caFile, const std::string& token) {
  if (token.empty() || !endpointAllowed(g.revocationEndpoint)) return;
  postForm(g.revocationEndpoint, {{"token", token}}, caFile);
}

}  // namespace

void setBrowserOpener(rt::Host& host, BrowserOpener opener) {
  host.service<OpenerSlot>().opener = std::move(opener);
}

void setSignInWait(rt::Host& host, SignInWait wait) {
  host.service<OpenerSlot>().wait = std::move(wait);
}

std::string pkceChallenge(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64Url(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

// Returns the account's address, or "" when the sign-in failed or was given up. The listener is
// bound before the browser opens, because the redirect address needs its port and an early
// redirect must find it listening. Once a refresh token has been issued, the failure exits that
// follow ask the provider to revoke it, so that no unused grant stays behind.
std::string googleSignIn() {
  initCurl();
  const MailHostSettings settings = mailHostSettings();
  const GoogleOAuthSettings& g = settings.google;
  if (g.clientId.empty()) {
    fail(
        "w ustawieniach poczty tej instalacji (plik Poczta.ini w folderze rdzenia, sekcja "
        "[Google]) nie podano identyfikatora klienta.");
    return {};
  }
  for (const std::string* url : {&g.authorizationEndpoint, &g.tokenEndpoint}) {
    if (!endpointAllowed(*url)) {
      fail("adres „" + *url + "” w ustawieniach poczty nie jest adresem https.");
      return {};
    }
  }

  FileDescriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one; getsockname below writes the chosen number back into
  // addr for redirectUri.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (listener.get() < 0 ||
      ::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener.get(), 8) != 0 ||
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    fail("nie można przygotować odbioru odpowiedzi przeglądarki na tym komputerze.");
    return {};
  }
  // The token request has to repeat this exact text, or the provider refuses the code.
  const std::string redirectUri = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
  // state comes back in the redirect and ties it to this attempt. The browser sees only the hash
  // of verifier, so the code alone is not enough to get tokens.
  const std::string state = randomToken();
  const std::string verifier = randomToken();
  // An endpoint that already has a query is extended with "&". access_type "offline" asks for a
  // refresh token, and prompt "consent" makes Google issue one again to a user who agreed before.
  const std::string url = g.authorizationEndpoint +
                          (g.authorizationEndpoint.find('?') == std::string::npos ? "?" : "&") +
                          formText({{"response_type", "code"},
                                    {"client_id", g.clientId},
                                    {"redirect_uri", redirectUri},
                                    {"scope", kScope},
                                    {"state", state},
                                    {"code_challenge", pkceChallenge(verifier)},
                                    {"code_challenge_method", "S256"},
                                    {"access_type", "offline"},
                                    {"prompt", "consent"}});

  BrowserOpener& opener = rt::host().service<OpenerSlot>().opener;
  // With no opener, or one that returns false, the address is printed and the wait still follows,
  // so the user can open it by hand.
  if (!opener || !opener(url)) {
    std::cout << "Aby zalogować się przez Google, otwórz w przeglądarce adres:\n"
              << url << std::endl;
  }
  SignInWait wait = rt::host().service<OpenerSlot>().wait;
  Redirect r;
  // wait(-1) marks the end of waiting. It is sent on the error path too, before the exception
  // travels on, so the callback learns of the end either way.
  try {
    r = waitForRedirect(listener.get(), state, std::max(g.signInSeconds, 1), wait);
  } catch (...) {
    if (wait) wait(-1);
    throw;
  }
  if (wait) wait(-1);
  if (r.kind != Redirect::Kind::Code) return {};

  Form exchange{{"grant_type", "authorization_code"},
                {"code", r.code},
                {"redirect_uri", redirectUri},
                {"client_id", g.clientId},
                {"code_verifier", verifier}};
  if (!g.clientSecret.empty()) exchange.emplace_back("client_secret", g.clientSecret);
  const HttpAnswer a = postForm(g.tokenEndpoint, exchange, settings.caFile);
  if (!a.reached || a.status != 200) {
    fail("serwer Google nie wydał dostępu do poczty, " + refusal(a) + ".");
    return {};
  }
  const auto tokens = parseJsonObject(a.body);
  std::string refresh, email;
  if (tokens) {
    if (auto t = tokens->find("refresh_token"); t != tokens->end()) refresh = t->second;
    if (auto t = tokens->find("id_token"); t != tokens->end()) email = emailOfIdToken(t->second);
  }
  // revoke ignores an empty token, so one call serves both gaps: when only the address is missing,
  // the token already granted is given back.
  if (refresh.empty() || email.empty()) {
    revoke(g, settings.caFile, refresh);
    fail("serwer Google nie podał adresu konta albo trwałego dostępu do poczty.");
    return {};
  }

  auto ini = accountFile();
  try {
    if (!ini) rt::raise("brak folderu rdzenia");
    ini->update(kAccountSection, "Konto", email);
    ini->update(kAccountSection, "Token", core::Aes::fromSettings()->encrypt(refresh));
    // Encrypted again under the lock when the passphrase changed meanwhile.
    ini->save({}, core::sealCredentials([](std::string_view section, std::string_view key) {
                return rt::sameName(section, kAccountSection) && rt::sameName(key, "Token");
              }));
  } catch (const rt::RuntimeError&) {
    revoke(g, settings.caFile, refresh);
    fail("nie można zapisać dostępu do konta w ustawieniach poczty.");
    return {};
  }
  return email;
}

std::string googleAccount() {
  auto ini = accountFile();
  if (!ini || common::isBlank(ini->get(kAccountSection, "Token"))) return {};
  return common::trim(ini->get(kAccountSection, "Konto"));
}

// Asks the provider for a new access token on each call; nothing is cached here. When token is
// empty on return, problem says why. account is filled from the file even when a problem follows.
GoogleAccessToken googleAccessToken() {
  GoogleAccessToken out;
  const MailHostSettings settings = mailHostSettings();
  const GoogleOAuthSettings& g = settings.google;
  auto ini = accountFile();
  std::optional<std::string> refresh;
  if (ini) {
    const std::string stored = common::trim(ini->get(kAccountSection, "Token"));
    if (!stored.empty()) refresh = core::Aes::fromSettings()->decrypt(stored);
    out.account = common::trim(ini->get(kAccountSection, "Konto"));
  }
  if (!refresh || refresh->empty()) {
    out.problem =
        "Program nie ma dostępu do konta Google. Zaloguj się ponownie w ustawieniach poczty "
        "(„Wyloguj”, potem „Zaloguj się przez Google”).";
    return out;
  }
  if (!endpointAllowed(g.tokenEndpoint)) {
    out.problem = "Adres „" + g.tokenEndpoint + "” w ustawieniach poczty nie jest adresem https.";
    return out;
  }
  Form form{
      {"grant_type", "refresh_token"}, {"refresh_token", *refresh}, {"client_id", g.clientId}};
  if (!g.clientSecret.empty()) form.emplace_back("client_secret", g.clientSecret);
  const HttpAnswer a = postForm(g.tokenEndpoint, form, settings.caFile);
  if (a.reached && a.status == 200) {
    if (auto j = parseJsonObject(a.body)) {
      if (auto t = j->find("access_token"); t != j->end()) out.token = t->second;
    }
  }
  if (out.token.empty()) {
    // Status 400 is the answer to a refresh token that is no longer valid, and only a new sign-in
    // helps. Other failures, such as HTTP 503 or no connection, may pass, so they show their
    // reason instead.
    out.problem = a.reached && a.status == 400
                      ? "Dostęp do konta Google wygasł albo został odwołany. Zaloguj się ponownie "
                        "w ustawieniach poczty („Wyloguj”, potem „Zaloguj się przez Google”)."
                      : "Nie można uzyskać dostępu do konta Google, " + refusal(a) + ".";
  }
  return out;
}

// Revokes first, since the token is needed for that and is gone once the keys are removed. A token
// that does not decrypt skips the revocation, but the keys still go.
void googleForgetToken() {
  auto ini = accountFile();
  if (!ini) return;
  const MailHostSettings settings = mailHostSettings();
  const std::string stored = common::trim(ini->get(kAccountSection, "Token"));
  if (!stored.empty()) {
    if (auto refresh = core::Aes::fromSettings()->decrypt(stored)) {
      revoke(settings.google, settings.caFile, *refresh);
    }
  }
  if (!ini->hasKey(kAccountSection, "Token") && !ini->hasKey(kAccountSection, "Konto")) return;
  ini->remove(kAccountSection, "Token");
  ini->remove(kAccountSection, "Konto");
  ini->save();
}

// ---------------------------------------------------------------------------

namespace {

// Collects the members of one JSON object: strings unescaped, numbers and
// true/false/null as text, nested values skipped (as ""), at most 64 levels.
class TopLevelMembers : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::map<std::string, std::string> members;

  bool null() override { return scalar("null"); }
  bool boolean(bool v) override { return scalar(v ? "true" : "false"); }
  bool number_integer(number_integer_t v) override { return scalar(std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(std::to_string(v)); }
  // Takes the number as written, so 1.50 stays "1.50".
  bool number_float(number_float_t, const string_t& written) override { return scalar(written); }
  bool string(string_t& v) override { return scalar(v); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(true); }
  bool key(string_t& k) override {
    if (m_depth == 1) m_key = k;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool scalar(const std::string& text) {
    // For {"a":{"b":1},"c":2} the members are a = "" and c = "2": open stores the empty text, and
    // b, at level 2, is passed over. A repeated name keeps its last value. At level 0 the result
    // is false, which rejects a bare text or number.
    if (m_depth == 1) members[m_key] = text;
    return m_depth >= 1;
  }
  bool open(bool object) {
    if (m_depth == 0 && !object) return false;
    if (m_depth == 1) members[m_key] = "";
    return ++m_depth <= 64;
  }
  bool close() {
    --m_depth;
    return true;
  }
  int m_depth = 0;
  std::string m_key;
};

}  // namespace

// A handler that returns false ends the parse, so broken JSON, a top level that is not an object
// and nesting beyond 64 levels all give nullopt. An empty object gives an empty map.
std::optional<std::map<std::string, std::string>> parseJsonObject(std::string_view text) {
  TopLevelMembers sax;
  if (!nlohmann::json::sax_parse(text, &sax)) return std::nullopt;
  return std::move(sax.members);
}

}  // namespace services

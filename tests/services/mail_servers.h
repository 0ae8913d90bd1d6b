// The mail servers of mail_servers.py for tests that send real mail: one
// process per test suite with SMTP sinks, a POP3 responder and an OAuth
// stand-in on loopback, and a certificate made by openssl req in its folder.
// OPCJE_MAIL_SERVERS names the script.
#pragma once

#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/core/ini_file.h"
#include "host/services/google_signin.h"
#include "tests/fixtures/host_fixture.h"
#include "tests/fixtures/temp_folder.h"

extern char** environ;

namespace testing_mail {

namespace fs = std::filesystem;
using Event = std::map<std::string, std::string>;

inline constexpr const char* kLogin = "jan@test.pl";
inline constexpr const char* kPassword = "Sekret-Pa55-XYZ";
inline constexpr const char* kGoogleAccount = "anna.nowak@gmail.com";

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The servers, shared by every test of this file.
struct Servers {
  fs::path dir;
  pid_t pid = -1;
  std::map<std::string, int> ports;
  std::string startProblem;

  // With `implicitTls` also the SMTPS server on 127.0.0.2:465, which only
  // one test process at a time can have.
  void start(bool implicitTls) {
    dir = testing_host::makeTempFolder("opcje-mail");
    if (dir.empty()) {
      startProblem = "no folder";
      return;
    }
    const std::string req =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
        " -addext subjectAltName=DNS:localhost,IP:127.0.0.1,IP:127.0.0.2"
        " -keyout '" +
        (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() + "' >/dev/null 2>&1";
    if (std::system(req.c_str()) != 0) {
      startProblem = "openssl req failed";
      return;
    }
    const std::string log = (dir / "servers.log").string();
    std::string python = "/usr/bin/python3", script = OPCJE_MAIL_SERVERS;
    std::string d = dir.string(), cert = (dir / "cert.pem").string(),
                key = (dir / "key.pem").string(), smtps = "smtps";
    char* argv[] = {python.data(), script.data(), d.data(),
                    cert.data(),   key.data(),    implicitTls ? smtps.data() : nullptr,
                    nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    const int rc = posix_spawn(&pid, python.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
      startProblem = "cannot start /usr/bin/python3";
      pid = -1;
      return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(dir / "ports.json")) {
      if (std::chrono::steady_clock::now() > until || waitpid(pid, nullptr, WNOHANG) == pid) {
        startProblem = "servers did not start: " + slurp(log);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    auto parsed = services::parseJsonObject(slurp(dir / "ports.json"));
    for (const auto& [k, v] : *parsed) ports[k] = std::stoi(v);
  }

  void stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (!dir.empty()) fs::remove_all(dir);
    *this = Servers();
  }
};

inline Servers& servers() {
  static Servers s;
  return s;
}

// Events the servers logged after `offset` bytes of their log, parsed.
inline std::vector<Event> eventsSince(std::size_t offset) {
  std::vector<Event> out;
  const std::string all = slurp(servers().dir / "events.jsonl");
  std::istringstream lines(all.substr(std::min(offset, all.size())));
  for (std::string line; std::getline(lines, line);) {
    if (auto e = services::parseJsonObject(line)) out.push_back(*e);
  }
  return out;
}

// The browser of a sign-in: follows the authorization address, through the
// stand-in's redirect, to the program's loopback listener.
inline std::thread followInBrowser(const std::string& url) {
  return std::thread([url] {
    CURL* h = curl_easy_init();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(
        h, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 20L);
    curl_easy_perform(h);
    curl_easy_cleanup(h);
  });
}

// A host test over the running mail servers: they start once for the test
// suite; each test counts the events logged before it and finds the
// installation's mail settings (Poczta.ini) pointing at the stand-ins: their
// certificate and the Google sign-in, token, revocation and SMTP endpoints.
class MailServersTest : public testing_host::HostFixture {
 protected:
  static void SetUpTestSuite() { servers().start(false); }
  static void TearDownTestSuite() { servers().stop(); }

  void SetUp() override {
    HostFixture::SetUp();
    ASSERT_EQ(servers().startProblem, "");
    m_eventsAtStart = slurp(servers().dir / "events.jsonl").size();
    const std::string oauth = "http://127.0.0.1:" + std::to_string(servers().ports["oauth"]);
    hostSettings("Połączenie", "PlikCA", (servers().dir / "cert.pem").string());
    hostSettings("Google", "IdentyfikatorKlienta", "klient-testowy");
    hostSettings("Google", "AdresAutoryzacji", oauth + "/auth");
    hostSettings("Google", "AdresTokenu", oauth + "/token");
    hostSettings("Google", "AdresOdwolania", oauth + "/revoke");
    hostSettings("Google", "SerwerSmtp", "127.0.0.1");
    hostSettings("Google", "PortSmtp", std::to_string(servers().ports["xoauth2"]));
  }

  // One key of the installation's mail settings.
  void hostSettings(const char* section, const char* key, const std::string& value) {
    auto ini = core::IniFile::create();
    ini->load(coreFolder() / "Poczta.ini");
    ini->update(section, key, value);
    ini->save();
  }

  std::size_t m_eventsAtStart = 0;
};

}  // namespace testing_mail

// The Google sign-in of the mail component: OAuth 2.0 for programs installed
// on a desktop. The program listens on 127.0.0.1 on a port the system picks,
// opens the system browser at the authorization endpoint with a random
// `state` and a PKCE challenge (S256), takes the code from the browser's
// redirect to the loopback address, and exchanges it, with the verifier, for
// tokens at the token endpoint. The signed-in address comes from the ID
// token, received straight from the token endpoint.
//
// Only the refresh token is kept, encrypted with the credential cipher, in
// the [KontoGoogle] section of the installation's mail settings
// (mail_host_settings.h), and only once the whole sign-in has succeeded: an
// abandoned sign-in (the user refused, closed the browser, or nothing came
// back within the configured time) leaves nothing stored. Sending asks for a
// fresh access token each time. Tokens are never logged or shown.
//
// The endpoints must be https, or http on the loopback address (a local
// stand-in); anything else is refused before connecting.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "host/runtime/host.h"

namespace services {

// Opens the system browser at the address; false when it could not. The
// reference host puts one in place; without one the address is printed on
// standard output for the user to open.
using BrowserOpener = std::function<bool(const std::string& url)>;
void setBrowserOpener(rt::Host& host, BrowserOpener opener);

// Called about ten times a second while the sign-in waits for the browser,
// with the whole seconds left; false cancels the sign-in (as abandoned).
// Called once more with -1 when the wait is over, whatever its end. The
// reference host shows a window with "Anuluj" and keeps its windows
// responsive meanwhile; without one the wait is not interrupted.
using SignInWait = std::function<bool(int secondsLeft)>;
void setSignInWait(rt::Host& host, SignInWait wait);

// Runs the whole sign-in and keeps the token. The signed-in address, or ""
// when the user did not sign in. A failure the user did not choose (no
// client id configured, an endpoint that does not answer, a refused code) is
// shown with Niepowodzenie before "" is returned; an abandoned sign-in shows
// nothing.
std::string googleSignIn();

// The address of the stored Google account; "" when none is stored.
std::string googleAccount();

struct GoogleAccessToken {
  std::string token;    // "" when none could be had
  std::string account;  // the stored address
  std::string problem;  // why not, in Polish
};
// A fresh access token from the stored refresh token.
GoogleAccessToken googleAccessToken();

// Revokes the stored token at the revocation endpoint and forgets it; it is
// forgotten even when the revocation fails or there is no network.
void googleForgetToken();

// Helpers with their own contracts, exposed for their tests.
//
// The PKCE S256 challenge of a verifier: Base64url of its SHA-256, unpadded.
std::string pkceChallenge(std::string_view verifier);
// A JSON object of one level: member names to their values as text
// (strings unescaped, numbers, true/false/null as written); nested objects
// and arrays are skipped. Nothing for a text that is not one JSON object.
std::optional<std::map<std::string, std::string>> parseJsonObject(std::string_view text);

}  // namespace services

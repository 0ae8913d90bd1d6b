// One e-mail as the mail component sends it: the envelope (sender and every
// recipient, blind copies included) and the message text in Internet format
// (MIME, UTF-8, CR LF line ends), ready for SMTP.
//
// Headers carry no line break of their own: an address or a name with a
// control character is refused, never passed through, so no text typed by a
// user can add a header or a recipient.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace services {

struct MailMessage {
  std::string fromName;     // display name of the sender, may be ""
  std::string fromAddress;  // the sender's address
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::vector<std::string> bcc;  // in the envelope only, never in a header
  std::string subject;
  std::string body;       // plain text; any line ends
  bool receipts = false;  // ask for delivery and read receipts
};

// Why the address cannot be used, as the user reads it; nothing when it is a
// plain ASCII address "local@domain" without blanks, control characters or
// any of <>()[]\,;:".
std::optional<std::string> addressProblem(std::string_view address);

// The subject or a display name as a header shows it: printable ASCII as it
// is, anything else as RFC 2047 encoded words (UTF-8, Base64), each at most
// 75 characters, folded onto continuation lines. Characters are never split
// between words.
std::string encodeHeaderText(std::string_view text);

// The first problem of the message as the user reads it (a bad address, no
// recipient, a control character in the subject or the name); nothing when
// it can be sent.
std::optional<std::string> messageProblem(const MailMessage& m);

// The message in Internet format: Date (UTC), From, To, Cc, Subject,
// Message-ID (random, at the sender's domain), MIME-Version, the receipt
// headers when asked, and the body as UTF-8 text in Base64. Call only for a
// message without problems.
std::string buildMimeMessage(const MailMessage& m, std::time_t now);

// Every envelope recipient once, in order: to, cc, bcc.
std::vector<std::string> envelopeRecipients(const MailMessage& m);

}  // namespace services

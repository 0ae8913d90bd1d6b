// Questions and messages of the common-functions library: Pytanie asks a
// yes/no question, Niepowodzenie tells the user that something failed,
// Informacja tells how something went. All go
// through the Dialogs service of the current host, so the reference host can
// show real message boxes and the tests can script the answers.
//
// Headless, ScriptedDialogs answers questions from a queue and records every
// text verbatim, in order (CR and LF included), so a test can assert what the
// user would have read. A question nobody scripted an answer for is a fault of
// the test, not a silent "no": it throws UnscriptedQuestion, which is not a
// run-time error and therefore passes through protected blocks.
#pragma once

#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/runtime/host.h"

namespace common {

// The host's dialogs. The base class has no window to show anything in: a
// question or a message reaching it is a run-time error carrying the text.
// Hosts and tests put their own in place with installDialogs.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Asks a yes/no question; true for yes.
  virtual bool ask(const std::string& text);
  // Shows a failure message; returns when the user has closed it.
  virtual void fail(const std::string& text);
  // Asks a question with "Tak", "Nie" and "Anuluj" (closing the question
  // without an answer is Anuluj).
  enum class Answer { Yes, No, Cancel };
  virtual Answer askOrCancel(const std::string& text);
  // Shows an information (how something went); returns when the user has
  // closed it.
  virtual void inform(const std::string& text);
};

// Puts `dialogs` in place as the host's dialogs.
void installDialogs(rt::Host& host, std::shared_ptr<Dialogs> dialogs);
// The dialogs of the host (the window-less base when none were installed).
Dialogs& dialogsOf(rt::Host& host);

// Asks the question through the current host's dialogs; true for yes. The
// text may hold CR or CR LF line breaks; it is passed on unchanged.
bool Pytanie(const std::string& text);
// Shows the failure message through the current host's dialogs.
void Niepowodzenie(const std::string& text);
// Asks with "Tak", "Nie" and "Anuluj" through the current host's dialogs.
Dialogs::Answer PytanieZAnulowaniem(const std::string& text);
// Shows the information through the current host's dialogs.
void Informacja(const std::string& text);

// A question reached scripted dialogs that had no answer left for it.
class UnscriptedQuestion : public std::logic_error {
 public:
  explicit UnscriptedQuestion(const std::string& question);
  const std::string& question() const { return m_question; }

 private:
  std::string m_question;
};

class ScriptedDialogs : public Dialogs {
 public:
  enum class Kind { Question, Message, Information };
  struct Entry {
    Kind kind;
    std::string text;
    bool answer = false;  // the answer given, for questions
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  // Queues the answer to the next question not yet answered. A cancel
  // answers a yes/no question as no.
  ScriptedDialogs& answer(bool yes);
  ScriptedDialogs& yes() { return answer(true); }
  ScriptedDialogs& no() { return answer(false); }
  ScriptedDialogs& cancel();

  bool ask(const std::string& text) override;
  void fail(const std::string& text) override;
  Answer askOrCancel(const std::string& text) override;
  void inform(const std::string& text) override;

  // Everything asked and shown, in order.
  const std::vector<Entry>& record() const { return m_record; }
  // The texts of the questions, or of the messages, in order.
  std::vector<std::string> questions() const;
  std::vector<std::string> messages() const;
  // The texts of the informations, in order.
  std::vector<std::string> informations() const;
  // Answers queued but not asked for.
  std::size_t unusedAnswers() const { return m_answers.size(); }
  // Questions asked when no answer was queued, in order. Kept apart from the
  // record so that a check at the end of a test still sees them when code
  // under test caught the exception and went on.
  const std::vector<std::string>& unscriptedQuestions() const { return m_unscripted; }
  // Forgets the record, the queued answers and the unscripted questions.
  void clear();

 private:
  Answer next(const std::string& text);
  std::deque<Answer> m_answers;
  std::vector<Entry> m_record;
  std::vector<std::string> m_unscripted;
};

}  // namespace common

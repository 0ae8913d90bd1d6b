/*
 * Routes questions and messages from the free functions to whichever Dialogs object the host's
 * slot holds. The base class answers each of them with a run-time error carrying the text, so a
 * host has to install its own object to show something. ScriptedDialogs is the headless one:
 * questions take answers from the front of a queue, and what was asked or shown goes into one
 * ordered record that the list getters filter by kind.
 */
#include "host/common/dialogs.h"

#include "host/runtime/error.h"

namespace common {

namespace {

// The host keeps its dialogs behind one slot, so that a host or a test can
// put another implementation in place at any time.
struct DialogsSlot {
  // Not null at any point: installDialogs swaps a null argument for a new base object, so callers
  // use the pointer unchecked.
  std::shared_ptr<Dialogs> dialogs = std::make_shared<Dialogs>();
};

}  // namespace

bool Dialogs::ask(const std::string& text) {
  rt::raise("Program nie może zadać pytania, bo nie ma okien dialogowych: " + text);
}

void Dialogs::fail(const std::string& text) {
  rt::raise("Program nie może pokazać komunikatu, bo nie ma okien dialogowych: " + text);
}

Dialogs::Answer Dialogs::askOrCancel(const std::string& text) {
  rt::raise("Program nie może zadać pytania, bo nie ma okien dialogowych: " + text);
}

void Dialogs::inform(const std::string& text) {
  rt::raise("Program nie może pokazać informacji, bo nie ma okien dialogowych: " + text);
}

void installDialogs(rt::Host& host, std::shared_ptr<Dialogs> dialogs) {
  host.service<DialogsSlot>().dialogs = dialogs ? std::move(dialogs) : std::make_shared<Dialogs>();
}

// The reference does not keep the object alive; installing other dialogs may end its life, which
// is why the functions below copy the shared pointer instead.
Dialogs& dialogsOf(rt::Host& host) {
  return *host.service<DialogsSlot>().dialogs;
}

bool Pytanie(const std::string& text) {
  // Keep the dialogs alive through the call: an answer may install others.
  std::shared_ptr<Dialogs> d = rt::host().service<DialogsSlot>().dialogs;
  return d->ask(text);
}

void Niepowodzenie(const std::string& text) {
  std::shared_ptr<Dialogs> d = rt::host().service<DialogsSlot>().dialogs;
  d->fail(text);
}

Dialogs::Answer PytanieZAnulowaniem(const std::string& text) {
  std::shared_ptr<Dialogs> d = rt::host().service<DialogsSlot>().dialogs;
  return d->askOrCancel(text);
}

void Informacja(const std::string& text) {
  std::shared_ptr<Dialogs> d = rt::host().service<DialogsSlot>().dialogs;
  d->inform(text);
}

UnscriptedQuestion::UnscriptedQuestion(const std::string& question)
    : std::logic_error("Pytanie bez przygotowanej odpowiedzi: " + question), m_question(question) {}

ScriptedDialogs& ScriptedDialogs::answer(bool yes) {
  m_answers.push_back(yes ? Answer::Yes : Answer::No);
  return *this;
}

ScriptedDialogs& ScriptedDialogs::cancel() {
  m_answers.push_back(Answer::Cancel);
  return *this;
}

// Both question forms come through here, so they share one queue and are answered strictly in the
// order asked.
ScriptedDialogs::Answer ScriptedDialogs::next(const std::string& text) {
  if (m_answers.empty()) {
    // Recorded before the throw, so the question appears in questions() as well as in
    // unscriptedQuestions().
    m_record.push_back(Entry{Kind::Question, text, false});
    m_unscripted.push_back(text);
    throw UnscriptedQuestion(text);
  }
  const Answer a = m_answers.front();
  m_answers.pop_front();
  // The record holds only yes or not yes: queued answers Yes, No, Cancel are stored as true,
  // false, false.
  m_record.push_back(Entry{Kind::Question, text, a == Answer::Yes});
  return a;
}

bool ScriptedDialogs::ask(const std::string& text) {
  // Cancel counts as no here, because a yes/no caller has no third outcome.
  return next(text) == Answer::Yes;
}

ScriptedDialogs::Answer ScriptedDialogs::askOrCancel(const std::string& text) {
  return next(text);
}

void ScriptedDialogs::fail(const std::string& text) {
  m_record.push_back(Entry{Kind::Message, text, false});
}

void ScriptedDialogs::inform(const std::string& text) {
  m_record.push_back(Entry{Kind::Information, text, false});
}

std::vector<std::string> ScriptedDialogs::questions() const {
  std::vector<std::string> out;
  for (const Entry& e : m_record) {
    if (e.kind == Kind::Question) out.push_back(e.text);
  }
  return out;
}

std::vector<std::string> ScriptedDialogs::messages() const {
  std::vector<std::string> out;
  for (const Entry& e : m_record) {
    if (e.kind == Kind::Message) out.push_back(e.text);
  }
  return out;
}

std::vector<std::string> ScriptedDialogs::informations() const {
  std::vector<std::string> out;
  for (const Entry& e : m_record) {
    if (e.kind == Kind::Information) out.push_back(e.text);
  }
  return out;
}

void ScriptedDialogs::clear() {
  m_answers.clear();
  m_record.clear();
  m_unscripted.clear();
}

}  // namespace common

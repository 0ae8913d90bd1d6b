/*
 * Builds a message box for a question or a message, runs it with exec, and turns the clicked
 * button into the answer. The buttons are added by hand, so their Polish captions do not depend on
 * Qt's translations. fail and inform differ in icon and title and share tell.
 */
#include "gui/qt/qt_dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace gui {

QString messageText(const std::string& text) {
  QString s = QString::fromStdString(text);
  // CR LF goes first: with lone CRs replaced first, "a\r\nb" would show two line breaks instead of
  // one.
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

bool QtDialogs::ask(const std::string& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Pytanie"), messageText(text),
                  QMessageBox::NoButton, QApplication::activeWindow());
  QPushButton* yes = box.addButton(QStringLiteral("Tak"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("Nie"), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  // Escape or closing the box counts as Nie, so the result is true only after a click on Tak.
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

common::Dialogs::Answer QtDialogs::askOrCancel(const std::string& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Pytanie"), messageText(text),
                  QMessageBox::NoButton, QApplication::activeWindow());
  QPushButton* yes = box.addButton(QStringLiteral("Tak"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("Nie"), QMessageBox::NoRole);
  QPushButton* cancel = box.addButton(QStringLiteral("Anuluj"), QMessageBox::RejectRole);
  box.setDefaultButton(yes);
  // Escape and closing the box act as Anuluj, which the final return below covers.
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == yes) return Answer::Yes;
  if (box.clickedButton() == no) return Answer::No;
  return Answer::Cancel;
}

namespace {

void tell(QMessageBox::Icon icon, const QString& title, const std::string& text) {
  QMessageBox box(icon, title, messageText(text), QMessageBox::NoButton,
                  QApplication::activeWindow());
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.exec();
}

}  // namespace

void QtDialogs::fail(const std::string& text) {
  tell(QMessageBox::Warning, QStringLiteral("Niepowodzenie"), text);
}

void QtDialogs::inform(const std::string& text) {
  tell(QMessageBox::Information, QStringLiteral("Informacja"), text);
}

}  // namespace gui

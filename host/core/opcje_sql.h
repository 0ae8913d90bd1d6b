// OpcjeSQL: the SQL-connection options of the core library, made by the
// options object's init and read through its accessor Sql. They say where the
// company tables live when they are not DBF files: an SQLite file or a
// PostgreSQL server.
//
// Stored by the options base class with its own options, in the section "SQL"
// of the shared settings object:
//
//   [SQL]
//   Rodzaj=dbf|sqlite|postgresql
//   PlikSQLite=<path of the SQLite database file>
//   Serwer=<host name>
//   Port=<number>
//   Baza=<database name>
//   Uzytkownik=<user name>
//   Hasło=<the password's stored form, see aes.h>
//
// A key that is absent or empty keeps the member's value. A save writes a key
// only when its value differs from the one the last load gave (the password
// compared in clear), so what another workstation changed since is left as
// the file has it. The password is
// never held in clear: the object keeps its stored form, encrypted with the
// credential cipher, and decrypts it only when asked (ZdekodujHaslo). A stored
// form that cannot be decrypted is kept and written back unchanged, so
// nothing is lost; hasloNieczytelne tells the host about it.
#pragma once

#include <memory>
#include <string>

#include "host/core/aes.h"
#include "host/core/ini_file.h"
#include "host/core/wczytane_klucze.h"
#include "host/runtime/object.h"

extern "C" rt::ClassObject* OPCJESQL();

namespace core {

class OpcjeSQL : public rt::Object {
 public:
  RT_CLASS(OPCJESQL)

  // Kind of storage: "dbf" (tables as files, the default), "sqlite" or
  // "postgresql".
  std::string cRodzaj = "dbf";
  std::string cPlikSQLite;
  std::string cSerwer = "localhost";
  double nPort = 5432;
  std::string cBaza;
  std::string cUzytkownik;

  // Sets the defaults above and forgets the password. Runs on `new`.
  void init();

  // Stores the password (surrounding blanks kept) in encrypted form; the
  // empty text clears it.
  void ZakodujHaslo(const std::string& clear);
  // The password in clear; "" when none is set or the stored form cannot be
  // decrypted under any passphrase of the installation.
  std::string ZdekodujHaslo() const;
  // True when a password is stored (readable or not).
  bool maHaslo() const { return !m_hasloZapisane.empty(); }
  // True when a stored password cannot be decrypted under any passphrase of the installation.
  bool hasloNieczytelne() const;

  // Reads the section "SQL" (absent or empty keys keep their member).
  void wczytaj(const IniFile& ini);
  // Writes the keys of the section "SQL" changed since the load; a password
  // cleared removes the key "Hasło".
  void zapisz(IniFile& ini);
  // Once the settings object zapisz wrote into is saved: what it wrote counts
  // as loaded.
  void zapisane();

 private:
  const Aes& cipher() const;
  std::string portText() const;
  bool hasloJakWczytane() const;
  std::string m_hasloZapisane;
  WczytaneKlucze m_wczytane;
  Wczytanie m_hasloWczytane = Wczytanie::NieCzytany;
  std::string m_hasloZPliku;  // the stored form the last load gave
  mutable std::shared_ptr<Aes> m_aes;
};

}  // namespace core

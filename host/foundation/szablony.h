// The settlement template store of the foundation library: the texts the
// host prints on its settlement documents. The signature of settlement
// documents, and the title, header and footer of the interest note and of the
// payment demand:
//
//   RPodpis                          signature
//   RNTytul, RNNaglowek, RNStopka    interest note
//   RWTytul, RWNaglowek, RWStopka    payment demand
//
// `new` gives an empty store, `load` fills it from the company's file,
// `Save` writes it back. The file is "Szablony.ini" in the data folder of the
// accounting year (host public variable KatalogDanych), section [Szablony],
// one key per member named as the member. On disk it is in code page 852;
// every value is the text between double quotes with backslash, CR and LF
// written as \\, \r and \n, so line breaks, ";", "=", quotes and blanks at
// either end come back exactly as they were saved. A value without the
// quotes (a line written by hand) is taken as written.
//
// Saving merges with the file as it is on disk: under the settings file's
// lock the file is read again, only the members that differ from what `load`
// gave are written, and the file is replaced atomically (core::IniFile). So a
// page that changes the signature keeps the note texts another page or
// workstation saved in between. A store saved without a load writes every
// member.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/ini_file.h"
#include "host/runtime/object.h"

extern "C" rt::ClassObject* SZABLONY();

namespace foundation {

class Szablony : public rt::Object {
 public:
  RT_CLASS(SZABLONY)

  // The store's file: KatalogDanych + "Szablony.ini"; empty when the host
  // has no data folder.
  static std::filesystem::path plik();

  // Fills every member from the file. A missing file, section or key gives
  // "", and so does a host without a data folder. Never raises for the
  // file's content.
  void load();
  // Writes the members that changed since load (every member without a
  // load) and keeps the rest of the file. A host without a data folder, or a
  // file that cannot be written, is a run-time error naming the file; the
  // file on disk is then unchanged.
  //
  // `whileLocked`, when given, runs with the texts written (their member
  // names, which are their keys in the file, and their texts before and
  // after) while the file is still locked, so what belongs to the save, its
  // entry in the history of changes, is done under the same lock.
  struct ZapisanyTekst {
    std::string member;
    std::string before;
    std::string after;
  };
  using PoZapisie = std::function<void(const std::vector<ZapisanyTekst>&)>;
  void Save(const PoZapisie& whileLocked = {});

  // The stored form of a text: one line between double quotes, backslash,
  // CR and LF written as \\, \r, \n. And the text of a stored value; a value
  // without the quotes is the text as written.
  static std::string postacZapisana(const std::string& text);
  static std::string tekstZapisu(const std::string& stored);

  std::string RPodpis;
  std::string RNTytul;
  std::string RNNaglowek;
  std::string RNStopka;
  std::string RWTytul;
  std::string RWNaglowek;
  std::string RWStopka;

 private:
  std::shared_ptr<core::IniFile> m_ini;  // the file as loaded; null before load
  std::vector<std::string> m_loaded;     // the members as load gave them, in table order
};

}  // namespace foundation

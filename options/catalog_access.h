// Reads and writes the targets of catalogue rows (katalog.h) for one options
// object: a row's value from and to its member, public variable, accessor,
// payroll rules member, translation language or month number, decoded from
// and encoded to its stored text, under its read and write rules. Loading
// and saving (opcje.cpp) run the catalogue through it step by step.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/core/ini_file.h"
#include "host/runtime/object.h"
#include "options/katalog.h"
#include "options/opcje.h"

namespace options {

struct CatalogAccess {
  explicit CatalogAccess(Opcje& opcje) : o(opcje) {}
  Opcje& o;

  // The member a row of the options object names; a run-time error when the
  // class has none of that name.
  const rt::MemberInfo& member(const Wiersz& w);
  // The payroll rules set; a run-time error when there is none.
  rt::Object& rulesSet();

  rt::Value get(const Wiersz& w);
  void set(const Wiersz& w, const rt::Value& v);

  // The value a stored text gives under the row's encoding; nothing when it
  // cannot be decoded.
  std::optional<rt::Value> decode(const Wiersz& w, const std::string& stored);
  std::string encode(const Wiersz& w, const rt::Value& v);

  // Reads one row under its read rule. A stored text that cannot be decoded
  // leaves the target alone and is listed in nieodczytaneKlucze().
  void read(const core::IniFile& ini, const Wiersz& w, double rok);
  // What a target holds, to tell later whether it changed. A rules object
  // can be changed in place, so it counts by its stored form.
  rt::Value kept(const Wiersz& w);
  // True when the last load could not read this key and its target still
  // holds the value it kept then.
  bool keepsUnreadable(const Wiersz& w, const std::string& section, const std::string& key);
  // What the last load gave the row.
  Opcje::Wczytany& record(const Wiersz& w);
  // Writes one row under its write rule when this process changed its value
  // since the load (see Opcje::zapiszZmiany); a text with a line break is a
  // run-time error naming the option.
  void write(core::IniFile& ini, const Wiersz& w, double rok);

  // Once the files are saved, the rows written count as loaded with the
  // values written.
  void commit();

  // Every row of a step of loading, in catalogue order.
  void readStep(const core::IniFile& ini, KrokOdczytu step);
  // Every row of a step of saving, in its order of writing.
  void writeStep(core::IniFile& ini, KrokZapisu step);

  // The accounting year of the public variable RokKsiegowy (0 when unset).
  static double year();

  std::vector<std::pair<std::size_t, Opcje::Wczytany>> m_written;
};

}  // namespace options

// The automatic posting module of the foundation library and its rule-edit
// dialog.
//
// KSIEGOWANIEAUTOMATYCZNE() defines the module's classes: the by-name class
// "KsiegowanieAutomatyczne" and the dialog "EdycjaRegulyKsiegowan". Callers
// that do not link this library call the host function
// "KsiegowanieAutomatyczne" (put in place by installPlatform) and then find
// "EdycjaRegulyKsiegowan" in the runtime's class registry.
//
// EdycjaRegulyKsiegowan is a modal window that edits one posting rule, a
// record of REGKS. It is made with the by-name `new` and four arguments:
//   title, the work area in which REGKS is open, the record number of the
//   rule (nothing for a new rule), the browser the dialog is opened from.
// It shows itself at once and returns; the caller then sends
// ksiegujAutomatycznie(l) and rozrachunkiAutomatycznie(l), which show or hide
// the fields of KONTO (posting) and ROZRACH (settlement), and sets bNaOk, a
// callback evaluated after a confirmed save.
//
// Confirming ("Zapisz") checks the input (a symbol is required, texts fit
// their fields and hold only characters the table can store, numbers are
// whole, not negative and fit their fields) and tells the user what is wrong
// with Niepowodzenie, the dialog staying open with the focus in the bad field. Then it writes the
// rule: a new record is appended, an edited record is written under its record lock (a record
// locked by another workstation is not written and the user is told; the
// dialog stays open). Hidden number fields are not written. After the write
// bNaOk runs and the dialog closes. "Anuluj" and the close box close it
// without writing. The selection of work areas is the same afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/core/widgets.h"
#include "host/core/windows.h"

extern "C" rt::ClassObject* KSIEGOWANIEAUTOMATYCZNE();
extern "C" rt::ClassObject* EDYCJAREGULYKSIEGOWAN();

namespace foundation {

// The automatic posting module. Its class function defines the rule-edit
// dialog as well; the module has no state of its own.
class KsiegowanieAutomatyczne : public rt::Object {
 public:
  RT_CLASS(KSIEGOWANIEAUTOMATYCZNE)
};

class EdycjaRegulyKsiegowan : public core::OknoModalne {
 public:
  RT_CLASS(EDYCJAREGULYKSIEGOWAN)

  // The C++ face of the by-name `new`: builds and shows the dialog.
  static std::shared_ptr<EdycjaRegulyKsiegowan> make(const std::string& title, int workArea,
                                                     std::optional<std::uint32_t> recno,
                                                     const rt::Value& browser = {});

  void ksiegujAutomatycznie(bool on);
  void rozrachunkiAutomatycznie(bool on);
  // Evaluated with no arguments after a confirmed save.
  rt::Value bNaOk;

  // What "Zapisz" does: checks, writes, runs bNaOk, closes. False (the
  // dialog stays open) when the input was refused or the record is locked.
  bool zatwierdz();
  // What "Anuluj" does: closes without writing.
  void anuluj();

  int workArea() const { return m_area; }
  // The edited record, or nothing for a new rule.
  std::optional<std::uint32_t> recno() const { return m_recno; }
  const rt::Value& browser() const { return m_browser; }

  // The fields, for views and tests.
  core::PoleTekstowe& poleSymbol() const { return *m_symbol; }
  core::PoleTekstowe& poleWarunek() const { return *m_warunek; }
  core::PoleLiczby& poleKonto() const { return *m_konto; }
  core::PoleLiczby& poleRozrach() const { return *m_rozrach; }
  core::PoleTekstowe& poleOpis() const { return *m_opis; }
  core::ProstyPrzycisk& przyciskZapisz() const { return *m_zapisz; }
  core::ProstyPrzycisk& przyciskAnuluj() const { return *m_anuluj; }

  void initArgs(rt::Args& args) override;
  void destroy() override;

 private:
  void build(const std::string& title, int workArea, std::optional<std::uint32_t> recno,
             const rt::Value& browser);
  bool refuse(core::Widget& field, const std::string& message);
  bool check();
  bool write();

  int m_area = 0;
  std::optional<std::uint32_t> m_recno;
  rt::Value m_browser;
  bool m_ksieguj = false;
  bool m_rozrachunki = false;
  std::shared_ptr<core::PoleTekstowe> m_symbol;
  std::shared_ptr<core::PoleTekstowe> m_warunek;
  std::shared_ptr<core::Napis> m_kontoLabel;
  std::shared_ptr<core::PoleLiczby> m_konto;
  std::shared_ptr<core::Napis> m_rozrachLabel;
  std::shared_ptr<core::PoleLiczby> m_rozrach;
  std::shared_ptr<core::PoleTekstowe> m_opis;
  std::shared_ptr<core::ProstyPrzycisk> m_zapisz;
  std::shared_ptr<core::ProstyPrzycisk> m_anuluj;
  // A shown dialog keeps itself alive until it is closed: nobody else holds it.
  std::shared_ptr<EdycjaRegulyKsiegowan> m_self;
};

}  // namespace foundation

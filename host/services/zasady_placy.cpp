/*
 * Keeps named payroll numbers in an ordered list, turns them into XML or Base64 and back, and
 * merges three such lists into the one in force. Base64 and file input both go through zXml, which
 * checks each entry and stores it with ustawParametr, so a name occurs once whatever its letter
 * case. The two extern "C" functions offer the classes to the runtime, with lambdas that convert
 * arguments and results. Failures are reported with rt::raise, and the code after such a call
 * counts on it not returning.
 */
#include "host/services/zasady_placy.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/common/text.h"
#include "host/core/base64.h"
#include "host/runtime/args.h"
#include "host/runtime/names.h"

namespace {

using services::ZasadyPlacy;
using services::ZasadyPlacyZestaw;

using rt::textArg;

}  // namespace

// The slot is static so that every call hands the same one to defineClassOnce.
extern "C" rt::ClassObject* ZASADYPLACY() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<ZasadyPlacy>("ZasadyPlacy", nullptr)
        .method("parametr",
                [](ZasadyPlacy& z, rt::Args& a) {
                  auto v = z.parametr(textArg(a, 0));
                  // An unknown name gives an empty Value, so the caller can tell a missing
                  // parameter from one set to 0.
                  return v ? rt::Value(*v) : rt::Value();
                })
        .method("ustawParametr",
                [](ZasadyPlacy& z, rt::Args& a) {
                  // Without a second argument the parameter is set to 0; it is not removed.
                  z.ustawParametr(textArg(a, 0), a.size() > 1 ? a[1].asNumber() : 0.0);
                  return rt::Value();
                })
        .method("nazwyParametrow",
                [](ZasadyPlacy& z, rt::Args&) {
                  auto names = rt::makeArray();
                  for (const auto& p : z.parametry()) names->push_back(p.first);
                  return rt::Value(names);
                })
        .classMethod("WczytajZB64",
                     [](rt::ClassObject&, rt::Args& a) {
                       return rt::Value(ZasadyPlacy::WczytajZB64(textArg(a, 0)));
                     })
        .classMethod("ZapiszDoB64",
                     [](rt::ClassObject&, rt::Args& a) {
                       // Checked before the conversion to ZasadyPlacy; an absent or empty argument
                       // gives the same "" as rules without parameters.
                       if (a.empty() || a[0].isNothing()) return rt::Value(std::string());
                       return rt::Value(ZasadyPlacy::ZapiszDoB64(a[0].as<ZasadyPlacy>().get()));
                     })
        .classMethod("WczytajZPliku",
                     [](rt::ClassObject&, rt::Args& a) {
                       return rt::Value(ZasadyPlacy::WczytajZPliku(textArg(a, 0)));
                     })
        .finish();
  });
}

extern "C" rt::ClassObject* ZASADYPLACYZESTAW() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<ZasadyPlacyZestaw>("ZasadyPlacyZestaw", nullptr)
        .member("oFirmy", &ZasadyPlacyZestaw::oFirmy)
        .member("oGlowne", &ZasadyPlacyZestaw::oGlowne)
        .member("oDomyslne", &ZasadyPlacyZestaw::oDomyslne)
        .member("oAktualne", &ZasadyPlacyZestaw::oAktualne)
        .method("init", &ZasadyPlacyZestaw::init)
        .method("uaktualnij", &ZasadyPlacyZestaw::uaktualnij)
        .finish();
  });
}

namespace services {

// A linear search may stop at the first match because ustawParametr never adds a second entry for
// the same name.
std::optional<double> ZasadyPlacy::parametr(std::string_view nazwa) const {
  for (const auto& p : m_parametry) {
    if (rt::sameName(p.first, nazwa)) return p.second;
  }
  return std::nullopt;
}

// An existing entry keeps its place and its first spelling: with "FGSP" at 0.1, setting "fgsp" to
// 0.2 leaves one entry, "FGSP" at 0.2. The merge in uaktualnij builds its precedence on this
// overwriting.
void ZasadyPlacy::ustawParametr(std::string_view nazwa, double wartosc) {
  for (auto& p : m_parametry) {
    if (rt::sameName(p.first, nazwa)) {
      p.second = wartosc;
      return;
    }
  }
  m_parametry.emplace_back(std::string(nazwa), wartosc);
}

// Entries are written in list order, so zXml rebuilds the list in the same order.
std::string ZasadyPlacy::doXml() const {
  pugi::xml_document doc;
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  auto root = doc.append_child("ZasadyPlacy");
  for (const auto& [nazwa, wartosc] : m_parametry) {
    auto p = root.append_child("Parametr");
    p.append_attribute("nazwa") = nazwa.c_str();
    p.append_attribute("wartosc") = common::StrTrim(wartosc).c_str();
  }
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

// The first bad entry raises, and the new object is returned only at the end, so no caller sees
// half-read rules. When a name is repeated, the last value wins at the place of the first.
std::shared_ptr<ZasadyPlacy> ZasadyPlacy::zXml(std::string_view xml, const std::string& zrodlo) {
  pugi::xml_document doc;
  const auto parsed =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    rt::raise("Zasady płacy (" + zrodlo + "): błędny XML: " + parsed.description());
  }
  auto root = doc.child("ZasadyPlacy");
  if (!root) rt::raise("Zasady płacy (" + zrodlo + "): brak elementu ZasadyPlacy");
  auto rules = std::make_shared<ZasadyPlacy>();
  for (auto p : root.children("Parametr")) {
    const std::string nazwa = common::trim(p.attribute("nazwa").as_string());
    if (nazwa.empty()) rt::raise("Zasady płacy (" + zrodlo + "): parametr bez nazwy");
    const std::string tekst = common::trim(p.attribute("wartosc").as_string());
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    const double wartosc = std::strtod(tekst.c_str(), &end);
    // Each test catches a different case: "" leaves end on the terminator just as a full parse
    // does, "12%" stops at the percent sign, "1e999" overflows with ERANGE, and "inf" or "nan"
    // parse without error but are not finite.
    if (tekst.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(wartosc)) {
      rt::raise("Zasady płacy (" + zrodlo + "): parametr " + nazwa + " nie jest liczbą: \"" +
                tekst + "\"");
    }
    rules->ustawParametr(nazwa, wartosc);
  }
  return rules;
}

std::shared_ptr<ZasadyPlacy> ZasadyPlacy::WczytajZB64(std::string_view text) {
  // Blank text is the saved form of empty rules, so it must not reach zXml, which would raise for
  // the missing root.
  if (common::isBlank(text)) return std::make_shared<ZasadyPlacy>();
  auto xml = core::base64Decode(text);
  if (!xml) rt::raise("Zasady płacy: zapis nie jest tekstem Base64");
  return zXml(*xml, "Base64");
}

std::string ZasadyPlacy::ZapiszDoB64(const ZasadyPlacy* rules) {
  // Null and empty rules both become "", which WczytajZB64 reads back as an empty object.
  if (!rules || rules->pusta()) return {};
  return core::base64Encode(rules->doXml());
}

std::shared_ptr<ZasadyPlacy> ZasadyPlacy::WczytajZPliku(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  // Opening a directory as a stream can succeed on Linux, hence the separate test; passing ec
  // keeps that test from throwing. An empty file passes here but is refused by zXml.
  if (!in || std::filesystem::is_directory(path, ec)) {
    rt::raise("Nie można odczytać pliku zasad płacy: " + path.string());
  }
  std::ostringstream s;
  s << in.rdbuf();
  return zXml(s.str(), path.string());
}

void ZasadyPlacyZestaw::init() {
  oFirmy = std::make_shared<ZasadyPlacy>();
  oGlowne = std::make_shared<ZasadyPlacy>();
  oDomyslne = std::make_shared<ZasadyPlacy>();
  oAktualne = std::make_shared<ZasadyPlacy>();
}

std::shared_ptr<ZasadyPlacy> ZasadyPlacyZestaw::uaktualnij() {
  // The merge dereferences all three sources, so gaps are filled first and the call works even
  // without init.
  for (auto* m : {&oFirmy, &oGlowne, &oDomyslne}) {
    if (!*m) *m = std::make_shared<ZasadyPlacy>();
  }
  auto merged = std::make_shared<ZasadyPlacy>();
  // The order runs from weakest to strongest, since later values overwrite earlier ones:
  // StawkaPodatku1 at 12 in oDomyslne and 10 in oFirmy ends as 10, still in the place the defaults
  // gave it.
  for (const auto* source : {oDomyslne.get(), oGlowne.get(), oFirmy.get()}) {
    for (const auto& [nazwa, wartosc] : source->parametry()) merged->ustawParametr(nazwa, wartosc);
  }
  // A new object replaces the old one, so a pointer taken earlier keeps the earlier values, and
  // later changes to a source show only after another call.
  oAktualne = merged;
  return oAktualne;
}

// The view points at static storage and stays valid for the whole run. The text starts right after
// the opening parenthesis because an XML declaration must be the very first thing in the document.
std::string_view domyslneZasadyPlacyXml() {
  // Polish payroll parameters: annual amounts in PLN, monthly costs and tax
  // reduction in PLN, rates in percent of the gross wage.
  static constexpr std::string_view kXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<ZasadyPlacy>
  <Parametr nazwa="KwotaWolnaOdPodatku" wartosc="30000" />
  <Parametr nazwa="KwotaZmniejszajacaPodatek" wartosc="300" />
  <Parametr nazwa="ProgPodatkowy" wartosc="120000" />
  <Parametr nazwa="StawkaPodatku1" wartosc="12" />
  <Parametr nazwa="StawkaPodatku2" wartosc="32" />
  <Parametr nazwa="KosztyUzyskaniaPrzychodu" wartosc="250" />
  <Parametr nazwa="KosztyUzyskaniaPrzychoduPodwyzszone" wartosc="300" />
  <Parametr nazwa="SkladkaEmerytalnaPracownik" wartosc="9.76" />
  <Parametr nazwa="SkladkaEmerytalnaPracodawca" wartosc="9.76" />
  <Parametr nazwa="SkladkaRentowaPracownik" wartosc="1.5" />
  <Parametr nazwa="SkladkaRentowaPracodawca" wartosc="6.5" />
  <Parametr nazwa="SkladkaChorobowa" wartosc="2.45" />
  <Parametr nazwa="SkladkaWypadkowa" wartosc="1.67" />
  <Parametr nazwa="SkladkaZdrowotna" wartosc="9" />
  <Parametr nazwa="FunduszPracy" wartosc="2.45" />
  <Parametr nazwa="FGSP" wartosc="0.1" />
</ZasadyPlacy>
)";
  return kXml;
}

void zapiszDomyslneZasadyPlacy(const std::filesystem::path& coreFolder) {
  const auto folder = coreFolder / "Place";
  std::error_code ec;
  // The error code is not examined here; if the folder could not be made, opening the file fails
  // and the check at the end raises.
  std::filesystem::create_directories(folder, ec);
  const auto path = folder / "ZasadyPlacy.xml";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << domyslneZasadyPlacyXml();
  // Closing flushes the buffer, so the check that follows also catches a late write error such as
  // a full disk.
  out.close();
  if (!out) rt::raise("Nie można zapisać pliku zasad płacy: " + path.string());
}

}  // namespace services

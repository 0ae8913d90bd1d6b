/*
 * Builds a demonstration company on disk: a folder of DBF tables for each year, plus payroll
 * rules, templates and settings. makeSampleCompany first looks for existing tables, template and
 * settings files, then creates folders, fills the years in the order given and ends with the files
 * tied to the last year, which counts as the current one. Goods and documents are computed from
 * loop counters, so equal options give equal rows. The text files written here are composed in
 * UTF-8 with CRLF line ends and converted to CP852 on writing.
 */
#include "host/services/sample_company.h"

#include <fstream>
#include <string>

#include "host/core/base64.h"
#include "host/foundation/numer_faktury.h"
#include "host/runtime/codepage.h"
#include "host/runtime/error.h"
#include "host/services/zasady_placy.h"
#include "host/tables/company_tables.h"
#include "host/tables/dbf_table.h"

namespace services {

namespace fs = std::filesystem;

namespace {

using tables::DbfTable;

// VAT rate codes of the sample goods (host/foundation/funkcje_magazynu.h),
// every one of them: 1 = 23 %, 2 = 8 %, 3 = 5 %, 4 = 0 %, 5 = exempt ("zw"),
// 6 = not subject ("np"); code 0 marks goods without a rate, whose prices no
// correction touches.
constexpr int kVatCodes[] = {1, 1, 2, 3, 1, 4, 5, 2, 6, 0};

const char* const kGoods[] = {
    "Młotek ciesielski",  "Śrubokręt płaski", "Łopata szpadel",     "Wiertarka udarowa",
    "Piła ręczna",        "Gwoździe stalowe", "Żarówka LED",        "Kabel miedziany",
    "Farba emulsyjna",    "Pędzel ławkowiec", "Klucz nasadowy",     "Taśma izolacyjna",
    "Szczotka drewniana", "Wąż ogrodowy",     "Grabie ogrodowe",    "Kłódka mosiężna",
    "Rękawice robocze",   "Żwir płukany",     "Cement portlandzki", "Gąbka ścierna",
};
// Matched to kGoods by position for the first ten names: "Gwoździe stalowe" at index 5 gets "kg",
// "Kabel miedziany" at 7 gets "m" and "Farba emulsyjna" at 8 gets "l". Moving a name changes its
// unit.
const char* const kUnits[] = {"szt.", "szt.", "szt.", "szt.", "szt.",
                              "kg",   "szt.", "m",    "l",    "szt."};
const char* const kCustomers[] = {
    "Zakład Stolarski Józef Wiśniewski", "Przedsiębiorstwo Budowlane Żuraw Sp. z o.o.",
    "Sklep Ogrodniczy Różany Zakątek",   "Hurtownia Śląska S.A.",
    "Gospodarstwo Rolne Łęczyca",        "Usługi Remontowe Paweł Kędzierski",
};

void refuseExisting(const fs::path& p) {
  if (fs::exists(p))
    rt::raise("Przykładowa firma nie nadpisuje istniejących plików: " + p.string());
}

// Creates an empty table named after its layout and returns the path for the caller to open.
// makeSampleCompany makes the folder before any writer runs; the check is repeated here right
// before the file is created.
fs::path createTable(const fs::path& folder, const tables::TableLayout& layout) {
  fs::path p = folder / (std::string(layout.name) + ".dbf");
  refuseExisting(p);
  DbfTable::create(p, layout.fields);
  return p;
}

// Gives the eight-digit form DBF date fields hold: 2024, 3, 7 becomes "20240307". The zero padding
// also makes the texts sort by date.
std::string dateText(int year, int month, int day) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", year, month, day);
  return buf;
}

// Writes the one company record. The type of each literal selects the put overload: 0.0 for a
// numeric field, false for a logical one.
void writeFirma(const fs::path& folder) {
  auto t =
      DbfTable::open(createTable(folder, tables::firmaLayout()), tables::Engine::Dbfntx, "FIRMA");
  t->append();
  t->put("NAZWA", "Hurtownia Łąka Sp. z o.o.");
  t->put("NAZWA_PEL",
         "Przedsiębiorstwo Handlowo-Usługowe Łąka Spółka z ograniczoną odpowiedzialnością");
  t->put("ADRES", "ul. Źródlana 12");
  t->put("KOD", "31-152");
  t->put("MIASTO", "Kraków");
  t->put("NIP", "676-000-12-34");
  t->put("EMAIL", "biuro@hurtownia-laka.pl");
  t->put("BANK", "Bank Spółdzielczy w Wieliczce");
  t->put("KONTO", "61 1090 1014 0000 0712 1981 2874");
  t->put("MAG_KS", 0.0);
  t->put("MAG_ROZ", 0.0);
  t->put("MAG_ROZA", false);
  t->put("MAG_KSA", true);
  t->put("MAG_KSDF", false);
  t->put("SCHEMATKS", false);
  t->put("MAG_KSAW", false);
  // The default pattern stored as the numbering page stores it, so that
  // confirming the options dialog without a change asks nothing.
  std::string pattern = foundation::NumerFaktury::format();
  // Pads with spaces to 45 bytes; a longer pattern would be cut there.
  pattern.resize(45, ' ');
  t->put("FORMAT_FA", pattern);
  t->put("TYP_NUMER", 0.0);
  t->put("SP_BRUTTO", false);
  t->put("GOSP_MAG", 1.0);
  t->put("BEZ_KT", false);
  t->unlockRecord();
}

// Derives each column from the row number by remainders of different lengths, so neighbouring rows
// differ in several columns at once. For i = 10 the price is 1.99 + 370 + 3 * 0.25 = 372.74; for i
// = 14 the product 518 wraps to 18 and the price is 19.99. A count of 0 leaves an empty table.
void writeGoods(const fs::path& folder, int count) {
  auto t =
      DbfTable::open(createTable(folder, tables::towarLayout()), tables::Engine::Dbfntx, "TOWAR");
  const int names = static_cast<int>(std::size(kGoods));
  for (int i = 0; i < count; ++i) {
    t->append();
    char index[16];
    // Row 0 becomes "T00001". Five digits keep text order equal to row order up to 99999; the
    // buffer has room for any larger int.
    std::snprintf(index, sizeof index, "T%05d", i + 1);
    t->put("INDEKS", index);
    // The number rises by one after each full pass through the names, which keeps them distinct:
    // row 0 is "Młotek ciesielski nr 1" and row 20 is "Młotek ciesielski nr 2".
    t->put("NAZWA", std::string(kGoods[i % names]) + " nr " + std::to_string(i / names + 1));
    t->put("JM", kUnits[i % std::size(kUnits)]);
    // Net prices from 1.99 up, with pennies that exercise rounding.
    t->put("CENA", 1.99 + (i * 37 % 500) + (i % 7) * 0.25);
    // The table has ten entries, so ten goods are enough to bring in each code, 0 included.
    t->put("STAWKAVAT", static_cast<double>(kVatCodes[i % std::size(kVatCodes)]));
    // 13 and 120 have no common factor, so 120 consecutive rows take each quantity from 0 to 119
    // once. Row 0 has none in stock, and row 10 wraps from 130 to 10.
    t->put("ILOSC", static_cast<double>((i * 13) % 120));
  }
  t->unlockRecord();
}

// Writes a fixed set of rules. "FV" occurs twice, so a symbol alone does not identify a rule: the
// condition separates "KRAJ", with posting 1, from "UE", with posting 2.
void writeRules(const fs::path& folder) {
  struct Rule {
    const char* symbol;
    const char* condition;
    int posting, settlement;
    const char* description;
  } const rules[] = {
      {"FV", "KRAJ", 1, 1, "Sprzedaż towarów w kraju"},
      {"FV", "UE", 2, 1, "Wewnątrzwspólnotowa dostawa towarów"},
      {"PA", "", 3, 0, "Sprzedaż detaliczna - paragony"},
      {"FZ", "", 4, 2, "Zakup towarów handlowych"},
      {"KP", "", 5, 3, "Wpłata gotówki do kasy"},
      {"KW", "", 6, 3, "Wypłata gotówki z kasy - zaliczki"},
  };
  auto t =
      DbfTable::open(createTable(folder, tables::regksLayout()), tables::Engine::Dbfntx, "REGKS");
  for (const auto& r : rules) {
    t->append();
    t->put("SYMBOL", r.symbol);
    t->put("WARUNEK", r.condition);
    t->put("KONTO", static_cast<double>(r.posting));
    t->put("ROZRACH", static_cast<double>(r.settlement));
    t->put("OPIS", r.description);
  }
  t->unlockRecord();
}

void writeDocuments(const fs::path& folder, int year, bool previousYearToo) {
  auto t = DbfTable::open(createTable(folder, tables::obrotyDLayout()), tables::Engine::Dbfntx,
                          "ObrotyD");
  // y sets the year in the date and number, n everything else. For n = 39 that is "FZ/40", 12
  // April, net 100 + 676.65 = 776.65. Dates do not rise with n: n = 11 falls on 12 December and n
  // = 12 on 13 January.
  auto add = [&](int y, int n) {
    // The day stops at 28, so it is valid in each month, February included.
    const int month = n % 12 + 1, day = n % 28 + 1;
    t->append();
    t->put("ROK", static_cast<double>(y));
    t->put("SYMBOL", n % 3 == 0 ? "FZ" : "FV");
    // Must use the same test as SYMBOL, so that prefix and symbol agree. One counter serves both
    // kinds: n = 0, 1, 2, 3 give FZ/1, FV/2, FV/3, FZ/4.
    t->put("NUMER", (n % 3 == 0 ? "FZ/" : "FV/") + std::to_string(n + 1) + "/" + std::to_string(y));
    t->put("DATA", dateText(y, month, day));
    t->put("KONTRAH", kCustomers[n % std::size(kCustomers)]);
    double net = 100.0 + n * 17.35;
    t->put("NETTO", net);
    t->put("BRUTTO", net * 1.23);
  };
  // Documents of the previous year registered late sit first, so a scan for
  // this year's documents has to pass them.
  if (previousYearToo) {
    // n from 100 to 104 gives numbers 101 to 105, clear of the 1 to 40 that a year's own documents
    // use. The first is "FV/101/" with the earlier year, dated 17 May.
    for (int n = 0; n < 5; ++n) add(year - 1, 100 + n);
  }
  for (int n = 0; n < 40; ++n) add(year, n);
  t->unlockRecord();
}

// The first record repeats the bank and account that writeFirma stores, and writeTemplateStore
// spells out the same account number, so a change to one needs the others to follow.
void writeAccounts(const fs::path& folder) {
  auto t =
      DbfTable::open(createTable(folder, tables::kontabLayout()), tables::Engine::Dbfntx, "KONTAB");
  t->append();
  t->put("BANK", "Bank Spółdzielczy w Wieliczce");
  t->put("KONTO", "61 1090 1014 0000 0712 1981 2874");
  t->put("SWIFT", "WBKPPLPP");
  t->append();
  t->put("BANK", "Powszechna Kasa Oszczędności - oddział Łódź");
  t->put("KONTO", "27 1020 4795 0000 9502 0012 3456");
  t->put("SWIFT", "BPKOPLPW");
  t->unlockRecord();
}

void writeCp852(const fs::path& p, const std::string& utf8) {
  refuseExisting(p);
  // Makes the Szablon folder for writeTemplateFile; makeSampleCompany itself creates only the core
  // folder above it.
  fs::create_directories(p.parent_path());
  // Binary mode keeps the callers' CRLF as it is on systems that would translate line ends.
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << rt::utf8ToCp852(utf8);
  // Closing flushes the buffer, so a failure such as a full disk may show in the stream only now;
  // the test has to come after it.
  f.close();
  if (!f) rt::raise("Nie można zapisać pliku " + p.string());
}

// The templates the "Przykład" buttons of the interest note and payment
// demand pages offer, as a program installs them in its core folder.
void writeTemplateFile(const fs::path& core) {
  // Each array element becomes one line of the file. Adjacent literals without a comma between
  // them join into a single line, so a lost comma would merge two entries.
  const char* const lines[] = {
      "; Szablony nagłówków i stopek not odsetkowych i wezwań do zapłaty.",
      "; Szablon stoi między cudzysłowami, średnik zaczyna nowy wiersz,",
      "; $BANK$, $KONTO$ i $SWIFT$ to rachunek bankowy firmy.",
      "[RNNaglowek]",
      "1=\"Uprzejmie informujemy, że w związku z nieterminowym regulowaniem należności "
      "naliczyliśmy odsetki ustawowe za opóźnienie w transakcjach handlowych.\"",
      "2=\"Nota odsetkowa dotyczy faktur zapłaconych po terminie.;Odsetki naliczono od dnia "
      "następnego po terminie płatności do dnia zapłaty.\"",
      "3=\"Na podstawie art. 481 Kodeksu cywilnego obciążamy Państwa odsetkami za opóźnienie.\"",
      "",
      "[RNStopka]",
      "1=\"Kwotę odsetek prosimy wpłacić w ciągu 7 dni na rachunek:;$BANK$;$KONTO$\"",
      "2=\"Rachunek: $KONTO$ ($BANK$, SWIFT $SWIFT$).;Dziękujemy.\"",
      "",
      "[RWNaglowek]",
      "1=\"Zwracamy się z uprzejmą prośbą o uregulowanie zaległych płatności wymienionych "
      "poniżej.\"",
      "2=\"Pomimo upływu terminu płatności nie otrzymaliśmy zapłaty za poniższe faktury.;"
      "Prosimy o niezwłoczne uregulowanie należności.\"",
      "3=\"PRZEDSĄDOWE WEZWANIE DO ZAPŁATY;Brak wpłaty w ciągu 7 dni oznacza skierowanie "
      "sprawy na drogę postępowania sądowego.\"",
      "",
      "[RWStopka]",
      "1=\"Wpłaty prosimy dokonać na rachunek:;$BANK$;nr $KONTO$;SWIFT: $SWIFT$\"",
      "2=\"Jeżeli należność została już uregulowana, prosimy uznać wezwanie za "
      "nieaktualne.;Rachunek: $KONTO$\"",
  };
  std::string text;
  for (const char* l : lines) text += std::string(l) + "\r\n";
  writeCp852(core / "Szablon" / "Szablon.ini", text);
}

// The settlement texts of the current year, in the template store's form.
void writeTemplateStore(const fs::path& folder) {
  // In RNStopka the doubled backslashes put the characters \r\n themselves into the file, which
  // keeps the value on one line. The file from writeTemplateFile marks a new row with a semicolon
  // instead.
  writeCp852(folder / "Szablony.ini",
             "[Szablony]\r\n"
             "RPodpis=\"Anna Nowak, główna księgowa\"\r\n"
             "RNTytul=\"NOTA ODSETKOWA\"\r\n"
             "RNNaglowek=\"Uprzejmie informujemy, że naliczyliśmy odsetki za opóźnienie w "
             "zapłacie.\"\r\n"
             "RNStopka=\"Kwotę odsetek prosimy wpłacić na rachunek:\\r\\n61 1090 1014 0000 "
             "0712 1981 2874\"\r\n"
             "RWTytul=\"WEZWANIE DO ZAPŁATY\"\r\n"
             "RWNaglowek=\"Prosimy o uregulowanie zaległych płatności wymienionych "
             "poniżej.\"\r\n"
             "RWStopka=\"Wpłaty prosimy dokonać na rachunek 61 1090 1014 0000 0712 1981 "
             "2874.\"\r\n");
}

// years must not be empty, since back() needs an element; makeSampleCompany raises an error before
// it gets that far. The current year is the last one listed, even if a larger one stands before
// it.
void writeSettings(const fs::path& root, const std::vector<int>& years) {
  const int current = years.back();
  std::string text;
  auto line = [&](const std::string& s) { text += s + "\r\n"; };
  line("; Ustawienia przykładowej firmy");
  line("[Ustawienia]");
  line("RokKsiegowy=" + std::to_string(current));
  line("MiesiącKsiegowy=12");
  line("DomyślnyMagazyn=MAG");
  line("");
  for (int y : years) {
    line("[RokKsięgowy" + std::to_string(y) + "]");
    line("TypNumeracji=0");
    line("");
  }
  line("[Magazyn]");
  line("DomyslnaIloscTowaruNaDokumencie=1");
  line("PolaczPozycjeWZ=tak");
  line("");
  line("[Inne]");
  line("Nowosci=");
  line("");
  line("[Tłumaczenie]");
  line("Język=pl");
  line("");
  // A mail account without a password: the sender's name and signature come
  // from the company when the page is opened.
  line("[Poczta]");
  line("AdresSerwera=smtp.przyklad.pl");
  line("PortSerwera=587");
  line("Login=biuro@przyklad.pl");
  line("KorzystajZTlsSsl=tak");
  line("SprawdzajSsl=tak");
  line("AdresEMail=biuro@przyklad.pl");
  line("SposobLogowania=haslo");
  line("");
  // The daily archive goes to a folder of the company's own, under a name
  // with the date.
  line("[Rdzen]");
  line("ArchiwumChmura=tak");
  line("ArchiwumChmuraDostawca=Inny/własny/ścieżka sieciowa");
  // Made absolute so that a relative root does not tie the archive to the working directory of
  // whoever reads the setting. %data% goes into the file literally.
  line("ArchiwumChmuraPlik=" + (fs::absolute(root) / "Kopie" / "Ov-%data%.zip").string());
  line("CompoundDBE=DBFNTX");
  // The e-mail and bill texts, in the settings file's one-line Base64 form.
  struct Text {
    const char* section;
    const char* key;
    const char* text;
  } const texts[] = {
      {"FakturaMailem", "Temat", "Faktura %numerFaktury% od %nazwaSprzedawcy%"},
      {"FakturaMailem", "Tresc",
       "Dzień dobry,\r\n\r\nw załączeniu przesyłamy fakturę %numerFaktury% z dnia "
       "%dataWystawieniaFaktury% na kwotę %kwotaBrutto%.\r\nTermin płatności: "
       "%terminPlatnosciFaktury%.\r\n\r\n%podpis%"},
      {"Rachunek", "Stopka",
       "Dziękujemy za zakupy. Należność prosimy wpłacić na rachunek "
       "%numerKonta%.\r\n%podpis%"},
      {"NotaOdsetkowaMailem", "Temat", "Nota odsetkowa od %nazwaNadawcy%"},
      {"NotaOdsetkowaMailem", "Tresc",
       "Dzień dobry,\r\n\r\nprzesyłamy notę odsetkową na kwotę %kwota%.\r\n\r\n%podpis%"},
      {"WezwanieDoZaplatyMailem", "Temat", "Wezwanie do zapłaty faktury %numerFaktury%"},
      {"WezwanieDoZaplatyMailem", "Tresc",
       "Dzień dobry,\r\n\r\nprosimy o zapłatę %kwota% za fakturę %numerFaktury%, "
       "zaległą %dniZwlokiPlatnosciFaktury% dni.\r\n\r\n%podpis%"},
  };
  std::string section;
  for (const Text& t : texts) {
    // Opens a heading whenever the section differs from the previous row's, so rows of one section
    // must stand together in texts; otherwise its heading would appear twice. Temat and Tresc of
    // FakturaMailem share one heading.
    if (section != t.section) {
      section = t.section;
      line("");
      line("[" + section + "]");
    }
    // Base64 uses only ASCII characters, so the line breaks and Polish letters of a message body
    // neither split the key's line nor are touched by the CP852 conversion below.
    line(std::string(t.key) + "=" + core::base64EncodeText(t.text));
  }
  fs::path p = root / "Ustawienia.ini";
  // Truncates whatever is there, and unlike writeCp852 this function does not check first: it
  // relies on the check at the start of makeSampleCompany.
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << rt::utf8ToCp852(text);
  f.close();
  if (!f) rt::raise("Nie można zapisać pliku " + p.string());
}

}  // namespace

// Errors are raised, not returned, and nothing is rolled back. If a step fails after a table has
// been written, the files stay, and another run with the same root and years is refused.
void makeSampleCompany(const fs::path& root, const SampleCompanyOptions& options) {
  if (options.years.empty()) rt::raise("Przykładowa firma potrzebuje co najmniej jednego roku");
  // These checks come before the first create_directories, so a refusal leaves the disk as it was.
  refuseExisting(root / "Ustawienia.ini");
  refuseExisting(root / kCoreFolderName / "Szablon" / "Szablon.ini");
  refuseExisting(root / std::to_string(options.years.back()) / "Szablony.ini");
  // Looks at each table of each year before any is written. A year listed twice in a new root
  // passes here, as its folder does not exist yet, and is refused by createTable on the second
  // pass.
  for (int y : options.years) {
    for (const auto* l : tables::companyLayouts()) {
      fs::path folder = root / std::to_string(y);
      if (fs::exists(folder) && !tables::findTableFile(folder, l->name).empty()) {
        refuseExisting(tables::findTableFile(folder, l->name));
      }
    }
  }
  fs::create_directories(root);
  fs::create_directories(root / kCoreFolderName);
  fs::create_directories(root / kOfficeFolderName);
  // The default payroll rules ship in the core folder, as an installed program has them.
  zapiszDomyslneZasadyPlacy(root / kCoreFolderName);
  // The flag i > 0 goes by position in the list, not by the calendar: the first year gets no late
  // documents, and with 2022 and 2024 listed the table of 2024 gets five dated 2023.
  for (std::size_t i = 0; i < options.years.size(); ++i) {
    const int y = options.years[i];
    fs::path folder = root / std::to_string(y);
    fs::create_directories(folder);
    writeFirma(folder);
    writeGoods(folder, options.goods);
    writeRules(folder);
    writeDocuments(folder, y, i > 0);
    writeAccounts(folder);
  }
  writeTemplateFile(root / kCoreFolderName);
  // Needs the folder of the last year, which the loop above has created.
  writeTemplateStore(root / std::to_string(options.years.back()));
  // Runs last, so Ustawienia.ini appears only once the other files have been written.
  writeSettings(root, options.years);
}

}  // namespace services

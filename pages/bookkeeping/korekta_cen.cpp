#include "pages/bookkeeping/korekta_cen.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "host/common/dialogs.h"
#include "host/common/text.h"
#include "host/common/work_areas.h"
#include "host/common/xql.h"
#include "host/core/windows.h"
#include "host/foundation/funkcje_magazynu.h"
#include "host/runtime/error.h"
#include "host/tables/dbf_format.h"
#include "host/tables/dbf_table.h"

namespace pages {

namespace fs = std::filesystem;

namespace {

// One converted record as the journal keeps it.
struct Wpis {
  std::uint32_t recno;
  double stara;
  double nowa;  // as the field stores it
};

// The journal file: a header, then blocks of entries, each block with its
// count first and a checksum last, so a block torn by a crash is recognised
// and ignored (its records were not written: a block is durable before them).
constexpr char kMagic[8] = {'K', 'O', 'R', 'C', 'E', 'N', '0', '1'};
constexpr std::size_t kHeader = 16;
constexpr std::size_t kEntry = 20;
// Entries written and made durable at once: a pass pays one flush to disk per
// block, not per record.
constexpr std::size_t kBlock = 65536;

std::uint32_t checksum(const unsigned char* p, std::size_t n) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

void syncFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes a table's file to disk (what a shared mapping changed included).
void syncFile(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

[[noreturn]] void journalError(const fs::path& p, const char* what, int err) {
  rt::raise(std::string("Nie można ") + what + " pliku " + p.string() + ": " + std::strerror(err));
}

// Holds the journal's lock while a pass (or a recovery) uses it, so another
// workstation does not take a running correction for an interrupted one.
bool lockWhole(int fd, bool wait) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  return ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0;
}

class Dziennik {
 public:
  ~Dziennik() {
    if (m_tlo.valid()) m_tlo.wait();
    if (m_fd >= 0) ::close(m_fd);
  }

  // A new journal; one that is there already is a run-time error (an earlier
  // correction was interrupted and not dealt with, or one is running).
  void utworz(const fs::path& p, bool naBrutto) {
    m_path = p;
    m_fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (m_fd < 0) {
      if (errno == EEXIST) {
        rt::raise("poprzednia korekta cen nie została dokończona (plik " + p.filename().string() +
                  "); otwórz ponownie opcje, aby ją rozstrzygnąć");
      }
      journalError(p, "utworzyć", errno);
    }
    lockWhole(m_fd, false);
    unsigned char h[kHeader] = {};
    std::memcpy(h, kMagic, sizeof kMagic);
    h[8] = naBrutto ? 1 : 0;
    // Made durable with the first entries (utrwal): a journal whose header
    // never reached the disk covers no record.
    pisz(h, sizeof h);
    m_nowy = true;
  }

  // Appends entries; they are durable once utrwal has returned, or czekaj
  // after utrwalWTle, and the records they cover are written only then.
  void dopisz(const Wpis* w, std::size_t n) {
    if (n == 0) return;
    m_buf.resize(4 + n * kEntry + 4);
    unsigned char* p = m_buf.data();
    const std::uint32_t count = static_cast<std::uint32_t>(n);
    std::memcpy(p, &count, 4);
    for (std::size_t i = 0; i < n; ++i) {
      unsigned char* e = p + 4 + i * kEntry;
      std::memcpy(e, &w[i].recno, 4);
      std::memcpy(e + 4, &w[i].stara, 8);
      std::memcpy(e + 12, &w[i].nowa, 8);
    }
    const std::uint32_t sum = checksum(p, 4 + n * kEntry);
    std::memcpy(p + 4 + n * kEntry, &sum, 4);
    pisz(p, m_buf.size());
  }

  // Everything appended is on the disk.
  void utrwal() {
    czekaj();
    if (::fdatasync(m_fd) != 0) journalError(m_path, "zapisać", errno);
    if (m_nowy) {
      syncFolder(m_path.parent_path());
      m_nowy = false;
    }
  }
  // The same on another thread, while the caller goes on with records the
  // entries do not cover; czekaj waits for it.
  void utrwalWTle() {
    czekaj();
    const int fd = m_fd;
    m_tlo = std::async(std::launch::async, [fd] { return ::fdatasync(fd) == 0 ? 0 : errno; });
  }
  void czekaj() {
    if (!m_tlo.valid()) return;
    const int err = m_tlo.get();
    if (err != 0) journalError(m_path, "zapisać", err);
  }

  void usun() {
    if (m_fd < 0) return;
    if (m_tlo.valid()) m_tlo.wait();
    ::unlink(m_path.c_str());
    syncFolder(m_path.parent_path());
    ::close(m_fd);
    m_fd = -1;
  }

 private:
  void pisz(const unsigned char* p, std::size_t n) {
    while (n > 0) {
      ssize_t k = ::write(m_fd, p, n);
      if (k < 0) {
        if (errno == EINTR) continue;
        journalError(m_path, "zapisać", errno);
      }
      p += k;
      n -= static_cast<std::size_t>(k);
    }
  }

  fs::path m_path;
  int m_fd = -1;
  bool m_nowy = false;  // the folder does not yet hold the journal for sure
  std::vector<unsigned char> m_buf;
  std::future<int> m_tlo;  // a flush running on another thread
};

struct OdczytanyDziennik {
  bool naBrutto = false;
  std::vector<Wpis> wpisy;
};

// The whole blocks of a journal; false when the file is not a journal.
bool czytaj(int fd, OdczytanyDziennik& out) {
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  for (;;) {
    ssize_t k = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(bytes.size()));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + k);
  }
  if (bytes.size() < kHeader || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    return false;
  }
  out.naBrutto = bytes[8] != 0;
  std::size_t at = kHeader;
  while (at + 4 <= bytes.size()) {
    std::uint32_t n = 0;
    std::memcpy(&n, bytes.data() + at, 4);
    const std::size_t len = 4 + static_cast<std::size_t>(n) * kEntry;
    if (n == 0 || at + len + 4 > bytes.size()) break;
    std::uint32_t sum = 0;
    std::memcpy(&sum, bytes.data() + at + len, 4);
    if (sum != checksum(bytes.data() + at, len)) break;
    for (std::uint32_t i = 0; i < n; ++i) {
      const unsigned char* e = bytes.data() + at + 4 + i * kEntry;
      Wpis w{};
      std::memcpy(&w.recno, e, 4);
      std::memcpy(&w.stara, e + 4, 8);
      std::memcpy(&w.nowa, e + 12, 8);
      out.wpisy.push_back(w);
    }
    at += len + 4;
  }
  return true;
}

// Puts the old prices back, latest entry first, where a price is still the
// one the pass wrote. Returns how many records could not be locked.
std::size_t przywroc(tables::Table& t, int cena, const std::vector<Wpis>& wpisy) {
  std::size_t zajete = 0;
  for (auto it = wpisy.rbegin(); it != wpisy.rend(); ++it) {
    t.goTo(it->recno);
    if (t.eof()) continue;
    try {
      t.forceLockRecord();
    } catch (const rt::RuntimeError&) {
      ++zajete;
      continue;
    }
    if (t.get(cena).asNumber() == it->nowa) t.put(cena, it->stara);
    t.unlockRecord();
  }
  return zajete;
}

fs::path towarFileOfYear() {
  rt::Value dir = rt::host().get("KatalogDanych");
  if (!dir.isText() || dir.asText().empty()) return {};
  std::string d = dir.asText();
  for (char& c : d) {
    if (c == '\\') c = '/';
  }
  return tables::findTableFile(fs::path(d), "TOWAR");
}

std::string nieprzywrocone(std::size_t count) {
  return "Nie udało się przywrócić poprzednich cen części towarów (liczba: " +
         std::to_string(count) +
         "), ponieważ są one edytowane na innym stanowisku. Program zaproponuje ich "
         "przywrócenie przy następnym otwarciu opcji.";
}

// Closes the work area it was given when it goes out of scope.
struct ZamknijObszar {
  int area;
  ~ZamknijObszar() {
    try {
      common::workAreas().close(area);
    } catch (...) {
      // Closing writes nothing the pass has not written and unlocked already.
    }
  }
};

// Closes the progress window however the pass ends.
struct ZamknijPostep {
  std::shared_ptr<core::OknoPostepu> okno;
  ~ZamknijPostep() {
    if (okno) okno->destroy();
  }
};

// Locks the whole table, trying again until the bound; still held elsewhere
// then is a run-time error naming the table.
void zablokujTabele(tables::Table& t, std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  while (!t.lockFile()) {
    if (std::chrono::steady_clock::now() >= until) {
      rt::raise("Nie udało się zablokować tabeli " + t.name() +
                ": towary są w tej chwili edytowane przez innego użytkownika (czekano " +
                common::StrTrim(static_cast<double>(wait.count()) / 1000) + " s)");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::optional<std::string> korektaSql(bool naBrutto, const std::function<void()>& zapisz) {
  common::SelectionGuard keep;
  auto db = common::sqlStorage().connection();
  db->beginTransaction();
  try {
    {
      const int area = common::OtworzZbior("TOWAR");
      ZamknijObszar close{area};
      tables::Table& t = common::workAreas().current();
      const int cena = t.requireField("CENA"), vat = t.requireField("STAWKAVAT");
      // The whole goods table for the pass: every row it converts stays
      // locked until the commit anyway, and one lock is what a server's lock
      // table can hold for goods of any number.
      zablokujTabele(t, db->lockWait());
      ZamknijPostep postep{core::OknoPostepu::make(t.recordCount())};
      for (t.goTop(); !t.eof();) {
        t.forceLockRecord();
        const double kod = t.get(vat).asNumber();
        if (kod > 0) {
          const double r = foundation::FunkcjeMagazynu::stawkaVATwartosc(kod);
          t.put(cena, przeliczonaCena(t.get(cena).asNumber(), r, naBrutto));
        }
        t.unlockRecord();
        t.skip();
        postep.okno->zrob();
      }
    }
    common::workAreas().select(keep.saved());
    zapisz();
    db->endTransaction(true);
  } catch (const rt::RuntimeError& e) {
    db->endTransaction(false);
    return komunikatNieudanejKorekty(e.what());
  } catch (...) {
    db->endTransaction(false);
    throw;
  }
  return std::nullopt;
}

// The records of one block of the pass, planned before any of them is
// written: what each holds as it was read ahead, and for those to convert
// the new bytes of the price and the journal entry.
class BlokKorekty {
 public:
  enum class Stan : std::uint8_t {
    Pomin,       // no rate (code 0 or below): left alone
    Gotowy,      // converted ahead: written when it is still as it was read
    PodBlokada,  // worked out again under the lock (not read as numbers,
                 // or after a price the field cannot hold)
  };
  struct Rekord {
    std::uint32_t recno;
    Stan stan;
  };

  BlokKorekty(tables::DbfTable& t, int cena, int vat, bool naBrutto)
      : m_t(t), m_cena(cena), m_vat(vat), m_naBrutto(naBrutto) {
    const auto& fields = t.layout().fields;
    m_poleCeny = &fields[static_cast<std::size_t>(cena)];
    m_poleStawki = &fields[static_cast<std::size_t>(vat)];
    m_dlCeny = static_cast<std::size_t>(m_poleCeny->info.length);
    m_dlStawki = static_cast<std::size_t>(m_poleStawki->info.length);
  }

  // Reads ahead up to kBlock live records from `from` on and works out the
  // new prices; returns the record number to go on from.
  std::uint32_t planuj(std::uint32_t from) {
    m_rekordy.clear();
    m_wpisy.clear();
    m_bajty.clear();
    m_nieMiesci = false;
    return m_t.readAhead(from, kBlock, [this](std::uint32_t recno, std::string_view rec) {
      m_rekordy.push_back({recno, planujRekord(recno, rec)});
    });
  }

  const std::vector<Rekord>& rekordy() const { return m_rekordy; }
  const std::vector<Wpis>& wpisy() const { return m_wpisy; }

  // For the i-th Gotowy record (in order): its entry, and whether the locked
  // record still holds what was read ahead; then its new price is written.
  const Wpis& wpis(std::size_t i) const { return m_wpisy[i]; }
  bool bezZmian(std::size_t i) const {
    const char* b = m_bajty.data() + i * krok();
    return m_t.storedField(m_cena) == std::string_view(b, m_dlCeny) &&
           m_t.storedField(m_vat) == std::string_view(b + m_dlCeny, m_dlStawki);
  }
  void zapisz(std::size_t i) {
    const char* b = m_bajty.data() + i * krok() + m_dlCeny + m_dlStawki;
    m_t.putStored(m_cena, std::string_view(b, m_dlCeny));
  }

  // The value `v` takes when stored in the price field, and its bytes;
  // nothing when it does not fit.
  std::optional<double> wartoscPola(double v, char* bytes) const {
    const tables::FieldInfo& f = m_poleCeny->info;
    if (f.type == 'N' || f.type == 'F') {
      if (!tables::dbf::formatNumberInto(v, f.length, f.decimals, bytes)) return std::nullopt;
    } else {
      std::string stored;
      try {
        stored = m_t.storedBytes(m_cena, v);
      } catch (const rt::RuntimeError&) {
        return std::nullopt;
      }
      std::memcpy(bytes, stored.data(), m_dlCeny);
    }
    double out = 0;
    if (!liczba(*m_poleCeny, std::string_view(bytes, m_dlCeny), out)) return std::nullopt;
    return out;
  }

 private:
  std::size_t krok() const { return 2 * m_dlCeny + m_dlStawki; }

  // The number a field's stored bytes hold, as get() reads it; false when
  // they hold none.
  bool liczba(const tables::dbf::Field& f, std::string_view raw, double& out) const {
    if (f.info.type == 'N' || f.info.type == 'F') return tables::dbf::decodeNumber(raw, out);
    if (f.info.type == 'M') return false;
    try {
      const rt::Value v = tables::dbf::decodeField(f, raw, m_t.codePage());
      if (!v.isNumber()) return false;
      out = v.asNumber();
      return true;
    } catch (const rt::RuntimeError&) {
      return false;
    }
  }

  Stan planujRekord(std::uint32_t recno, std::string_view rec) {
    const std::string_view cena = m_t.storedField(rec, m_cena);
    const std::string_view kodBajty = m_t.storedField(rec, m_vat);
    double kod = 0, stara = 0;
    if (!liczba(*m_poleStawki, kodBajty, kod) || !liczba(*m_poleCeny, cena, stara)) {
      return Stan::PodBlokada;
    }
    if (kod <= 0) return Stan::Pomin;
    // An unknown code is an error here, before a record of the block is
    // written.
    const double r = foundation::FunkcjeMagazynu::stawkaVATwartosc(kod);
    // A price the field cannot hold fails when it is written; the records
    // before it still get written and undone, and no record after it is
    // reached.
    if (m_nieMiesci) return Stan::PodBlokada;
    char nowe[256];
    const std::optional<double> nowa = wartoscPola(przeliczonaCena(stara, r, m_naBrutto), nowe);
    if (!nowa) {
      m_nieMiesci = true;
      return Stan::PodBlokada;
    }
    m_bajty.append(cena);
    m_bajty.append(kodBajty);
    m_bajty.append(nowe, m_dlCeny);
    m_wpisy.push_back({recno, stara, *nowa});
    return Stan::Gotowy;
  }

  tables::DbfTable& m_t;
  int m_cena, m_vat;
  bool m_naBrutto;
  const tables::dbf::Field* m_poleCeny = nullptr;
  const tables::dbf::Field* m_poleStawki = nullptr;
  std::size_t m_dlCeny = 0, m_dlStawki = 0;
  bool m_nieMiesci = false;
  std::vector<Rekord> m_rekordy;
  std::vector<Wpis> m_wpisy;  // one a Gotowy record, in order
  std::string m_bajty;        // a Gotowy record's price, code and new price
};

// The goods file's changed pages sent to the disk while the pass goes on
// (from another thread: sending may wait for the disk's queue), so that the
// flush at its end has little left to wait for; the flush itself reports
// whether they reached it.
class ZapisTowaru {
 public:
  explicit ZapisTowaru(const fs::path& file)
      : m_path(file), m_fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~ZapisTowaru() {
    if (m_tlo.valid()) m_tlo.wait();
    if (m_fd >= 0) ::close(m_fd);
  }
  ZapisTowaru(const ZapisTowaru&) = delete;
  ZapisTowaru& operator=(const ZapisTowaru&) = delete;

  // Starts writing the records from `first` to `last` out.
  void wyslij(const tables::dbf::Layout& l, std::uint32_t first, std::uint32_t last) {
    if (m_fd < 0 || first == 0 || last < first) return;
    const auto off = static_cast<off_t>(l.headerLength + std::uint64_t{first - 1} * l.recordLength);
    const auto len = static_cast<off_t>(std::uint64_t{last - first + 1} * l.recordLength);
    if (m_tlo.valid()) m_tlo.wait();
    m_tlo = std::async(std::launch::async, [fd = m_fd, off, len] {
      ::sync_file_range(fd, off, len, SYNC_FILE_RANGE_WRITE);
    });
  }

  // Everything written to the file is on the disk; a failure is an error.
  void utrwal() {
    if (m_tlo.valid()) m_tlo.wait();
    if (m_fd < 0) {
      syncFile(m_path);
      return;
    }
    if (::fsync(m_fd) != 0) journalError(m_path, "zapisać", errno);
  }

 private:
  fs::path m_path;
  int m_fd;
  std::future<void> m_tlo;  // pages being sent
};

// Under the lock of a record that was not written as planned: its price
// worked out from what it holds now, and journaled again before it is
// written unless its planned entry says the same.
void przeliczPodBlokada(tables::DbfTable& t, const BlokKorekty& blok, int cena, int vat,
                        bool naBrutto, const Wpis* zaplanowany, Dziennik& dziennik,
                        std::vector<Wpis>& zapisane) {
  const double kod = t.get(vat).asNumber();
  if (kod <= 0) return;
  const double teraz = t.get(cena).asNumber();
  const double r = foundation::FunkcjeMagazynu::stawkaVATwartosc(kod);
  const double wynik = przeliczonaCena(teraz, r, naBrutto);
  char bajty[256];
  const std::optional<double> nowa = blok.wartoscPola(wynik, bajty);
  if (nowa) {
    const Wpis w{t.recno(), teraz, *nowa};
    if (!zaplanowany || zaplanowany->stara != teraz || zaplanowany->nowa != w.nowa) {
      dziennik.dopisz(&w, 1);
      dziennik.utrwal();
    }
    t.put(cena, wynik);
    zapisane.push_back(w);
  } else {
    // Refused with the message naming the field.
    t.put(cena, wynik);
  }
}

std::optional<std::string> korektaDbf(bool naBrutto, const std::function<void()>& zapisz) {
  common::SelectionGuard keep;
  const int area = common::OtworzZbior("TOWAR");
  ZamknijObszar close{area};
  auto* dbf = dynamic_cast<tables::DbfTable*>(&common::workAreas().current());
  if (!dbf) rt::raise("Tabela TOWAR nie jest plikiem DBF");
  tables::DbfTable& t = *dbf;
  const int cena = t.requireField("CENA"), vat = t.requireField("STAWKAVAT");
  const std::uint32_t liczbaRekordow = t.recordCount();
  ZamknijPostep postep{core::OknoPostepu::make(liczbaRekordow)};

  Dziennik dziennik;
  dziennik.utworz(plikDziennikaKorekty(t.path().string()), naBrutto);
  ZapisTowaru towar(t.path());
  std::vector<Wpis> zapisane;  // records written so far, in order
  zapisane.reserve(liczbaRekordow);
  try {
    // Block by block: the next block is read ahead and its journal entries
    // go to the disk while the records of this one are written, and this
    // block's records are written only once its own entries are durable.
    BlokKorekty a(t, cena, vat, naBrutto), b(t, cena, vat, naBrutto);
    BlokKorekty* teraz = &a;
    BlokKorekty* nastepny = &b;
    std::uint32_t dalej = teraz->planuj(1);
    dziennik.dopisz(teraz->wpisy().data(), teraz->wpisy().size());
    dziennik.utrwal();
    while (!teraz->rekordy().empty()) {
      dalej = nastepny->planuj(dalej);
      if (!nastepny->wpisy().empty()) {
        dziennik.dopisz(nastepny->wpisy().data(), nastepny->wpisy().size());
        dziennik.utrwalWTle();
      }
      std::size_t gotowy = 0;  // the next Gotowy record's index
      for (const BlokKorekty::Rekord& rek : teraz->rekordy()) {
        if (rek.stan != BlokKorekty::Stan::Pomin) {
          t.goTo(rek.recno);
          t.forceLockRecord();
          const Wpis* zaplanowany = nullptr;
          if (rek.stan == BlokKorekty::Stan::Gotowy) {
            const std::size_t i = gotowy++;
            zaplanowany = &teraz->wpis(i);
            if (teraz->bezZmian(i)) {
              teraz->zapisz(i);
              zapisane.push_back(*zaplanowany);
              t.unlockRecord();
              postep.okno->zrob();
              continue;
            }
          }
          // Changed by someone else since it was read ahead.
          przeliczPodBlokada(t, *teraz, cena, vat, naBrutto, zaplanowany, dziennik, zapisane);
          t.unlockRecord();
        }
        postep.okno->zrob();
      }
      towar.wyslij(t.layout(), teraz->rekordy().front().recno, teraz->rekordy().back().recno);
      dziennik.czekaj();
      std::swap(teraz, nastepny);
    }
    towar.utrwal();
    common::workAreas().select(keep.saved());
    zapisz();
    // The new setting reaches the disk before the journal goes, so that a
    // crash in between is recognised as a finished correction.
    if (auto* firma = dynamic_cast<tables::DbfTable*>(common::workAreas().selectedTable())) {
      firma->flush();
      syncFile(firma->path());
    }
  } catch (const rt::RuntimeError& e) {
    std::string reason = e.what();
    try {
      common::workAreas().select(area);
      t.unlockRecord();
    } catch (const rt::RuntimeError&) {
    }
    const std::size_t zajete = przywroc(t, cena, zapisane);
    if (zajete == 0) {
      syncFile(t.path());
      dziennik.usun();
      return komunikatNieudanejKorekty(reason);
    }
    // Some converted prices could not be put back now: the journal stays, so
    // they are offered again when the page is opened next.
    return "Korekta cen sprzedaży nie powiodła się: " + reason + "\r\n" + nieprzywrocone(zajete) +
           " Ustawienie „Sprzedaż w cenach brutto” nie zostało zapisane.";
  }
  dziennik.usun();
  return std::nullopt;
}

}  // namespace

double przeliczonaCena(double cena, double r, bool naBrutto) {
  if (naBrutto) return cena * (1 + r / 100);
  return cena - common::Zaokraglij(cena * (1 - 100 / (100 + r)), 2);
}

std::string plikDziennikaKorekty(const std::string& towarFile) {
  return fs::path(towarFile).replace_extension(".korekta").string();
}

std::string komunikatNieudanejKorekty(const std::string& reason) {
  std::string why = reason;
  while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();
  return "Korekta cen sprzedaży nie powiodła się: " + why +
         ".\r\nŻadna cena nie została zmieniona, a ustawienie „Sprzedaż w cenach brutto” nie "
         "zostało zapisane.";
}

std::optional<std::string> korygujCeny(bool naBrutto, const std::function<void()>& zapisz) {
  try {
    if (common::XdlIsSqlTable("TOWAR")) return korektaSql(naBrutto, zapisz);
    return korektaDbf(naBrutto, zapisz);
  } catch (const rt::RuntimeError& e) {
    // Raised before the first price was written (the table or the journal
    // could not be opened).
    return komunikatNieudanejKorekty(e.what());
  }
}

void sprawdzPrzerwanaKorekte(bool spBrutto) {
  if (common::XdlIsSqlTable("TOWAR")) return;
  const fs::path towar = towarFileOfYear();
  if (towar.empty()) return;
  const fs::path path = plikDziennikaKorekty(towar.string());
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } closeFd{fd};
  // A correction running now on another workstation holds the journal.
  if (!lockWhole(fd, false)) return;
  OdczytanyDziennik d;
  const bool journal = czytaj(fd, d);
  auto remove = [&] {
    ::unlink(path.c_str());
    syncFolder(path.parent_path());
  };
  if (!journal || d.naBrutto == spBrutto) {
    // Finished and stored, only its journal left; or not a journal at all
    // (the header never reached the disk, so no record was written).
    remove();
    return;
  }
  if (!common::Pytanie("Poprzednia korekta cen sprzedaży została przerwana przed końcem, więc "
                       "ceny części towarów są przeliczone, a pozostałych nie.\r\nCzy przywrócić "
                       "ceny sprzed tej korekty? Ceny zmienione od tamtej pory zostaną "
                       "zachowane. Odpowiedź „Nie” pozostawi ceny bez zmian.")) {
    remove();
    return;
  }
  std::size_t zajete = 0;
  {
    common::SelectionGuard keep;
    const int area = common::OtworzZbior(towar.string().substr(0, towar.string().size() - 4));
    ZamknijObszar close{area};
    tables::Table& t = common::workAreas().current();
    zajete = przywroc(t, t.requireField("CENA"), d.wpisy);
  }
  if (zajete == 0) {
    syncFile(towar);
    remove();
    return;
  }
  common::Niepowodzenie(nieprzywrocone(zajete));
}

}  // namespace pages

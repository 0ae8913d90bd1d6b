// The price correction of the sales page: when a company switches between
// gross and net sales prices, every item of the goods table TOWAR of the open
// year gets its price CENA converted with its VAT rate (code STAWKAVAT, rate
// from FunkcjeMagazynu). Items with code 0 or below keep their price.
//
// The correction is all or nothing. Either every item is converted and the
// new setting is stored, or no price changes and the setting stays as it was:
//
// - SQL storage: the whole pass, and the setting written by `zapiszUstawienie`,
//   is one transaction of the connection, committed at the end; a failure
//   rolls it back. The pass holds the whole goods table (waiting up to the
//   bound for others to let go of their rows): the rows it converts stay
//   locked until the commit anyway, and one lock fits a server's lock table
//   however many goods there are.
// - DBF storage: an undo journal beside TOWAR ("TOWAR.korekta": record
//   number, old price, new price) is made durable before the records it
//   covers are written, in large blocks. A failure puts the old price back
//   into every record already converted (under its lock), but only where the
//   price is still the one the pass wrote, so a change made meanwhile on
//   another workstation is kept; then the journal is removed. A journal left
//   by a process that died half way is found by sprawdzPrzerwanaKorekte.
//
// On DBF storage every goods record is written under its own lock, which
// waits up to the engine's bound; a record still held by someone else fails
// the pass as above. The progress window OknoPostepu shows one step per record.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace pages {

// The new price of an item: to gross prices CENA x (1 + r/100), not rounded
// (the field's precision applies when it is stored); to net prices CENA less
// its VAT part rounded to 2 places with Zaokraglij.
double przeliczonaCena(double cena, double stawkaProcent, bool naBrutto);

// Runs the correction to gross (`naBrutto`) or net prices over TOWAR of the
// open year. When every item is converted, runs `zapiszUstawienie` (which
// writes the new setting into FIRMA: on SQL storage inside the transaction)
// and returns nothing. Otherwise every price is as before, `zapiszUstawienie`
// has not run or has been rolled back, and the result is the message for
// the user (Polish: what failed, why, and that no price was changed). The
// selected work area is kept.
std::optional<std::string> korygujCeny(bool naBrutto,
                                       const std::function<void()>& zapiszUstawienie);

// The message the user reads when the correction failed for `reason`.
std::string komunikatNieudanejKorekty(const std::string& reason);

// Looks for the journal of a correction interrupted on DBF storage (the
// process died half way) beside TOWAR of the open year. `spBrutto` is the
// setting FIRMA holds now. When a journal is there and no correction is
// running on another workstation:
// - if the setting already is the one the interrupted pass was making, the
//   pass had finished and only its journal is left: it is removed silently;
// - otherwise the user is asked whether to put the prices back; yes: every
//   price still as that pass wrote it gets its old price back (prices changed
//   since are kept), no: the prices stay as they are. The journal is removed,
//   unless some records were held elsewhere past the lock bound; then the
//   user is told and the question comes again next time.
// Nothing happens on SQL storage (a transaction leaves no half-done pass).
void sprawdzPrzerwanaKorekte(bool spBrutto);

// The file name of the journal beside a goods table file.
std::string plikDziennikaKorekty(const std::string& towarFile);

}  // namespace pages

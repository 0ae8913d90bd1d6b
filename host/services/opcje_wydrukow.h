// Option loaders and savers of the host's printing and forms libraries. The
// options object hands them the shared settings object (general options) and
// the fresh settings object of its second saving pass (company options); each
// reads and writes only its own sections, and keeps the values in host public
// variables, where the printing and forms code of the host reads them:
//
//   [Drukarka]          general printing options
//   DomyslnaDrukarka=   DrukarkaDomyslna           text, "" = the system's default printer
//   PodgladWydruku=     DrukarkaPodgladWydruku     tak/nie, default tak
//   PDFPokazZalacznik=  DrukarkaPDFPokazZalacznik  tak/nie, default tak
//   [DrukarkaFirmy]     the company's printing options
//   LiczbaKopiiFaktury= DrukarkaLiczbaKopiiFaktury number, default 1
//   DrukujLogo=         DrukarkaDrukujLogo         tak/nie, default nie
//   [Formularze]        general forms options
//   Czcionka=           FormularzeCzcionka         text, default "Arial"
//   RozmiarCzcionki=    FormularzeRozmiarCzcionki  number, default 9
//   [FormularzeFirmy]   the company's forms options
//   Logo=               FormularzeLogo             text (image path), default ""
//   DrukujStopke=       FormularzeDrukujStopke     tak/nie, default tak
//
// A loader sets a variable from its key when the key is present; an absent
// key keeps the variable, and a variable that does not exist yet gets its
// default. A saver writes every key of its sections from the variables (the
// default for one that does not exist).
//
// By name (installOptionServices): WczytajOpcjeDrukarkiOgolne,
// ZapiszOpcjeDrukarkiOgolne, WczytajOpcjeDrukarkiDlaFirmy,
// ZapiszOpcjeDrukarkiDlaFirmy and the same four for "Formularzy", each called
// with a settings object.
#pragma once

#include "host/core/ini_file.h"

namespace services {

void WczytajOpcjeDrukarkiOgolne(const core::IniFile& ini);
void ZapiszOpcjeDrukarkiOgolne(core::IniFile& ini);
void WczytajOpcjeDrukarkiDlaFirmy(const core::IniFile& ini);
void ZapiszOpcjeDrukarkiDlaFirmy(core::IniFile& ini);
void WczytajOpcjeFormularzyOgolne(const core::IniFile& ini);
void ZapiszOpcjeFormularzyOgolne(core::IniFile& ini);
void WczytajOpcjeFormularzyDlaFirmy(const core::IniFile& ini);
void ZapiszOpcjeFormularzyDlaFirmy(core::IniFile& ini);

}  // namespace services

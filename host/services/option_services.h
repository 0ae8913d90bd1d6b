// Puts in place, on a host, what the options object finds by name at run
// time: the host functions "ZasadyPlacyZestaw" and "ZasadyPlacy" (each gives
// its class object), "SendMail" and "SendMailUstawienia" (class objects), the
// printing and forms option loaders and savers ("WczytajOpcjeDrukarkiOgolne"
// ... , each called with a settings object), the translation library's
// "TxtLanguage" and "TxtUiLanguage", and the host public array "MiesiacE":
// the twelve month names in the nominative, "Styczeń" ... "Grudzień", which
// name the month keys of the year sections of the settings file.
// installPlatform calls it.
#pragma once

#include "host/runtime/host.h"

namespace services {

void installOptionServices(rt::Host& host);

// The starting value of every public variable the options object saves that
// the host has not set yet, each the sensible default of its type: numbers
// 0 (a document's quantity 1, the accounting month the current one), the
// warehouse logicals as their stored keys read when absent, texts empty, the
// twelve month numbers 0. Called by installOptionServices; the accounting
// year is the host's to choose.
void ustawDomyslneZmiennePubliczne(rt::Host& host);

// The twelve texts of MiesiacE, month 1 first.
const char* const* nazwyMiesiecy();

}  // namespace services

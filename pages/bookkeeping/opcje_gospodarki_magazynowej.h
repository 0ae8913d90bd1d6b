// The warehouse mode page of the options dialog: whether the company keeps a
// goods catalogue, and whether it runs full warehouse management or the
// simplified mode without it. Stored in the company record FIRMA of every
// accounting year, so the mode is the same in whichever year the user works:
// GOSP_MAG 1 (with warehouse management) or 2 (without), any other value
// meaning not chosen yet, and BEZ_KT, true when no catalogue is kept.
//
// Without a catalogue there is no warehouse management: unticking the
// catalogue unticks and disables the warehouse box, also right after loading.
// A company that never chose is asked once, when the page loads, and the
// answer is stored at once in every year; the host is then told through its
// function WybierzTaFirme (when it has one) to take the company anew.
//
// A year whose company record is locked elsewhere (or cannot be opened) is
// not changed; every other year is, and the user is told which years were
// left as they were.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/opcje_custom.h"
#include "host/core/widgets.h"
#include "pages/framework/bindings.h"
#include "pages/framework/page.h"

extern "C" rt::ClassObject* OPCJEGOSPODARKIMAGAZYNOWEJ();

namespace pages {

class OpcjeGospodarkiMagazynowej : public core::OpcjeCustom {
 public:
  RT_CLASS(OPCJEGOSPODARKIMAGAZYNOWEJ)
  static const PageInfo kInfo;
  static const std::vector<Pole>& pola();

  // The question asked when the mode was never chosen: twelve lines joined
  // by CR LF, none after the last.
  static const std::string& pytanieOTryb();

  // Writes the mode (1 with warehouse management, 2 without) and BEZ_KT =
  // not `kartoteka` (absent: true) into FIRMA of the open year, then of
  // every available year (DaneRoczne), or on SQL storage into every row of
  // FIRMA. The selected work area is kept. Years that could not be written
  // are named to the user afterwards.
  static void zapiszDoBazyDanych(bool gospodarka, std::optional<bool> kartoteka = std::nullopt);
  // The message naming the years that were left as they were.
  static std::string komunikatLatNiezmienionych(const std::vector<std::string>& years);

  rt::ObjectPtr tworzPola(double& nY) override;
  void wczytaj() override;
  void zapisz() override;
  // The interlock: without a catalogue, warehouse management is unticked
  // and disabled; with one it is enabled and keeps its value.
  rt::ObjectPtr zmianaKartotekiTowarow();

  std::shared_ptr<core::PoleZaznaczenia> oKartotekaTowarow;
  std::shared_ptr<core::PoleZaznaczenia> oGospodarkaMagazynowa;
  bool lKartotekaTowarow = true;     // the catalogue as loaded
  double nGospodarkaMagazynowa = 0;  // GOSP_MAG as loaded
};

}  // namespace pages

// The cloud archive page of the options dialog: whether the latest automatic
// daily archive is also put in the cloud, through which provider, and under
// which file name.
//
// The providers are reached through their desktop clients' folders on this
// computer (host/core/cloud_drives.h): the list offers "Microsoft OneDrive",
// "Dropbox" and "Dysk Google" when the provider's folder is found when the
// page is built, and always "Inny/własny/ścieżka sieciowa", last. Choosing a
// provider fills in its folder with the single-file pattern (the per-company
// one when the host public variable gFirmaZrodlo is set). Four buttons put a
// pattern after the folder of the file now in the field:
//
//   "Pojedynczy plik"  /Ov.zip
//   "Z datą"           /Ov-%data%.zip
//   "Dla firm"         /Ov-%id%.zip         (several-companies mode only)
//   "Dla firm z datą"  /Ov-%id%-%data%.zip  (several-companies mode only)
//
// with the platform's directory separator; the host fills in %id% and %data%
// when it writes the archive. Several-companies mode: oApp:biuroRachunkowe,
// or gFirmaZrodlo set.
//
// Stored in the options object (Opcje): ArchiwumChmura (the check box),
// ArchiwumChmuraDostawca (the provider item's text) and ArchiwumChmuraPlik
// (the path exactly as in the field). A stored path is shown and saved as
// stored. Saving with the check box ticked and no file is refused with a
// message, and the focus goes to the file field.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/core/opcje_custom.h"
#include "host/core/widgets.h"
#include "pages/framework/bindings.h"
#include "pages/framework/page.h"

extern "C" rt::ClassObject* OPCJEARCHIWUM();

namespace pages {

class OpcjeArchiwum : public core::OpcjeCustom {
 public:
  RT_CLASS(OPCJEARCHIWUM)
  static const PageInfo kInfo;
  static const std::vector<Pole>& pola();

  // The provider items and the last item for any other folder.
  static constexpr const char* kOneDrive = "Microsoft OneDrive";
  static constexpr const char* kDropbox = "Dropbox";
  static constexpr const char* kDyskGoogle = "Dysk Google";
  static constexpr const char* kInny = "Inny/własny/ścieżka sieciowa";

  // The file-name pattern of a kind, 1 to 4, beginning with the platform's
  // separator; "" for any other kind.
  static std::string wzorzec(int nRodzaj);

  rt::ObjectPtr tworzPola(double& nY) override;
  void wczytaj() override;
  bool poprawnie() override;
  void zapisz() override;

  // The check box was toggled: ticked enables the list and the file field
  // and fills in the chosen provider's folder; cleared disables both and
  // empties the file field.
  void chmuraWybrana();
  // A provider was chosen: empties the file field, then fills in the
  // provider's folder with the default pattern (none for the last item, or
  // when the provider's folder is no longer found).
  void dostawcaChmuryWybrany();
  // Puts the pattern of kind nRodzaj after the folder cKatalog into the file
  // field, only while the field is enabled. Without cKatalog (nothing), the
  // folder of the file now in the field. A kind other than 1 to 4 changes
  // nothing.
  void ustawPlikChmury(const rt::Value& cKatalog, const rt::Value& nRodzaj);

  std::shared_ptr<core::PoleZaznaczenia> oChmura;
  std::shared_ptr<core::PoleZwijane> oDostawcaChmury;
  std::shared_ptr<core::PoleWyboruPliku> oPlikChmury;
};

}  // namespace pages

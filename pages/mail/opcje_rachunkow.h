// The bill footer page of the options dialog: the footer printed on bills,
// kept in the host public variable cRachunekStopka (stored in the settings
// file by the options object) and saved without blanks at either end. Below
// it the host's macro list PoleMakrRachunku puts the placeholder the user
// picks into the footer.
#pragma once

#include <memory>
#include <vector>

#include "host/core/opcje_custom.h"
#include "host/core/widgets.h"
#include "pages/framework/bindings.h"
#include "pages/framework/page.h"

extern "C" rt::ClassObject* OPCJERACHUNKOW();

namespace pages {

class OpcjeRachunkow : public core::OpcjeCustom {
 public:
  RT_CLASS(OPCJERACHUNKOW)
  static const PageInfo kInfo;
  static const std::vector<Pole>& pola();

  // Places every widget below nY and leaves nY where it was.
  rt::ObjectPtr tworzPola(double& nY) override;
  void wczytaj() override;
  void zapisz() override;

  std::shared_ptr<core::PoleOpisu> oTresc;
  std::shared_ptr<core::Widget> oPoleMakrRachunku;
};

}  // namespace pages

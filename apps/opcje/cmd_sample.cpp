// opcje sample DIR: makes the sample company in DIR.
#include <iostream>

#include "apps/opcje/commands.h"
#include "host/services/sample_company.h"

namespace cli {

int runSample(const CommandArgs& args) {
  if (args.size() != 1) {
    std::cerr << "Użycie: opcje sample KATALOG\n";
    return 2;
  }
  services::makeSampleCompany(args[0]);
  std::cout << "Utworzono przykładową firmę w katalogu " << args[0] << "\n";
  return 0;
}

}  // namespace cli

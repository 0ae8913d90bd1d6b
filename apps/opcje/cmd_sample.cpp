// opcje sample FOLDER: makes the sample company in FOLDER.
#include <iostream>

#include "apps/opcje/commands.h"
#include "host/services/sample_company.h"

namespace cli {

int runSample(const ParsedArgs& args) {
  services::makeSampleCompany(args.positional[0]);
  std::cout << "Utworzono przykładową firmę w folderze " << args.positional[0] << "\n";
  return kOk;
}

}  // namespace cli

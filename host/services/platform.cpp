#include "host/services/platform.h"

#include "host/common/dialogs.h"
#include "host/common/text.h"
#include "host/foundation/edycja_reguly_ksiegowan.h"
#include "host/foundation/szablony.h"
#include "host/runtime/args.h"
#include "host/services/application.h"
#include "host/services/option_services.h"
#include "host/services/pole_makr.h"

namespace services {

namespace {

using rt::arg;
using rt::numberArg;
using rt::textArg;

// A count given by name: fractions are cut, NaN is 0 and anything beyond the
// range of int is held at its edge.
int intArg(const rt::Args& args, std::size_t i) {
  return rt::toInt(numberArg(args, i));
}

// The common functions by name, for callers that reach the host only by name
// (the command line, scripts of the reference host).
void defineCommonFunctions(rt::Host& host) {
  host.defineFunction("Pytanie",
                      [](rt::Args& a) { return rt::Value(common::Pytanie(textArg(a, 0))); });
  host.defineFunction("Niepowodzenie", [](rt::Args& a) {
    common::Niepowodzenie(textArg(a, 0));
    return rt::Value();
  });
  host.defineFunction("Zaokraglij", [](rt::Args& a) {
    return rt::Value(common::Zaokraglij(numberArg(a, 0), intArg(a, 1)));
  });
  host.defineFunction(
      "Fill", [](rt::Args& a) { return rt::Value(common::Fill(textArg(a, 0), intArg(a, 1))); });
  host.defineFunction("StrTrim", [](rt::Args& a) { return rt::Value(common::StrTrim(arg(a, 0))); });
  host.defineFunction("TrimEx", [](rt::Args& a) { return rt::Value(common::TrimEx(arg(a, 0))); });
  host.defineFunction("Nvl", [](rt::Args& a) { return common::Nvl(arg(a, 0), arg(a, 1)); });
  host.defineFunction("EndsWith", [](rt::Args& a) {
    return rt::Value(common::EndsWith(textArg(a, 0), textArg(a, 1)));
  });
  host.defineFunction("Val", [](rt::Args& a) { return rt::Value(common::Val(textArg(a, 0))); });
  host.defineFunction("Path", [](rt::Args& a) { return rt::Value(common::Path(textArg(a, 0))); });
  host.defineFunction("DirectoryName",
                      [](rt::Args& a) { return rt::Value(common::DirectoryName(textArg(a, 0))); });
  host.defineFunction("GetTempFolder", [](rt::Args& a) {
    const rt::Value& create = arg(a, 0);
    return rt::Value(common::GetTempFolder(create.isLogical() && create.asLogical()));
  });
}

}  // namespace

void installPlatform(rt::Host& host) {
  const rt::Value app = APLIKACJA()->newObject();
  const rt::Value manual = INSTRUKCJA()->newObject();
  host.set("oApp", app);
  host.set("oInstrukcja", manual);
  defineCommonFunctions(host);
  // Components that offer classes or functions by name add their lines below.
  installOptionServices(host);
  host.defineFunction("KsiegowanieAutomatyczne", [](rt::Args&) {
    return rt::Value(
        std::static_pointer_cast<rt::Object>(KSIEGOWANIEAUTOMATYCZNE()->shared_from_this()));
  });
  // The macro lists are found by class name, so they are defined up front.
  POLEMAKRFAKTURY();
  POLEMAKRRACHUNKU();
  host.defineFunction("Szablony", [](rt::Args&) { return rt::Value(SZABLONY()->self()); });
}

}  // namespace services

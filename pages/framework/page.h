// The class side of an options page in one declaration. A page's exported
// class function is
//
//   extern "C" rt::ClassObject* OPCJESPRZEDAZY() {
//     static rt::ClassSlot slot;
//     return pages::definePage<OpcjeSprzedazy>(slot, OpcjeSprzedazy::kInfo, [](auto& b) {
//       b.method("zmianaCen", &OpcjeSprzedazy::zmianaCen);
//     });
//   }
//
// definePage defines the class once, on top of the base class of `info`: it
// declares, as internal members, every widget member the page binds (the
// page's static `pola()`, see bindings.h; a page without bindings has none),
// lets `extra` add the page's own members and methods, and gives the class
// side initClass (the base's, through C++ inheritance of P::initClass),
// count, scope (unless the page inherits its base's) and tytul (the title
// the dialog lists the page under).
#pragma once

#include <string>
#include <type_traits>

#include "host/core/opcje_custom.h"
#include "host/runtime/object.h"

namespace pages {

using ClassFunction = rt::ClassObject* (*)();

struct PageInfo {
  const char* className;  // the class's mixed-case name, "OpcjeSprzedazy"
  const char* title;      // as the user knows the page, "Sprzedaż"
  double count;           // rows of room the page asks for
  const char* scope;      // "CORE", "FIRMA", "USTAW" or "UNKNOWN"; null: the base's
  ClassFunction base = OPCJECUSTOM;
  // When set, asked instead of `count` each time (a page shown only in some
  // modes of the host answers 0 outside them).
  double (*countNow)() = nullptr;
};

namespace detail {
template <class P>
concept HasBindings = requires {
  P::pola();
};
}  // namespace detail

template <class P, class Extra>
rt::ClassObject* definePage(rt::ClassSlot& slot, const PageInfo& info, Extra extra) {
  return rt::defineClassOnce(slot, [&info, &extra] {
    rt::ClassBuilder<P> b(info.className, info.base());
    if constexpr (detail::HasBindings<P>) {
      for (const auto& binding : P::pola()) binding.declare(b);
    }
    extra(b);
    const PageInfo copy = info;
    b.classMethod("initClass",
                  [](rt::ClassObject& cls, rt::Args&) {
                    P::initClass(cls);
                    return rt::Value();
                  })
        .classMethod("count",
                     [copy](rt::ClassObject&, rt::Args&) {
                       return rt::Value(copy.countNow ? copy.countNow() : copy.count);
                     })
        .classMethod("tytul",
                     [copy](rt::ClassObject&, rt::Args&) { return rt::Value(copy.title); });
    if (copy.scope) {
      b.classMethod("scope", [copy](rt::ClassObject&, rt::Args&) { return rt::Value(copy.scope); });
    }
    return b.finish();
  });
}

template <class P>
rt::ClassObject* definePage(rt::ClassSlot& slot, const PageInfo& info) {
  return definePage<P>(slot, info, [](rt::ClassBuilder<P>&) {});
}

}  // namespace pages

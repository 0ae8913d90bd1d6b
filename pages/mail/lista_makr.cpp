/*
 * Creates a widget whose class is looked up by name at run time, so no class function has to be
 * named here, and hands it its target field through the member oPole.
 */
#include "pages/mail/lista_makr.h"

#include <string>

#include "host/runtime/error.h"

namespace pages {

std::shared_ptr<core::Widget> listaMakr(core::Widget& page, const char* className, core::Point pos,
                                        core::Size size) {
  rt::ClassObject* cls = rt::findClass(className);
  if (!cls) rt::raise(std::string("Brak listy makr: nie ma klasy ") + className);
  rt::Args args{rt::Value(page.sharedWidget()), core::toValue(pos), core::toValue(size)};
  return core::Widget::newWithArgs(*cls, args);
}

void ustawCelMakr(core::Widget& lista, const std::shared_ptr<core::Widget>& field) {
  lista.set("oPole", rt::Value(field));
}

}  // namespace pages

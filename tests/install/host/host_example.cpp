// A host of the installed library: the header alone, the exported functions
// only.
#include <cstdio>

#include "opcje/opcje.h"

int main() {
  const int pages = opcje_page_classes(nullptr, 0);
  rt::ClassObject* opcje = OPCJE();
  std::printf("%s %s %d\n", opcje_version(), opcje ? "OPCJE" : "-", pages);
  return opcje && pages > 0 ? 0 : 1;
}

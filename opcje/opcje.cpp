/*
 * Gives a C caller the page class functions and the version text; the total comes back even when
 * capacity cuts the copy short.
 */
#include "opcje/opcje.h"

#include "opcje/page_list.h"

extern "C" int opcje_page_classes(opcje_class_function* out, int capacity) {
  const auto& pages = opcje::pageClasses();
  const int total = static_cast<int>(pages.size());
  for (int i = 0; i < total && i < capacity; ++i) out[i] = pages[i];
  return total;
}

extern "C" const char* opcje_version() {
  return "0.1.0";
}

// The host-facing API of the options library. A host loads libopcje and
// reaches every class through its exported class function (C linkage): the
// first call defines the class, later calls return the same class object.
// The host then works with objects through the runtime's by-name face
// (rt::Object::get / set / send).
#pragma once

#include "host/runtime/object.h"

extern "C" {

// Class functions of the options library, one per class built into it.
rt::ClassObject* OPCJE();
rt::ClassObject* OPCJEKSIEGOWANIA();
rt::ClassObject* OPCJENUMERACJIFAKTUR();
rt::ClassObject* OPCJESPRZEDAZY();
rt::ClassObject* OPCJEGOSPODARKIMAGAZYNOWEJ();
rt::ClassObject* OPCJEPOCZTY();
rt::ClassObject* OPCJEWYSYLANIAFAKTURYMAILEM();
rt::ClassObject* OPCJERACHUNKOW();
rt::ClassObject* OPCJEROZRACHUNKOW();
rt::ClassObject* OPCJEROZRACHUNKOWNOTA();
rt::ClassObject* OPCJEROZRACHUNKOWWEZWANIE();
rt::ClassObject* OPCJEARCHIWUM();
rt::ClassObject* OPCJECOMPOUNDDBE();

// The page classes in the order of the options dialog (opcje/page_list.cpp). Returns the number of
// entries written to `out` (at most `capacity`) and the total number of page classes.
typedef rt::ClassObject* (*opcje_class_function)();
int opcje_page_classes(opcje_class_function* out, int capacity);

// Version text of the library.
const char* opcje_version();
}

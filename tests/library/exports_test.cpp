// libopcje as a host sees it: loaded at run time, reached only through the
// class functions it exports with C linkage.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "host/runtime/names.h"
#include "host/runtime/object.h"

namespace {

// Keeps the symbols nm marks T, global functions in the code section. The address is skipped with
// %*s, which sscanf does not count, so a full line gives 2. If nm cannot be started the set is
// empty and the test stops at its first assertion.
std::set<std::string> exportedFunctions() {
  std::set<std::string> names;
  const std::string cmd = std::string("nm -D --defined-only ") + OPCJE_LIBRARY_PATH;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return names;
  char line[512];
  while (fgets(line, sizeof line, p)) {
    char type = 0;
    char name[400] = {};
    if (std::sscanf(line, "%*s %c %399s", &type, name) == 2 && type == 'T') names.insert(name);
  }
  pclose(p);
  return names;
}

using ClassFunction = rt::ClassObject* (*)();

TEST(Library, ExportsOneClassFunctionPerClassAndNothingOfItsInnards) {
  const auto names = exportedFunctions();
  ASSERT_TRUE(names.count("OPCJE")) << "nm -D does not list OPCJE";
  EXPECT_TRUE(names.count("opcje_page_classes"));
  for (const auto& n : names) {
    EXPECT_TRUE(n.rfind("OPCJE", 0) == 0 || n.rfind("opcje_", 0) == 0)
        << "exported by mistake: " << n;
  }

  void* lib = dlopen(OPCJE_LIBRARY_PATH, RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto pageClasses =
      reinterpret_cast<int (*)(ClassFunction*, int)>(dlsym(lib, "opcje_page_classes"));
  ASSERT_NE(pageClasses, nullptr);
  ClassFunction fns[32] = {};
  // The result is the number of classes there are, which may exceed the room offered, so it is
  // checked against 32 before the loop reads fns.
  const int total = pageClasses(fns, 32);
  ASSERT_LE(total, 32);
  for (int i = 0; i < total; ++i) {
    rt::ClassObject* cls = fns[i]();
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls, fns[i]()) << "a class function returns the same class every time";
    // A class name folds to its export, as "Opcje" does to OPCJE. The lookup by that name must
    // give the very function the list holds, not just an equal class.
    const std::string symbol = rt::foldCase(cls->name());
    EXPECT_TRUE(names.count(symbol)) << "nm -D does not list " << symbol;
    EXPECT_EQ(reinterpret_cast<void*>(fns[i]), dlsym(lib, symbol.c_str()));
  }
  auto opcje = reinterpret_cast<ClassFunction>(dlsym(lib, "OPCJE"));
  ASSERT_NE(opcje, nullptr);
  EXPECT_EQ(opcje()->name(), "Opcje");
  EXPECT_EQ(opcje(), opcje());
}

}  // namespace

/*
 * Tests classes that are described with ClassBuilder and then used by name at run time. Each class
 * function defines its class on the first call, through defineClassOnce and a static slot, and
 * classObject() leads from an instance back to that class. DERIVEDCLASS calls BASECLASS while it
 * defines itself, so the base always comes first. The tests create objects, read and set members
 * and send messages without regard to case, and check inheritance, visibility and errors. The
 * atomic counters belong to the whole process, so they prove a single definition whichever test
 * ran first.
 */
#include "host/runtime/object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

class Base : public rt::Object {
 public:
  const rt::ClassObject& classObject() const override;
  virtual void init() { calls.push_back("Base:init"); }
  std::string secret = "s";
  double counter = 1;
  // Records the order in which the init methods ran.
  std::vector<std::string> calls;
};

class Derived : public Base {
 public:
  const rt::ClassObject& classObject() const override;
  void init() override {
    Base::init();
    calls.push_back("Derived:init");
  }
  bool flag = false;
  // An optional member can hold Nothing: it starts that way, takes a number, and is emptied again
  // by setting Nothing.
  std::optional<double> colour;
  // Because line is a non-const reference, the call by name must write it back to the argument
  // list: 100 becomes 70 both in args[0] and in the result.
  double lower(double& line, const std::string& title) {
    line -= 30;
    lastTitle = title;
    return line;
  }
  std::string lastTitle;
};

// Counted inside the definition lambdas and initClass; atomic because the first calls may come
// from several threads at once.
std::atomic<int> g_baseDefinitions{0};
std::atomic<int> g_derivedDefinitions{0};
std::atomic<int> g_derivedInitClass{0};
// Whether the class's initClass saw itself published under its name, as it
// must be for a class function called again from inside it.
std::atomic<bool> g_registeredDuringInitClass{false};

rt::ClassObject* BASECLASS() {
  // Static, so that later calls find the finished class instead of running the lambda again.
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    ++g_baseDefinitions;
    return rt::ClassBuilder<Base>("Base", nullptr)
        .member("secret", &Base::secret, rt::Visibility::Internal)
        .member("counter", &Base::counter)
        .method("init", &Base::init)
        .classMethod("count", [](rt::ClassObject&, rt::Args&) { return rt::Value(10); })
        .classMethod(
            "registry", [](rt::ClassObject&, rt::Args&) { return rt::Value("r"); },
            rt::Visibility::Internal)
        .finish();
  });
}

rt::ClassObject* DERIVEDCLASS() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    // Fetched before the builder starts, which nests one definition inside another; the two use
    // different slots.
    const rt::ClassObject* base = BASECLASS();
    ++g_derivedDefinitions;
    return rt::ClassBuilder<Derived>("Derived", base)
        .member("flag", &Derived::flag)
        .member("kolorMenu", &Derived::colour)
        .method("lower", &Derived::lower)
        .method("init", &Derived::init)
        .classMethod("initClass",
                     [](rt::ClassObject& cls, rt::Args&) {
                       ++g_derivedInitClass;
                       // Calls the class function again while its own definition is still running
                       // on this thread. It must return the class being built, neither waiting for
                       // itself nor starting a second definition.
                       g_registeredDuringInitClass = DERIVEDCLASS() == &cls;
                       return rt::Value();
                     })
        .finish();
  });
}

const rt::ClassObject& Base::classObject() const {
  return *BASECLASS();
}
const rt::ClassObject& Derived::classObject() const {
  return *DERIVEDCLASS();
}

TEST(ClassFunction, ManyThreadsCallingFirstTimeGetOneClass) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so each thread writes its own element and no lock is needed.
  std::vector<rt::ClassObject*> seen(16);
  std::atomic<bool> go{false};
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&, i] {
      // Spins until all 16 threads have been created, so that their first calls overlap as much as
      // possible.
      while (!go.load()) {
      }
      seen[i] = DERIVEDCLASS();
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  for (auto* c : seen) EXPECT_EQ(c, seen[0]);
  EXPECT_EQ(g_derivedDefinitions.load(), 1);
  EXPECT_EQ(g_derivedInitClass.load(), 1)
      << "initClass runs once, before any caller sees the class";
  EXPECT_TRUE(g_registeredDuringInitClass.load());
  EXPECT_EQ(g_baseDefinitions.load(), 1);
  EXPECT_EQ(seen[0]->base(), BASECLASS());
  EXPECT_EQ(rt::findClass("DERIVED"), seen[0]);
}

TEST(ClassObject, NewRunsInitOfTheMostDerivedClass) {
  auto o = DERIVEDCLASS()->newObject();
  auto d = std::dynamic_pointer_cast<Derived>(o);
  ASSERT_TRUE(d);
  // Derived::init calls Base::init itself, hence two entries. Running the base's init separately
  // as well would add a third.
  EXPECT_EQ(d->calls, (std::vector<std::string>{"Base:init", "Derived:init"}));
  EXPECT_TRUE(o->isKindOf("base"));
  // The class message count is registered on Base and is found through Derived.
  EXPECT_EQ(DERIVEDCLASS()->sendClass("COUNT"), rt::Value(10));
}

class Counter : public rt::Object {
 public:
  const rt::ClassObject& classObject() const override;
  rt::Args initArgs;
  int inits = 0;
};

rt::ClassObject* COUNTERCLASS() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<Counter>("Counter", nullptr)
        .method("init",
                [](Counter& c, rt::Args& a) {
                  ++c.inits;
                  c.initArgs = a;
                  return rt::Value();
                })
        .finish();
  });
}

const rt::ClassObject& Counter::classObject() const {
  return *COUNTERCLASS();
}

TEST(ClassObject, NewByNameHandsItsArgumentsToInit) {
  rt::Args args{5, "Tytuł"};
  // No class method called new was registered: the class object answers this message itself,
  // creates the object and passes the arguments on to init.
  auto c = std::dynamic_pointer_cast<Counter>(COUNTERCLASS()->send("NEW", args).asObject());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->inits, 1);
  EXPECT_EQ(c->initArgs, (rt::Args{5, "Tytuł"}));
  auto plain = std::dynamic_pointer_cast<Counter>(COUNTERCLASS()->newObject());
  EXPECT_EQ(plain->inits, 1);
  EXPECT_TRUE(plain->initArgs.empty());
}

TEST(ValueConv, NumbersAsIntsAreHeldWithinRange) {
  // Fractions are cut toward zero, so -2.9 gives -2 and not -3.
  EXPECT_EQ(rt::toInt(2.9), 2);
  EXPECT_EQ(rt::toInt(-2.9), -2);
  // A plain cast of 1e300 to int is undefined behaviour in C++, so values out of range stop at the
  // nearest limit and NaN becomes 0.
  EXPECT_EQ(rt::toInt(1e300), std::numeric_limits<int>::max());
  EXPECT_EQ(rt::toInt(-1e300), std::numeric_limits<int>::min());
  EXPECT_EQ(rt::toInt(std::nan("")), 0);
}

TEST(ClassObject, DescriptorKeepsDeclarationOrderAndVisibility) {
  auto members = DERIVEDCLASS()->allMembers();
  // The base's members come first: secret and counter, then flag and kolorMenu. Methods are not
  // counted.
  ASSERT_EQ(members.size(), 4u);
  EXPECT_EQ(members[0]->name, "secret");
  EXPECT_EQ(members[0]->visibility, rt::Visibility::Internal);
  EXPECT_EQ(members[3]->name, "kolorMenu");
}

TEST(ByName, GetSetSendWithoutRegardToCase) {
  auto o = DERIVEDCLASS()->newObject();
  o->set("FLAG", true);
  EXPECT_EQ(o->get("flag"), rt::Value(true));
  EXPECT_TRUE(o->get("KolorMenu").isNothing());
  o->set("kolormenu", 7);
  EXPECT_EQ(o->get("KOLORMENU"), rt::Value(7));
  o->set("kolorMenu", rt::Value());
  EXPECT_TRUE(o->get("kolorMenu").isNothing());
  rt::Args args{100, "Tytuł"};
  EXPECT_EQ(o->send("LOWER", args), rt::Value(70));
  EXPECT_EQ(args[0], rt::Value(70)) << "the running line is passed by reference";
  EXPECT_EQ(std::dynamic_pointer_cast<Derived>(o)->lastTitle, "Tytuł");
}

// The class object speaks for its class: the members and messages of its
// objects are not its own, and a mistaken call is a clear run-time error.
TEST(ByName, ClassObjectReachesClassMessagesOnly) {
  rt::ClassObject& cls = *DERIVEDCLASS();
  EXPECT_EQ(cls.get("COUNT"), rt::Value(10)) << "a class message read like a member";
  rt::Args line{100, "Tytuł"};
  EXPECT_THROW(cls.send("lower", line), rt::RuntimeError);
  EXPECT_THROW(cls.get("flag"), rt::RuntimeError);
  EXPECT_THROW(cls.set("flag", true), rt::RuntimeError);
  rt::Args none;
  EXPECT_THROW(cls.send("registry", none), rt::RuntimeError) << "internal from outside";
  EXPECT_THROW(cls.get("registry"), rt::RuntimeError);
  // Internal is decided by the access passed with the call, so the same message that was refused
  // above succeeds with Access::Self, even though Base registered it.
  EXPECT_EQ(cls.send("registry", none, rt::Access::Self), rt::Value("r"));
}

TEST(ByName, InternalMembersAreRefusedFromOutside) {
  auto o = DERIVEDCLASS()->newObject();
  EXPECT_THROW(o->get("secret"), rt::RuntimeError);
  EXPECT_THROW(o->set("SECRET", "x"), rt::RuntimeError);
  EXPECT_EQ(o->get("secret", rt::Access::Self), rt::Value("s"));
  EXPECT_THROW(o->get("noSuchMember"), rt::RuntimeError);
  // A value of the wrong type must be refused without touching the member, which the next line
  // confirms.
  EXPECT_THROW(o->set("flag", "not a logical"), rt::RuntimeError);
  EXPECT_EQ(o->get("flag"), rt::Value(false));
}

}  // namespace

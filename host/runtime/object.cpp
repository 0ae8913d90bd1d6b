/*
 * Carries out reads, writes and calls by name on objects, and defines the classes that describe
 * them. An Object asks its ClassObject for a descriptor, searched from the class up through its
 * bases, checks visibility and then runs the stored function. A class object takes a separate
 * branch that reaches class messages. defineClassOnce builds a class under the recursive class
 * lock, registers it, runs initClass and only then publishes it in its slot for readers that take
 * no lock.
 */
#include "host/runtime/object.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace rt {

namespace {

std::recursive_mutex& classMutex() {
  static std::recursive_mutex m;
  return m;
}

NameMap<std::shared_ptr<ClassObject>>& classRegistry() {
  static NameMap<std::shared_ptr<ClassObject>> r;
  return r;
}

bool visible(Visibility v, Access a) {
  return v == Visibility::Host || a == Access::Self;
}

[[noreturn]] void noSuch(const ClassObject& cls, std::string_view what, std::string_view name) {
  raise("Klasa " + cls.name() + " nie ma " + std::string(what) + " " + std::string(name));
}

[[noreturn]] void refused(const ClassObject& cls, std::string_view name) {
  raise("Brak dostępu: " + cls.name() + ":" + std::string(name) + " jest wewnętrzne");
}

}  // namespace

int toInt(double d) {
  if (std::isnan(d)) return 0;
  // Both limits are tested before the cast: 2.9 gives 2, -2.9 gives -2, and 1e10 is held at the
  // largest int.
  if (d <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  if (d >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  return static_cast<int>(d);
}

Object::~Object() = default;

const std::string& Object::className() const {
  return classObject().name();
}

bool Object::isKindOf(std::string_view className) const {
  return classObject().derivesFrom(className);
}

bool Object::hasMember(std::string_view name) const {
  return classObject().findMember(name) != nullptr;
}

bool Object::respondsTo(std::string_view name) const {
  return classObject().findMessage(name) != nullptr;
}

// A class object answers for its class, not for the class's objects: the
// members and messages it describes belong to instances, and running one on
// the class object itself would treat it as an instance. By name, a class
// object reads a class message without arguments and sets one with the value
// as its argument (Diagnostyka():wlaczona, OknoNormalne():defaultFrameState).
const ClassMessageInfo& ClassObject::classMessageFor(std::string_view name, Access access) const {
  // Only declared class messages are found here. The built-in answers of sendClass, such as
  // className, are not reached by get or set unless a class declares them.
  const ClassMessageInfo* m = findClassMessage(name);
  if (!m) noSuch(*this, "składowej klasy", name);
  if (!visible(m->visibility, access)) refused(*this, name);
  return *m;
}

Value Object::get(std::string_view name, Access access) const {
  const ClassObject& cls = classObject();
  // A class object returns itself from classObject(), so this identity test separates it from an
  // instance.
  if (this == &cls) {
    Args none;
    return cls.classMessageFor(name, access).invoke(const_cast<ClassObject&>(cls), none);
  }
  // The whole chain is searched for a member before any message, so a base class member wins over
  // an accessor of the same name in a derived class. An internal match is refused at once, with no
  // further search.
  if (const MemberInfo* m = cls.findMember(name)) {
    if (!visible(m->visibility, access)) refused(cls, name);
    return m->get(*this);
  }
  // A plain method is not run by a read; its name is reported as a missing member.
  if (const MessageInfo* msg = cls.findMessage(name); msg && msg->kind != MessageKind::Method) {
    if (!visible(msg->visibility, access)) refused(cls, name);
    Args none;
    return msg->invoke(const_cast<Object&>(*this), none);
  }
  noSuch(cls, "składowej", name);
}

void Object::set(std::string_view name, const Value& value, Access access) {
  const ClassObject& cls = classObject();
  if (this == &cls) {
    Args args{value};
    cls.classMessageFor(name, access).invoke(const_cast<ClassObject&>(cls), args);
    return;
  }
  if (const MemberInfo* m = cls.findMember(name)) {
    if (!visible(m->visibility, access)) refused(cls, name);
    m->set(*this, value);
    return;
  }
  // A read-only accessor does not count here, so writing to it ends in the same error as an
  // unknown name.
  if (const MessageInfo* msg = cls.findMessage(name);
      msg && msg->kind == MessageKind::ReadWriteAccessor) {
    if (!visible(msg->visibility, access)) refused(cls, name);
    Args args{value};
    msg->invoke(*this, args);
    return;
  }
  noSuch(cls, "składowej do zapisu", name);
}

Value Object::send(std::string_view name, Args& args, Access access) {
  const ClassObject& cls = classObject();
  if (this == &cls) {
    // sendClass does not look at visibility, so the check has to happen before it. A name not
    // found here is still passed on, because sendClass answers some names without a declaration.
    if (const ClassMessageInfo* m = cls.findClassMessage(name);
        m && !visible(m->visibility, access)) {
      refused(cls, name);
    }
    return const_cast<ClassObject&>(cls).sendClass(name, args);
  }
  if (const MessageInfo* msg = cls.findMessage(name)) {
    if (!visible(msg->visibility, access)) refused(cls, name);
    return msg->invoke(*this, args);
  }
  noSuch(cls, "metody", name);
}

ClassObject::ClassObject(std::string name, const ClassObject* base)
    : m_name(std::move(name)), m_base(base) {}

std::vector<const MemberInfo*> ClassObject::allMembers() const {
  std::vector<const MemberInfo*> out;
  // Taking the base's list first puts inherited members ahead. A name declared again in a derived
  // class appears twice. The pointers refer to elements of the classes' own vectors, so they last
  // only while no members are added.
  if (m_base) out = m_base->allMembers();
  for (const auto& m : m_members) out.push_back(&m);
  return out;
}

// The nearest declaration wins, so a derived class hides a member of the same name in its bases.
// The message searches below follow the same rule.
const MemberInfo* ClassObject::findMember(std::string_view name) const {
  for (const ClassObject* c = this; c; c = c->m_base) {
    for (const auto& m : c->m_members) {
      if (sameName(m.name, name)) return &m;
    }
  }
  return nullptr;
}

const MessageInfo* ClassObject::findMessage(std::string_view name) const {
  for (const ClassObject* c = this; c; c = c->m_base) {
    for (const auto& m : c->m_messages) {
      if (sameName(m.name, name)) return &m;
    }
  }
  return nullptr;
}

const ClassMessageInfo* ClassObject::findClassMessage(std::string_view name) const {
  for (const ClassObject* c = this; c; c = c->m_base) {
    for (const auto& m : c->m_classMessages) {
      if (sameName(m.name, name)) return &m;
    }
  }
  return nullptr;
}

bool ClassObject::derivesFrom(std::string_view className) const {
  for (const ClassObject* c = this; c; c = c->m_base) {
    if (sameName(c->m_name, className)) return true;
  }
  return false;
}

ObjectPtr ClassObject::newObject() const {
  Args none;
  return newObject(none);
}

ObjectPtr ClassObject::newObject(Args& args) const {
  // ClassBuilder sets a factory only for a type that is default constructible and not abstract;
  // for other classes `new` ends in this error.
  if (!m_factory) raise("Nie można utworzyć obiektu klasy " + m_name);
  ObjectPtr o = m_factory();
  // Sent as Self so that an internal init still runs. Its result is dropped, and without an init
  // the arguments are ignored. An error in init passes to the caller and the new object is
  // released.
  if (o->respondsTo("init")) o->send("init", args, Access::Self);
  return o;
}

Value ClassObject::sendClass(std::string_view name, Args& args) {
  // new and className are answered before the lookup, so a declared class message of either name
  // is not reached through here. initClass comes after it, so a class's own version runs and the
  // class itself is the default result.
  if (sameName(name, "new")) return newObject(args);
  if (sameName(name, "className")) return m_name;
  if (const ClassMessageInfo* m = findClassMessage(name)) return m->invoke(*this, args);
  if (sameName(name, "initClass"))
    return Value(std::static_pointer_cast<Object>(shared_from_this()));
  noSuch(*this, "metody klasy", name);
}

ClassLock::ClassLock() {
  classMutex().lock();
}
ClassLock::~ClassLock() {
  classMutex().unlock();
}

ClassObject* defineClassOnce(ClassSlot& slot,
                             const std::function<std::shared_ptr<ClassObject>()>& define) {
  // The acquire load pairs with the release store below: a thread that sees the pointer also sees
  // the finished descriptor.
  if (ClassObject* c = slot.cls.load(std::memory_order_acquire)) return c;
  ClassLock lock;
  // Another thread may have finished the class while this one waited for the lock.
  if (ClassObject* c = slot.cls.load(std::memory_order_acquire)) return c;
  // Only the defining thread can get here with pending set, since it holds the recursive lock.
  // Returning the unfinished class stops a call from inside initClass from defining it again.
  if (slot.pending) return slot.pending;
  std::shared_ptr<ClassObject> cls = define();
  // The registry owns the class, while the slot keeps bare pointers. Registering before initClass
  // also lets findClass succeed from inside it.
  classRegistry()[cls->name()] = cls;
  slot.pending = cls.get();
  try {
    cls->sendClass("initClass");
  } catch (...) {
    // Nothing has been published, so the next call runs define and initClass again.
    slot.pending = nullptr;
    throw;
  }
  slot.pending = nullptr;
  // Stored only after initClass has returned; earlier, other threads could pick up a class that is
  // not set up yet.
  slot.cls.store(cls.get(), std::memory_order_release);
  return cls.get();
}

ClassObject* findClass(std::string_view name) {
  // Waits for a definition running on another thread, so that thread's class is not returned
  // halfway through its initClass.
  ClassLock lock;
  auto& r = classRegistry();
  auto it = r.find(name);
  return it == r.end() ? nullptr : it->second.get();
}

}  // namespace rt

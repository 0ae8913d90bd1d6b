/*
 * Supplies the default behaviour of an options page and registers it as a by-name class on top of
 * the widget class. Field contents travel as one array: store takes a snapshot of each child in
 * order, and restore hands the entries back by position, so the child list must be the same at
 * both moments. The widget-level snapshot pair routes through these two.
 */
#include "host/core/opcje_custom.h"

#include "host/runtime/args.h"

namespace core {

void OpcjeCustom::init() {
  setSize({580, 0});
}

rt::ObjectPtr OpcjeCustom::tworzPola(double& nY) {
  return self();
}

// nY comes by value, so the caller must take the result as its new running line: from 400 the
// heading sits at 400 and 370 is returned.
double OpcjeCustom::header(double nY, const std::string& title) {
  auto h = Napis::make(this, {10, nY}, title);
  h->setHeading(true);
  h->setSize({kHeaderWidth, 20});
  return nY - kHeaderStep;
}

rt::Value OpcjeCustom::store(const rt::Value&) {
  auto out = rt::makeArray();
  out->reserve(children().size());
  for (const auto& c : children()) out->push_back(c->snapshot());
  return out;
}

void OpcjeCustom::restore(const rt::Value& snapshot, const rt::Value&) {
  if (!snapshot.isArray()) return;
  const rt::Array& a = *snapshot.asArray();
  // The copy holds its own references, so the loop stays valid even if restoring a child changes
  // the child list.
  std::vector<std::shared_ptr<Widget>> kids = children();
  for (std::size_t i = 0; i < kids.size() && i < a.size(); ++i) kids[i]->restoreSnapshot(a[i]);
}

rt::Value OpcjeCustom::snapshot() const {
  // store is virtual but not const; the cast lets a const snapshot reach a page's own override.
  return const_cast<OpcjeCustom*>(this)->store();
}

void OpcjeCustom::restoreSnapshot(const rt::Value& v) {
  restore(v);
}

}  // namespace core

using core::OpcjeCustom;

extern "C" rt::ClassObject* OPCJECUSTOM() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    const rt::ClassObject* base = WIDGET();
    return rt::ClassBuilder<OpcjeCustom>("OpcjeCustom", base)
        .method("tworzPola", &OpcjeCustom::tworzPola)
        .method("wczytaj", &OpcjeCustom::wczytaj)
        .method("poprawnie", &OpcjeCustom::poprawnie)
        .method("zapisz", &OpcjeCustom::zapisz)
        .method("header", &OpcjeCustom::header)
        .method("store", [](OpcjeCustom& p, rt::Args& a) { return p.store(rt::arg(a, 0)); })
        .method("restore",
                [](OpcjeCustom& p, rt::Args& a) {
                  p.restore(rt::arg(a, 0), rt::arg(a, 1));
                  return rt::Value();
                })
        .classMethod("initClass",
                     [](rt::ClassObject& cls, rt::Args&) {
                       OpcjeCustom::initClass(cls);
                       return rt::Value();
                     })
        .classMethod("count", [](rt::ClassObject&, rt::Args&) { return rt::Value(0); })
        .classMethod("scope", [](rt::ClassObject&, rt::Args&) { return rt::Value("UNKNOWN"); })
        .finish();
  });
}

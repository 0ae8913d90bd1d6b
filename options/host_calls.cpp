/*
 * Wraps the host calls that the options code shares and turns their results into plain types. The
 * rules conversions look up their class through the host function ZasadyPlacy on each call.
 */
#include "options/host_calls.h"

#include "host/common/text.h"
#include "host/runtime/host.h"

namespace options {

std::string textOf(const rt::Value& v) {
  if (v.isText()) return v.asText();
  if (v.isNumber()) return common::StrTrim(v.asNumber());
  return {};
}

std::string folderVar(std::string_view name) {
  return textOf(rt::host().get(name));
}

rt::ClassObject& classByFunction(std::string_view function) {
  rt::Value v = rt::host().callFunction(function);
  // A result that is no object, or an object of another kind, ends as null and raises. The
  // reference returned does not keep the class alive, so the class must be held elsewhere.
  auto* cls = v.isObject() ? dynamic_cast<rt::ClassObject*>(v.asObject().get()) : nullptr;
  if (!cls) rt::raise("Funkcja " + std::string(function) + " nie zwróciła klasy");
  return *cls;
}

rt::Value rulesFromB64(const std::string& text) {
  rt::Args args{text};
  return classByFunction("ZasadyPlacy").sendClass("WczytajZB64", args);
}

std::string rulesToB64(const rt::Value& rules) {
  rt::Args args{rules};
  return textOf(classByFunction("ZasadyPlacy").sendClass("ZapiszDoB64", args));
}

void callWithSettings(std::string_view function, const std::shared_ptr<core::IniFile>& ini) {
  rt::Args args{rt::Value(ini)};
  rt::host().callFunction(function, args);
}

}  // namespace options

// Calls into the host that loading, saving and the catalogue access share:
// folder variables, class functions and the payroll rules class's Base64
// form. For the options object's own files only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/core/ini_file.h"
#include "host/runtime/object.h"
#include "host/runtime/value.h"

namespace options {

// A text as it is, a number as StrTrim gives it, anything else "".
std::string textOf(const rt::Value& v);
// The text of a folder public variable ("" when not set).
std::string folderVar(std::string_view name);

// The class the host function `function` returns; a run-time error when it
// returns anything else.
rt::ClassObject& classByFunction(std::string_view function);

// Payroll rules from their Base64 form and back, through the rules class.
rt::Value rulesFromB64(const std::string& text);
std::string rulesToB64(const rt::Value& rules);

// Calls the host function `function` with the settings object.
void callWithSettings(std::string_view function, const std::shared_ptr<core::IniFile>& ini);

}  // namespace options

// Writing a page's settings into the company record FIRMA.
//
// Every page that stores into FIRMA goes through zapiszFirme: it opens the
// table in a new work area, locks the one company record and only then lets
// the page assign its fields. When another workstation holds the record, the
// page writes nothing and the user is told so; the settings the user just
// confirmed are not lost silently.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pages {

// The message shown when the company record is locked elsewhere. `pageName`
// is the page's name as the user knows it ("Księgowanie").
std::string firmaZajetaKomunikat(std::string_view pageName);

// Opens FIRMA, locks its record and runs `write` with FIRMA selected and its
// record locked; then releases the lock and closes the table. `write` may
// open and close other tables; FIRMA is selected again before the lock is
// released. When the record cannot be locked, `write` does not run, the user
// is told with Niepowodzenie and the result is false. The work area selected
// before the call is selected again afterwards, also when `write` raises a
// run-time error (which passes on to the caller after the table is closed).
bool zapiszFirme(std::string_view pageName, const std::function<void()>& write);

}  // namespace pages

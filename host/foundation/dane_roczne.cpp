/*
 * Lists the years a company has data for, from one of two sources chosen anew on every call by
 * whether FIRMA is an SQL table. One path asks the database for distinct years, the other walks
 * the root folder and keeps year folders that hold a FIRMA file. Both give ascending numbers,
 * which the class registered at the end copies into a runtime array.
 */
#include "host/foundation/dane_roczne.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "host/common/xql.h"
#include "host/tables/dbf_table.h"
#include "host/tables/sql_table.h"

namespace foundation {

namespace fs = std::filesystem;

namespace {

bool isYearName(const std::string& name) {
  return name.size() == 4 &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         name[0] != '0';
}

std::vector<int> sqlYears() {
  auto db = common::sqlStorage().connection();
  tables::SqlResult r = db->query(std::string("SELECT DISTINCT ") + tables::kSqlYearColumn +
                                  " FROM FIRMA ORDER BY 1");
  std::vector<int> years;
  for (const auto& row : r.rows) {
    if (!row.empty() && row[0].isNumber()) years.push_back(static_cast<int>(row[0].asNumber()));
  }
  return years;
}

std::vector<int> folderYears() {
  std::vector<int> years;
  rt::Value rootValue = rt::host().get("KatalogKorzenia");
  if (!rootValue.isText() || rootValue.asText().empty()) return years;
  std::string root = rootValue.asText();
  // Backslashes become slashes so that a root written the Windows way also splits into folders on
  // other platforms.
  std::replace(root.begin(), root.end(), '\\', '/');
  std::error_code ec;
  // A missing or unreadable root sets ec at once and gives an empty list. A failed is_directory
  // skips just that entry, because increment sets ec afresh before the loop tests it.
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!isYearName(name) || !it->is_directory(ec)) continue;
    if (tables::findTableFile(it->path(), "FIRMA").empty()) continue;
    years.push_back(std::stoi(name));
  }
  // Directory iteration has no defined order.
  std::sort(years.begin(), years.end());
  return years;
}

}  // namespace

std::vector<int> DaneRoczne::DostepneLata() {
  return common::XdlIsSqlTable("FIRMA") ? sqlYears() : folderYears();
}

}  // namespace foundation

extern "C" rt::ClassObject* DANEROCZNE() {
  using foundation::DaneRoczne;
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<DaneRoczne>("DaneRoczne", nullptr)
        .method("DostepneLata",
                [](DaneRoczne&, rt::Args&) {
                  auto list = std::make_shared<rt::Array>();
                  for (int y : DaneRoczne::DostepneLata()) list->push_back(rt::Value(y));
                  return rt::Value(list);
                })
        .finish();
  });
}

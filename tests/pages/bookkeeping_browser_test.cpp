// The table browser the posting-rules editor lists REGKS with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/prosta_przegladarka.h"
#include "host/common/work_areas.h"
#include "host/core/widgets.h"
#include "host/tables/company_tables.h"
#include "host/tables/dbf_table.h"
#include "tests/fixtures/company_fixture.h"

namespace {

using common::ProstaPrzegladarka;

// REGKS starts with four records in this order, so a row's record number is its index plus one
// until a rule is deleted.
class Przegladarka : public testing_host::CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    makeTable(tables::regksLayout(),
              {{{"SYMBOL", "FV"}}, {{"SYMBOL", "FZ"}}, {{"SYMBOL", "KP"}}, {{"SYMBOL", "WZ"}}});
    m_parent = core::Ramka::make(nullptr, {0, 0}, {600, 400});
  }
  void TearDown() override {
    m_parent->destroy();
    CompanyFixture::TearDown();
  }

  // A browser made by name, as a host library that does not link this one would.
  std::shared_ptr<ProstaPrzegladarka> make() {
    // The arguments are positional: parent, an unused slot, position, size and table name.
    rt::Args args{rt::Value(m_parent), rt::Value(), core::toValue(core::Point{10, 45}),
                  core::toValue(core::Size{560, 305}), "regks"};
    auto b = std::dynamic_pointer_cast<ProstaPrzegladarka>(
        core::Widget::newWithArgs(*PROSTAPRZEGLADARKA(), args));
    b->create();
    // FieldGet names no table, so this only works if the browser has selected its own work area
    // and stands on the row's record when it asks for the cell.
    rt::Value symbol(rt::Callback([](rt::Args&) { return common::FieldGet("SYMBOL"); }));
    // The final 1 makes the column searchable; the "Nr" column leaves it out.
    b->call("addColumn", symbol, 10, "Symbol", "C", rt::Value(), 1);
    b->call("addColumn", rt::Value(rt::Callback([](rt::Args&) {
              return rt::Value(static_cast<double>(common::RecNo()));
            })),
            5, "Nr", "N");
    b->call("refreshAll");
    return b;
  }

  std::vector<std::string> symbols(const ProstaPrzegladarka& b) {
    std::vector<std::string> out;
    for (std::size_t r = 0; r < b.rows().size(); ++r) out.push_back(b.cellText(r, 0));
    return out;
  }

  std::shared_ptr<core::Ramka> m_parent;
};

TEST_F(Przegladarka, ListsLiveRecordsInItsOwnWorkAreaAndKeepsTheSelection) {
  // The host has REGKS open itself, so the browser has to open it a second time in another area.
  common::OtworzZbior(yearFolder(2026).string() + "/REGKS");
  const int mine = common::Select();
  auto b = make();
  EXPECT_EQ(common::Select(), mine) << "opening and reading leave the selection alone";
  ASSERT_NE(b->get("workSpace"), rt::Value(mine));
  EXPECT_EQ(b->currentPos(), (core::Point{10, 45}));
  EXPECT_EQ(b->parent(), m_parent.get());
  EXPECT_EQ(symbols(*b),
            (std::vector<std::string>{"FV        ", "FZ        ", "KP        ", "WZ        "}));
  EXPECT_EQ(b->cellText(2, 1), "3") << "cells are read on their own record";
  EXPECT_EQ(b->currentRow(), 0);
}

TEST_F(Przegladarka, CurrentRowFollowsDeletionsAndMoves) {
  auto b = make();
  auto area = [&] { return common::workAreas().table(b->workSpace()); };
  // Moving to row 3 also puts the table on record 4, so the delete below hits WZ and not the
  // record the area stood on before.
  ASSERT_TRUE(b->userMoveTo(3));
  area()->lockRecord();
  area()->deleteRecord();
  area()->unlockRecord();
  b->refreshAll();
  EXPECT_EQ(symbols(*b), (std::vector<std::string>{"FV        ", "FZ        ", "KP        "}));
  EXPECT_EQ(b->currentRow(), 2) << "the last rule gone: the new last row";

  ASSERT_TRUE(b->userMoveTo(0));
  area()->lockRecord();
  area()->deleteRecord();
  area()->unlockRecord();
  b->refreshAll();
  EXPECT_EQ(b->currentRow(), 0);
  EXPECT_EQ(b->cellText(0, 0), "FZ        ") << "the next rule takes the place";

  // A move past the first row stops at row 0 and still counts as accepted.
  EXPECT_TRUE(b->userMove(-3));
  EXPECT_EQ(b->currentRow(), 0);
  // Only FZ and KP are left, so the lower-case "k" finds KP in row 1.
  EXPECT_TRUE(b->userSearch("k"));
  EXPECT_EQ(b->currentRow(), 1);
  // FZ is record 2, so the "Nr" column does hold a "2" that a search of all columns would find.
  EXPECT_FALSE(b->userSearch("2")) << "only searchable columns are searched";
  EXPECT_EQ(b->currentRow(), 1);
  b->disable();
  EXPECT_FALSE(b->userMoveTo(0));
  EXPECT_FALSE(b->userChoose(0));
}

TEST_F(Przegladarka, ChoosingARowRunsItemSelectedWithTheRowNumber) {
  auto b = make();
  double row = 0;
  double recno = 0;
  // The callback gets the row counted from one: index 2 arrives as 3.
  b->itemSelected = rt::Value(rt::Callback([&](rt::Args& a) {
    row = a.at(0).asNumber();
    recno = common::workAreas().table(b->workSpace())->recno();
    return rt::Value();
  }));
  ASSERT_TRUE(b->userChoose(2));
  EXPECT_EQ(row, 3);
  EXPECT_EQ(recno, 3) << "the chosen row's record is current when the callback runs";
  EXPECT_FALSE(b->userChoose(4));
}

TEST_F(Przegladarka, OwnerClosesTheTableAndTheBrowserThenListsNothing) {
  auto b = make();
  const int area = b->workSpace();
  // ZamknijZbior takes no area and closes the selected one, so the browser's area is selected
  // first.
  common::workAreas().select(area);
  common::ZamknijZbior();
  b->refreshAll();
  EXPECT_TRUE(b->rows().empty());
  EXPECT_EQ(b->currentRow(), -1);
  EXPECT_FALSE(b->userMoveTo(0));

  // Destroying a browser leaves its work area to its owner.
  auto c = make();
  c->destroy();
  EXPECT_NE(common::workAreas().table(c->workSpace()), nullptr);
}

TEST_F(Przegladarka, MissingTableIsARunTimeError) {
  // No BRAK table was made, so create throws, and workSpace stays 0, the value for no open area.
  auto b = ProstaPrzegladarka::make(m_parent.get(), {}, {0, 0}, {100, 100}, "BRAK");
  EXPECT_THROW(b->create(), rt::RuntimeError);
  EXPECT_EQ(b->workSpace(), 0);
}

}  // namespace

// Checking where a page put its widgets: the page's children against a table
// of what each should be, in the order the page made them.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

#include "host/core/widget.h"

namespace testing_pages {

// One child as the page should make it. A size of width 0 and an empty
// caption are not checked (the widget sizes itself, or has no caption); the
// help is always checked (nothing for none); the enabled state only when given.
struct ExpectedChild {
  const char* cls;
  const char* caption;
  core::Point pos;
  core::Size size;
  rt::Value help;
  std::optional<bool> enabled = {};
};

// Fails when `page` has other children than `expected`, or in another order.
// A wrong count is a fatal failure: wrap the call in ASSERT_NO_FATAL_FAILURE.
inline void expectChildren(const core::Widget& page, std::span<const ExpectedChild> expected) {
  const auto& kids = page.children();
  ASSERT_EQ(kids.size(), expected.size());
  for (std::size_t i = 0; i < kids.size(); ++i) {
    const ExpectedChild& e = expected[i];
    SCOPED_TRACE("child " + std::to_string(i + 1) + " " + e.caption);
    EXPECT_EQ(kids[i]->className(), e.cls);
    EXPECT_EQ(kids[i]->currentPos(), e.pos);
    if (e.size.w != 0) {
      EXPECT_EQ(kids[i]->currentSize(), e.size);
    }
    if (*e.caption) {
      EXPECT_EQ(kids[i]->caption(), e.caption);
    }
    EXPECT_EQ(kids[i]->help(), e.help);
    if (e.enabled) {
      EXPECT_EQ(kids[i]->isEnabled(), *e.enabled);
    }
  }
}

// Fails when a child of `frame` lies outside it, or when two fields or
// buttons of it overlap (labels are sized by estimate and not compared).
inline void expectInsideAndApart(const core::Widget& frame) {
  const core::Size f = frame.currentSize();
  const auto& kids = frame.children();
  for (std::size_t i = 0; i < kids.size(); ++i) {
    const core::Point p = kids[i]->currentPos();
    const core::Size s = kids[i]->currentSize();
    SCOPED_TRACE(kids[i]->className() + " " + kids[i]->caption());
    EXPECT_GE(p.x, 0);
    EXPECT_GE(p.y, 0);
    EXPECT_LE(p.x + s.w, f.w);
    EXPECT_LE(p.y + s.h, f.h);
    if (kids[i]->className() == "Napis") continue;
    for (std::size_t j = i + 1; j < kids.size(); ++j) {
      if (kids[j]->className() == "Napis") continue;
      const core::Point q = kids[j]->currentPos();
      const core::Size t = kids[j]->currentSize();
      const bool apart =
          p.x + s.w <= q.x || q.x + t.w <= p.x || p.y + s.h <= q.y || q.y + t.h <= p.y;
      EXPECT_TRUE(apart) << "overlaps " << kids[j]->className() << " " << kids[j]->caption();
    }
  }
}

}  // namespace testing_pages

#include "host/core/change_journal.h"

namespace core {
// Readable history entries in test failures.
inline void PrintTo(const JournalChange& c, std::ostream* os) {
  *os << "{" << c.where << " | " << c.name << " | " << c.oldValue << " -> " << c.newValue << "}";
}
}  // namespace core

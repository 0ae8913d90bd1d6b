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

}  // namespace testing_pages

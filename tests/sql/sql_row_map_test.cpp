#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "host/tables/sql_connection.h"
#include "tests/fixtures/xorshift.h"

namespace {

using tables::detail::SqlRowKey;
using tables::detail::SqlRowMap;

using RefMap = std::map<std::pair<std::uint32_t, std::int64_t>, int>;

// Whether the map and the ordered map agree on the row `k`: held or not, and
// with which value.
testing::AssertionResult sameFind(SqlRowMap<int>& map, const RefMap& ref, const SqlRowKey& k) {
  const int* v = map.find(k);
  auto it = ref.find({k.table, k.key});
  if ((v != nullptr) != (it != ref.end())) {
    return testing::AssertionFailure() << "row " << k.table << " " << k.key
                                       << (v ? " held by the map alone" : " not in the map");
  }
  if (v && *v != it->second) {
    return testing::AssertionFailure()
           << "row " << k.table << " " << k.key << ": " << *v << ", not " << it->second;
  }
  return testing::AssertionSuccess();
}

// The lock bookkeeping's map against std::map under a long mix of adds and
// removals, with keys in runs (as a pass locks them) and scattered, so that
// removals inside a run of probed slots are met often.
TEST(SqlRowMapTest, AgreesWithAnOrderedMapUnderAddsAndRemovals) {
  SqlRowMap<int> map;
  RefMap ref;
  std::uint64_t seed = 0x2545F4914F6CDD1Dull;
  auto rnd = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (int step = 0; step < 200000; ++step) {
    std::uint32_t table = 1 + static_cast<std::uint32_t>(rnd() % 3);
    std::int64_t key = rnd() % 4 == 0 ? static_cast<std::int64_t>(rnd() % 1000000)
                                      : static_cast<std::int64_t>(rnd() % 600);
    SqlRowKey k{table, key};
    switch (rnd() % 3) {
      case 0: {
        bool added = map.insert(k, step);
        bool refAdded = ref.emplace(std::make_pair(table, key), step).second;
        ASSERT_EQ(added, refAdded);
        break;
      }
      case 1:
        ASSERT_EQ(map.erase(k), ref.erase({table, key}) == 1);
        break;
      default:
        ASSERT_TRUE(sameFind(map, ref, k));
    }
    ASSERT_EQ(map.size(), ref.size());
  }
  std::size_t seen = 0;
  map.forEach([&](const SqlRowKey& k, int v) {
    ++seen;
    auto it = ref.find({k.table, k.key});
    ASSERT_NE(it, ref.end());
    EXPECT_EQ(v, it->second);
  });
  EXPECT_EQ(seen, ref.size());

  SqlRowMap<int> moved = std::move(map);
  EXPECT_EQ(moved.size(), ref.size());
  EXPECT_EQ(map.size(), 0u);
  EXPECT_FALSE(map.erase(SqlRowKey{1, 1}));
  map[SqlRowKey{2, 7}] = 5;
  EXPECT_EQ(*map.find(SqlRowKey{2, 7}), 5);
}

// The same for the way passes lock: rows of one table one after another,
// with gaps, jumps back and forth, rows of a second table in between, rows
// let go of from anywhere and the whole map emptied now and then, so that
// rows move between the run of neighbouring keys and the probed slots.
TEST(SqlRowMapTest, AgreesWithAnOrderedMapUnderPassesInKeyOrder) {
  SqlRowMap<int> map;
  RefMap ref;
  test_fixtures::XorShift rnd(0xD1B54A32D192ED03ull);
  std::int64_t next = 1000;
  auto check = [&] {
    std::vector<std::pair<std::uint32_t, std::int64_t>> seen;
    map.forEach([&](const SqlRowKey& k, int v) {
      seen.emplace_back(k.table, k.key);
      auto it = ref.find({k.table, k.key});
      ASSERT_NE(it, ref.end()) << k.table << " " << k.key;
      EXPECT_EQ(v, it->second);
    });
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen.size(), ref.size());
  };
  for (int step = 0; step < 300000; ++step) {
    const std::uint64_t r = rnd() % 1000;
    std::uint32_t table = 1;
    std::int64_t key = next;
    if (r < 600) {
      ++next;  // the next row of the pass
    } else if (r < 650) {
      next += static_cast<std::int64_t>(rnd() % 150);  // a gap, small or not
    } else if (r < 670) {
      next = static_cast<std::int64_t>(rnd() % 5000);  // a jump
    } else if (r < 720) {
      table = 2;
      key = static_cast<std::int64_t>(rnd() % 5000);
    } else {
      key = next - 1 - static_cast<std::int64_t>(rnd() % 300);  // a row behind
    }
    const SqlRowKey k{table, key};
    const std::uint64_t op = rnd() % 100;
    if (r < 670 && op < 80) {
      ASSERT_EQ(map.insert(k, step), ref.emplace(std::make_pair(table, key), step).second);
    } else if (op < 35) {
      ASSERT_EQ(map.erase(k), ref.erase({table, key}) == 1) << table << " " << key;
    } else if (op < 45) {
      map[k] = step;
      ref[{table, key}] = step;
    } else {
      ASSERT_TRUE(sameFind(map, ref, k));
    }
    ASSERT_EQ(map.size(), ref.size());
    if (step % 20000 == 0) check();
    if (rnd() % 5000 == 0) {
      map.clearKeepingRoom();
      ref.clear();
    }
  }
  check();
  SqlRowMap<int> moved = std::move(map);
  EXPECT_EQ(moved.size(), ref.size());
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(map.find(SqlRowKey{1, next - 1}), nullptr);
}

// The bound a pass relies on to skip looking for rows ahead of it: never
// below a key held, and back to nothing once the map is empty.
TEST(SqlRowMapTest, KeyBoundIsNeverBelowARowHeld) {
  SqlRowMap<int> map;
  test_fixtures::XorShift rnd(0x9E3779B97F4A7C15ull);
  for (int step = 0; step < 20000; ++step) {
    SqlRowKey k{1 + static_cast<std::uint32_t>(rnd() % 2), static_cast<std::int64_t>(rnd() % 5000)};
    if (rnd() % 3 == 0) {
      map.erase(k);
    } else {
      map.insert(k, step);
    }
    if (step % 500 == 0) {
      map.forEach([&](const SqlRowKey& held, int) { ASSERT_LE(held.key, map.keyBound()); });
    }
  }
  std::int64_t highest = -1;
  map.forEach([&](const SqlRowKey& held, int) { highest = std::max(highest, held.key); });
  EXPECT_GE(map.keyBound(), highest);
  std::vector<SqlRowKey> all;
  map.forEach([&](const SqlRowKey& held, int) { all.push_back(held); });
  for (const auto& k : all) map.erase(k);
  EXPECT_LT(map.keyBound(), 0);
  map.insert(SqlRowKey{1, 7}, 1);
  EXPECT_EQ(map.keyBound(), 7);
}

}  // namespace

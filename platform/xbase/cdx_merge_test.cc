// Leaves merged on removal: after most entries of a tag are removed one by one, the tree holds
// them in about as few leaves as a tag built from the remaining entries, not in the many
// near-empty leaves the insertions left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/xbase/cdx_check.h"
#include "platform/xbase/cdx_file.h"
#include "platform/xbase/cdx_tag.h"
#include "platform/xbase/cdx_test_util.h"

namespace sdx::xbase {
namespace {

using testing::TempDir;

// The leaves the tag's walk passes through, and the entries it meets.
size_t CountLeaves(CdxTag* tag, size_t* entries) {
  std::set<uint32_t> leaves;
  *entries = 0;
  CdxPosition pos;
  Status s = tag->tree()->First(&pos);
  while (s.ok() && pos.valid()) {
    leaves.insert(pos.page);
    ++*entries;
    s = tag->tree()->Next(&pos);
  }
  EXPECT_TRUE(s.ok()) << s.message();
  return leaves.size();
}

std::string Key(int i) {
  char key[16];
  std::snprintf(key, sizeof key, "%010d", i);
  return key;
}

TEST(CdxMergeTest, RemovalsLeaveTheTreeAsDenseAsABuild) {
  constexpr int kInserted = 8000;
  constexpr int kKeptEvery = 25;
  TempDir dir;
  std::unique_ptr<CdxFile> file;
  ASSERT_TRUE(CdxFile::Create(dir.File("t.cdx"), &file).ok());
  CdxTagSpec keys_tag{"KEYS", "KEY", "", 10, CdxKeyType::kCharacter, false, false};
  ASSERT_TRUE(file->CreateTag(keys_tag, {}).ok());
  std::unique_ptr<CdxTag> tag;
  ASSERT_TRUE(file->OpenTag("KEYS", CdxKeyType::kCharacter, &tag).ok());
  std::vector<int> order(kInserted);
  for (int i = 0; i < kInserted; ++i) order[i] = i;
  std::mt19937 random(7);
  std::shuffle(order.begin(), order.end(), random);
  for (int i : order) ASSERT_TRUE(tag->Insert(Key(i), static_cast<uint32_t>(i + 1)).ok());
  size_t entries = 0;
  const size_t full_leaves = CountLeaves(tag.get(), &entries);
  ASSERT_EQ(entries, static_cast<size_t>(kInserted));

  // Removed in random order, so that every leaf thins out before any empties.
  std::shuffle(order.begin(), order.end(), random);
  std::vector<CdxEntry> kept;
  for (int i : order) {
    if (i % kKeptEvery == 0) {
      kept.push_back(CdxEntry{Key(i), static_cast<uint32_t>(i + 1), 0});
      continue;
    }
    bool removed = false;
    ASSERT_TRUE(tag->Remove(Key(i), static_cast<uint32_t>(i + 1), &removed).ok());
    ASSERT_TRUE(removed) << i;
  }
  const size_t thinned_leaves = CountLeaves(tag.get(), &entries);
  ASSERT_EQ(entries, kept.size());
  std::vector<std::string> notes;
  EXPECT_TRUE(CheckCdxTag(tag.get(), nullptr, &notes).ok());

  CdxTagSpec built_tag = keys_tag;
  built_tag.name = "BUILT";
  ASSERT_TRUE(file->CreateTag(built_tag, kept).ok());
  std::unique_ptr<CdxTag> built;
  ASSERT_TRUE(file->OpenTag("BUILT", CdxKeyType::kCharacter, &built).ok());
  const size_t built_leaves = CountLeaves(built.get(), &entries);
  // Merging keeps every leaf at least about half full; without it the thinned tree would keep
  // nearly all of its leaves.
  EXPECT_LE(thinned_leaves, 2 * built_leaves + 1)
      << full_leaves << " leaves full, " << thinned_leaves << " thinned, " << built_leaves
      << " built";
  EXPECT_LT(thinned_leaves * 4, full_leaves);
}

}  // namespace
}  // namespace sdx::xbase

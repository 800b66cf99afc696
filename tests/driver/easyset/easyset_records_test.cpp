// Preset records: the stored header, items and the list operations.
#include "easyset_records.h"

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstring>

namespace {

// Checks how preset items are built, kept in a list and freed. Items come from a header and a
// text; AppendEasySet hands one to the list, which then frees it with FreeEasySetItems, while a
// refused item stays with the caller. Lookup goes by name and private flag together.
EasySetItem* MakeItem(const char16_t* name, const char16_t* text) {
  EasySetHeader header;
  InitEasySetHeader(&header, name, u"comment");
  // The length is in bytes without the terminator: [S], CR, LF and k=1 are 8 characters, so 16.
  return CreateEasySetItem(&header, text, static_cast<uint32_t>(std::char_traits<char16_t>::length(text) * 2));
}

TEST(EasySetRecords, HeaderIsStoredByteForByte) {
  EasySetHeader header;
  InitEasySetHeader(&header, u"A name longer than thirty-one characters!", u"c");
  const auto* bytes = reinterpret_cast<const uint8_t*>(&header);
  EXPECT_EQ(std::memcmp(bytes, "VQES", 4), 0);
  EXPECT_EQ(bytes[4], 1);
  // The name is cut so that a terminator still fits behind 31 characters.
  EXPECT_EQ(std::u16string(header.name).size(), 31u);
  for (uint8_t flag : header.restore) EXPECT_EQ(flag, 0);
  EXPECT_TRUE(IsValidEasySetHeader(&header));
}

TEST(EasySetRecords, ListsFindAppendCloneAndFree) {
  EasySetList list{};
  EasySetItem* shared = MakeItem(u"Same", u"[S]\r\nk=1");
  EasySetItem* priv = MakeItem(u"Same", u"[S]\r\nk=2");
  ASSERT_EQ(AppendEasySet(&list, shared, 0), 1);
  ASSERT_EQ(AppendEasySet(&list, priv, 1), 1);
  EXPECT_EQ(FindEasySet(&list, u"Same", 0), shared);
  EXPECT_EQ(FindEasySet(&list, u"Same", 1), priv);
  EXPECT_EQ(FindEasySet(&list, u"same", 0), nullptr);

  // A header without the magic or with another version is refused and the item left alone.
  EasySetItem* bad = MakeItem(u"Bad", u"x");
  bad->header.versionnum = 2;
  EXPECT_EQ(AppendEasySet(&list, bad, 0), 0);
  EXPECT_EQ(bad->next, nullptr);
  EXPECT_EQ(bad->isPrivate, 0);
  // The version is put right again, so that the wrong magic alone causes the next refusal.
  bad->header.versionnum = 1;
  bad->header.magic[0] = 'X';
  EXPECT_EQ(AppendEasySet(&list, bad, 0), 0);
  FreeEasySetItem(bad);

  EasySetItem* copy = CloneEasySetItem(priv);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->header.textBytes, priv->header.textBytes);
  EXPECT_EQ(std::memcmp(copy->text, priv->text, priv->header.textBytes), 0);
  // The copy has a text buffer of its own, so freeing it leaves the original usable.
  EXPECT_NE(copy->text, priv->text);
  EXPECT_EQ(copy->isPrivate, 1);
  FreeEasySetItem(copy);

  // Freeing must clear this pointer too, or it would be left pointing at a freed item.
  list.current = priv;
  FreeEasySetItems(&list);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.tail, nullptr);
  EXPECT_EQ(list.current, nullptr);
  // The emptied list takes items again.
  EasySetItem* again = MakeItem(u"Again", u"x");
  EXPECT_EQ(AppendEasySet(&list, again, 0), 1);
  EXPECT_EQ(list.head, again);
  FreeEasySetItems(&list);
}

TEST(EasySetRecords, DisplayNamesKeepTheirBuiltInTextsUnlessGivenOne) {
  EXPECT_EQ(std::u16string(EasySetDefaultName()), u"Default");
  EXPECT_EQ(std::u16string(EasySetUntitledName()), u"Untitled");
  SetEasySetDisplayName(EasySetUntitledName(), u"");
  EXPECT_EQ(std::u16string(EasySetUntitledName()), u"Untitled");
  SetEasySetDisplayName(EasySetUntitledName(), u"No preset at all, with a name that is far too long");
  EXPECT_EQ(std::u16string(EasySetUntitledName()).size(), 31u);
  // The name outlives the test, so the built-in text is put back for the others.
  SetEasySetDisplayName(EasySetUntitledName(), u"Untitled");
}

}  // namespace

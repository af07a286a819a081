/*
 * Exercises PtrList, a list of untyped pointers with a public count and items array. The tests
 * cover pushes at either end, indexed reads, membership, removal by value or by index, and Clear.
 * Items copies the first count entries through GetAt, so each check compares the whole contents in
 * order.
 */
#include "platform/ptr_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<void *> Items(const PtrList &list) {
    std::vector<void *> items;
    for (uint32_t i = 0; i < list.count; ++i) items.push_back(list.GetAt(i));
    return items;
}

TEST(PtrList, PushReturnsIndicesAndGetAtStopsAtCount) {
    int a = 0, b = 0, c = 0;
    PtrList list;
    // GetAt returns nullptr both on an empty list and at index count, instead of reading past the
    // end.
    EXPECT_EQ(list.GetAt(0), nullptr);
    EXPECT_EQ(list.PushBack(&a), 0);
    EXPECT_EQ(list.PushBack(&b), 1);
    EXPECT_EQ(list.PushBack(&c), 2);
    EXPECT_EQ(list.count, 3u);
    EXPECT_EQ(list.GetAt(list.count), nullptr);
    EXPECT_EQ(Items(list), (std::vector<void *>{&a, &b, &c}));
    EXPECT_TRUE(list.Contains(&b));

    int front = 0;
    list.PushFront(&front);
    EXPECT_EQ(Items(list), (std::vector<void *>{&front, &a, &b, &c}));
    list.Clear();
    EXPECT_EQ(list.count, 0u);
    // Clear releases the storage as well as the count.
    EXPECT_EQ(list.items, nullptr);
}

TEST(PtrList, RemovalSequences) {
    int a = 0, b = 0, c = 0, absent = 0;
    PtrList list;
    list.PushBack(&a);
    list.PushBack(&b);
    // &a is pushed twice so that Remove can be seen taking only the first occurrence.
    list.PushBack(&a);
    list.PushBack(&c);

    list.Remove(&absent);
    EXPECT_EQ(Items(list), (std::vector<void *>{&a, &b, &a, &c}));
    list.Remove(&a);  // the first occurrence only
    EXPECT_EQ(Items(list), (std::vector<void *>{&b, &a, &c}));
    list.RemoveAt(1);  // the middle; order kept
    EXPECT_EQ(Items(list), (std::vector<void *>{&b, &c}));
    list.RemoveAt(2);  // out of range
    EXPECT_EQ(Items(list), (std::vector<void *>{&b, &c}));
    EXPECT_FALSE(list.Contains(&a));
    list.RemoveAt(1);
    list.Remove(&b);  // the only item
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.items, nullptr);
    // Removal from an empty list, by value or by index, leaves count at 0.
    list.Remove(&b);
    list.RemoveAt(0);
    EXPECT_EQ(list.count, 0u);
}

}  // namespace

#pragma once
// PtrList: a list of untyped pointers kept in an array of exactly `count` elements.
// Not thread-safe: a list shared between threads is guarded by its owner's lock.
//
// The list never owns what it points to; whoever removes an item frees it. Every change
// allocates a new array of the new size, so a pointer into `items` is invalid after any change.
// The lists stay short (windows of one screen, a few workers, the queue's files), so exact
// memory is worth more than speed here.

#include <algorithm>
#include <cstdint>

struct PtrList {
    uint32_t count = 0;
    void **items = nullptr;  // null when the list is empty

    PtrList() = default;
    ~PtrList() { Clear(); }
    // Copies would free the same array twice.
    PtrList(const PtrList &) = delete;
    PtrList &operator=(const PtrList &) = delete;

    void Clear() {
        delete[] items;
        items = nullptr;
        count = 0;
    }

    // Appends; returns the new item's index.
    int PushBack(void *item) {
        void **grown = new void *[count + 1];
        std::copy(items, items + count, grown);
        grown[count] = item;
        Replace(grown, count + 1);
        return static_cast<int>(count - 1);
    }

    void PushFront(void *item) {
        void **grown = new void *[count + 1];
        grown[0] = item;
        std::copy(items, items + count, grown + 1);
        Replace(grown, count + 1);
    }

    // Removes the first occurrence; nothing when absent.
    void Remove(void *item) {
        for (uint32_t i = 0; i < count; ++i) {
            if (items[i] == item) {
                RemoveAt(i);
                return;
            }
        }
    }

    // Nothing when the index is out of range.
    void RemoveAt(uint32_t index) {
        if (index >= count) return;
        if (count == 1) {
            Clear();
            return;
        }
        void **shrunk = new void *[count - 1];
        std::copy(items, items + index, shrunk);
        std::copy(items + index + 1, items + count, shrunk + index);
        Replace(shrunk, count - 1);
    }

    bool Contains(void *item) const {
        return std::find(items, items + count, item) != items + count;
    }

    // Null when the index is out of range.
    void *GetAt(uint32_t index) const { return index < count ? items[index] : nullptr; }

    // The item array itself (null when empty); valid until the next change.
    void **GetItems() const { return items; }

    // Takes over an array made with new[] (null when newCount is 0) in place of the items, for
    // a list built in one go instead of one reallocation per item.
    void Adopt(void **newItems, uint32_t newCount) {
        if (newCount == 0) {
            delete[] newItems;
            newItems = nullptr;
        }
        Replace(newItems, newCount);
    }

private:
    void Replace(void **newItems, uint32_t newCount) {
        delete[] items;
        items = newItems;
        count = newCount;
    }
};

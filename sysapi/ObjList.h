#pragma once
// An ordered list of object references with a binary search over a caller's order. The SID
// store keeps its holders in two of them.

#include "platform/rtl/Classes.h"

#include <cstddef>
#include <utility>
#include <vector>

// Item against Key: negative, 0 or positive.
using TListCompare = int (*)(const TObject* Item, const TObject* Key);

class TObjectList : public TPersistent {
  public:
    TObjectList();
    TObjectList(const TObjectList&) = delete;
    TObjectList& operator=(const TObjectList&) = delete;
    // Destroys the remaining items when OwnsObjects is set.
    ~TObjectList() override;

    // Remove items, destroying them when OwnsObjects is set. Delete raises EListError for an
    // index out of range.
    virtual void Delete(int Index);
    virtual void Clear();

    int Count() const { return count_; }
    TObject* Items(int Index) const;       // EListError when out of range
    void Insert(int Index, TObject* Item); // 0 to Count; EListError otherwise

    // Binary search of a list sorted by Compare. Index is the first item not less than Key
    // (the leftmost equal one when found) with duplicates accepted.
    bool Find(const TObject* Key, TListCompare Compare, int& Index) const;
    // Inserts at the Find position, before any equal items; gives that index.
    int AddSorted(TObject* Item, TListCompare Compare);

    TDuplicates Duplicates = TDuplicates::dupAccept;
    bool OwnsObjects = true;

  protected:
    const char* ClassName() const override { return "TObjectList"; }

  private:
    void CheckIndex(int Index, int Limit) const;
    // The block holding Index (0 to Count - 1) and the position within it.
    std::pair<std::size_t, std::size_t> Locate(int Index) const;
    TObject* At(int Index) const;

    // The items in order, cut into blocks of bounded size: an insertion moves the references
    // of one block instead of every later one, so a sorted store fills in n log n rather than
    // with the square of its size.
    std::vector<std::vector<TObject*>> blocks_;
    int count_ = 0;
};

/*
 * Keeps object references in order as a list of blocks. Insert places an item through Locate and
 * splits a block once it reaches kBlockSize. Delete drops a block when it empties, so no block is
 * ever empty and Locate, At and Find can rely on each block having a last item. AddSorted inserts
 * where Find points, and OwnsObjects decides whether Delete, Clear and the destructor destroy
 * items.
 */
#include "sysapi/ObjList.h"

#include <tuple>

namespace {

constexpr std::size_t kBlockSize = 512; // a full block splits into two halves

} // namespace

TObjectList::TObjectList() = default;

TObjectList::~TObjectList() {
    TObjectList::Clear();
}

void TObjectList::CheckIndex(int Index, int Limit) const {
    if (Index < 0 || Index > Limit) {
        throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
    }
}

// Walks the blocks from the front, taking off each block's size: with blocks of 256 and 300, Index
// 400 lands in block 1 at offset 144. An Index of Count or more would run past the last block, so
// callers check it first.
std::pair<std::size_t, std::size_t> TObjectList::Locate(int Index) const {
    auto offset = static_cast<std::size_t>(Index);
    std::size_t block = 0;
    while (offset >= blocks_[block].size()) {
        offset -= blocks_[block].size();
        ++block;
    }
    return {block, offset};
}

TObject* TObjectList::At(int Index) const {
    const auto [block, offset] = Locate(Index);
    return blocks_[block][offset];
}

void TObjectList::Delete(int Index) {
    CheckIndex(Index, Count() - 1);
    const auto [block, offset] = Locate(Index);
    TObject* item = blocks_[block][offset];
    blocks_[block].erase(blocks_[block].begin() + static_cast<std::ptrdiff_t>(offset));
    // An emptied block is removed so that Find never calls back() on an empty block.
    if (blocks_[block].empty())
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(block));
    --count_;
    if (OwnsObjects)
        delete item;
}

void TObjectList::Clear() {
    std::vector<std::vector<TObject*>> blocks;
    // The blocks are swapped out and the count zeroed before any item is destroyed, so the list is
    // already empty while item destructors run.
    blocks.swap(blocks_);
    count_ = 0;
    if (OwnsObjects) {
        for (const auto& block : blocks)
            for (TObject* item : block)
                delete item;
    }
}

TObject* TObjectList::Items(int Index) const {
    CheckIndex(Index, Count() - 1);
    return At(Index);
}

void TObjectList::Insert(int Index, TObject* Item) {
    CheckIndex(Index, Count());
    if (blocks_.empty())
        blocks_.emplace_back();
    std::size_t block = blocks_.size() - 1;
    std::size_t offset = blocks_[block].size();
    // An Index equal to Count appends to the end of the last block, because Locate only handles
    // existing positions.
    if (Index < Count())
        std::tie(block, offset) = Locate(Index);
    std::vector<TObject*>& items = blocks_[block];
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(offset), Item);
    ++count_;
    if (items.size() >= kBlockSize) {
        std::vector<TObject*> upper(items.begin() + kBlockSize / 2, items.end());
        items.resize(kBlockSize / 2);
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(block) + 1, std::move(upper));
    }
}

bool TObjectList::Find(const TObject* Key, TListCompare Compare, int& Index) const {
    if (Duplicates == TDuplicates::dupAccept) {
        // The first item not less than Key: the block that holds it by the blocks' last items,
        // then within that block, with as many comparisons as halving the whole list.
        std::size_t low = 0, high = blocks_.size();
        while (low < high) {
            const std::size_t middle = (low + high) / 2;
            if (Compare(blocks_[middle].back(), Key) < 0)
                low = middle + 1;
            else
                high = middle;
        }
        int index = 0;
        for (std::size_t block = 0; block < low; ++block)
            index += static_cast<int>(blocks_[block].size());
        // No block ends with an item not less than Key, so Key sorts after everything and Index is
        // Count.
        if (low == blocks_.size()) {
            Index = index;
            return false;
        }
        const std::vector<TObject*>& items = blocks_[low];
        std::size_t first = 0, last = items.size();
        while (first < last) {
            const std::size_t middle = (first + last) / 2;
            if (Compare(items[middle], Key) < 0)
                first = middle + 1;
            else
                last = middle;
        }
        Index = index + static_cast<int>(first);
        // first is a valid position here, since the chosen block's last item is not less than Key.
        return Compare(items[first], Key) == 0;
    }
    bool found = false;
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int order = Compare(At(middle), Key);
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (order == 0) {
                found = true;
                // Moving low onto the match with high just below it ends the loop, leaving Index
                // on the first equal item met, not necessarily the leftmost. Without a match, low
                // is the insertion point: for Key 5 in 1, 3, 7 it ends at 2.
                low = middle;
            }
        }
    }
    Index = low;
    return found;
}

int TObjectList::AddSorted(TObject* Item, TListCompare Compare) {
    int index = 0;
    Find(Item, Compare, index);
    Insert(index, Item);
    return index;
}

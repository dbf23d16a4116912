#include "sysapi/ObjList.h"

TObjectList::TObjectList() = default;

TObjectList::~TObjectList() {
    TObjectList::Clear();
}

void TObjectList::CheckIndex(int Index, int Limit) const {
    if (Index < 0 || Index > Limit) {
        throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
    }
}

void TObjectList::Delete(int Index) {
    CheckIndex(Index, Count() - 1);
    TObject* item = items_[static_cast<std::size_t>(Index)];
    items_.erase(items_.begin() + Index);
    if (OwnsObjects)
        delete item;
}

void TObjectList::Clear() {
    std::vector<TObject*> items;
    items.swap(items_);
    if (OwnsObjects) {
        for (TObject* item : items)
            delete item;
    }
}

TObject* TObjectList::Items(int Index) const {
    CheckIndex(Index, Count() - 1);
    return items_[static_cast<std::size_t>(Index)];
}

void TObjectList::Insert(int Index, TObject* Item) {
    CheckIndex(Index, Count());
    items_.insert(items_.begin() + Index, Item);
}

bool TObjectList::Find(const TObject* Key, TListCompare Compare, int& Index) const {
    bool found = false;
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int order = Compare(items_[static_cast<std::size_t>(middle)], Key);
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (order == 0) {
                found = true;
                if (Duplicates != TDuplicates::dupAccept)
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

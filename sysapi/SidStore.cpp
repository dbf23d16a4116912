/*
 * Holds the account look-up cache. Each TSidHolder owns a SID copy, its names and its upper-cased
 * name key. TSidStore lists every holder twice: in SID order in bySid_, which owns them, and in
 * name order in byName_, which only points at them. Put and FindByName search byName_ with one
 * reused key holder that has names and no SID.
 */
#include "sysapi/SidStore.h"

#include <cstring>

namespace {

std::unique_ptr<TSidStore>& GlobalStore() {
    static std::unique_ptr<TSidStore> store;
    return store;
}

const TSidHolder& Holder(const TObject* Object) {
    return *static_cast<const TSidHolder*>(Object);
}

int CompareBytes(const unsigned char* a, std::size_t aLength, const unsigned char* b,
                 std::size_t bLength) {
    std::size_t common = aLength < bLength ? aLength : bLength;
    // memcmp is skipped when either side is empty, since a key with no SID has no bytes and a null
    // pointer. After an equal shared prefix the shorter side comes first, so "AB" sorts before
    // "ABC".
    if (common != 0) {
        if (int order = std::memcmp(a, b, common))
            return order;
    }
    if (aLength == bLength)
        return 0;
    return aLength < bLength ? -1 : 1;
}

} // namespace

void TSidHolder::SetData(PSID Sid, DWORD Length, const AnsiString& AccountName,
                         const AnsiString& DomainName) {
    sid_.reset();
    sidLength_ = 0;
    if (Length != 0 && Sid) {
        sid_.reset(new BYTE[Length]);
        std::memcpy(sid_.get(), Sid, Length);
        sidLength_ = Length;
    }
    accountName_ = AccountName;
    domainName_ = DomainName;
    // Built in place: the store's search key is set twice for every row of a user list.
    nameKey_.assign(DomainName);
    nameKey_ += '\\';
    nameKey_ += AccountName;
    UpperCaseInPlace(nameKey_);
}

int CompareSidOrder(const TObject* Item, const TObject* Key) {
    const TSidHolder& item = Holder(Item);
    const TSidHolder& key = Holder(Key);
    if (item.SidLength() != key.SidLength())
        return item.SidLength() < key.SidLength() ? -1 : 1;
    return CompareBytes(static_cast<const unsigned char*>(item.Sid()), item.SidLength(),
                        static_cast<const unsigned char*>(key.Sid()), key.SidLength());
}

int CompareNameOrder(const TObject* Item, const TObject* Key) {
    const AnsiString& item = Holder(Item).NameKey();
    const AnsiString& key = Holder(Key).NameKey();
    return CompareBytes(reinterpret_cast<const unsigned char*>(item.data()), item.size(),
                        reinterpret_cast<const unsigned char*>(key.data()), key.size());
}

TSidStore::TSidStore()
    : searchKey_(std::make_unique<TSidHolder>()), bySid_(std::make_unique<TObjectList>()),
      byName_(std::make_unique<TObjectList>()) {
    // byName_ holds the same holders without owning them, while bySid_ keeps the default and
    // deletes them.
    byName_->OwnsObjects = false;
}

TSidStore::~TSidStore() {
    searchKey_.reset();
    // bySid_ destroys the holders before byName_ goes, and byName_, with OwnsObjects false, only
    // drops its pointers.
    bySid_.reset();
    byName_.reset();
}

void TSidStore::Add(PSID Sid, DWORD Length, const AnsiString& AccountName,
                    const AnsiString& DomainName) {
    auto holder = std::make_unique<TSidHolder>();
    holder->SetData(Sid, Length, AccountName, DomainName);
    bySid_->AddSorted(holder.get(), &CompareSidOrder);
    // The holder is released only once bySid_ holds it, and from then on bySid_ owns it.
    TSidHolder* added = holder.release();
    byName_->AddSorted(added, &CompareNameOrder);
}

void TSidStore::Put(PSID Sid, DWORD Length, const AnsiString& AccountName,
                    const AnsiString& DomainName) {
    searchKey_->SetData(nullptr, 0, AccountName, DomainName);
    int index = 0;
    bool found = byName_->Find(searchKey_.get(), &CompareNameOrder, index);
    if (found) {
        const TSidHolder& newest = Holder(byName_->Items(index));
        // The store is left unchanged only when the newest entry has exactly these SID bytes and
        // is the sole entry with these names. A null Sid or a differing length always leads to
        // replacement.
        if (newest.SidLength() == Length && Sid && std::memcmp(newest.Sid(), Sid, Length) == 0 &&
            !(index + 1 < byName_->Count() &&
              CompareNameOrder(byName_->Items(index + 1), searchKey_.get()) == 0))
            return;
    }
    while (found) {
        TObject* old = byName_->Items(index);
        byName_->Delete(index); // does not own it
        int at = 0;
        bySid_->Find(old, &CompareSidOrder, at);
        // Find gives the first holder with an equal SID, but several names can share one SID, so
        // the scan steps on to this exact holder.
        while (bySid_->Items(at) != old)
            ++at;
        bySid_->Delete(at); // destroys it
        // Deleting at index moves the next holder into index, so the same index is tested again.
        found = index < byName_->Count() &&
                CompareNameOrder(byName_->Items(index), searchKey_.get()) == 0;
    }
    Add(Sid, Length, AccountName, DomainName);
}

PSID TSidStore::FindByName(const AnsiString& AccountName, const AnsiString& DomainName) {
    searchKey_->SetData(nullptr, 0, AccountName, DomainName);
    int index = 0;
    if (!byName_->Find(searchKey_.get(), &CompareNameOrder, index))
        return nullptr;
    // Find gives the leftmost equal entry, which is the newest because AddSorted inserts before
    // equal ones.
    return Holder(byName_->Items(index)).Sid();
}

TSidStore* GlobalSidStore() {
    return GlobalStore().get();
}

void CreateGlobalSidStore() {
    GlobalStore() = std::make_unique<TSidStore>();
}

void DestroyGlobalSidStore() {
    GlobalStore().reset();
}

#pragma once
// The process-wide cache of account-name look-ups: each entry holds a SID copy with the
// account and domain names, kept in SID order and in name order. Only Put removes entries,
// those it replaces.

#include "platform/rtl/SysUtils.h"
#include "platform/win/WinTypes.h"
#include "sysapi/ObjList.h"

#include <memory>

class TSidHolder : public TObject {
  public:
    // Replaces the data: a copy of Length bytes of Sid (none when Length is 0 or Sid null).
    void SetData(PSID Sid, DWORD Length, const AnsiString& AccountName,
                 const AnsiString& DomainName);

    PSID Sid() const { return sid_.get(); }
    DWORD SidLength() const { return sidLength_; }
    const AnsiString& AccountName() const { return accountName_; }
    const AnsiString& DomainName() const { return domainName_; }
    // Domain, "\" and account with a to z raised: the name order's key, made once per
    // SetData rather than twice per comparison.
    const AnsiString& NameKey() const { return nameKey_; }

  private:
    std::unique_ptr<BYTE[]> sid_;
    DWORD sidLength_ = 0;
    AnsiString accountName_;
    AnsiString domainName_;
    AnsiString nameKey_;
};

// Holder orders: by SID (shorter first, then the first differing byte as unsigned), and by
// name (domain, "\" and account with a to z raised, byte-wise, a prefix first).
int CompareSidOrder(const TObject* Item, const TObject* Key);
int CompareNameOrder(const TObject* Item, const TObject* Key);

class TSidStore : public TObject {
  public:
    TSidStore();
    TSidStore(const TSidStore&) = delete;
    TSidStore& operator=(const TSidStore&) = delete;
    ~TSidStore() override;

    // A new entry goes before equal ones, so the newest entry is the one found.
    void Add(PSID Sid, DWORD Length, const AnsiString& AccountName, const AnsiString& DomainName);
    // Keeps one entry for these names: one holding the same SID stays as it is; otherwise
    // every entry of these names is replaced by a new one (the newest answer wins).
    void Put(PSID Sid, DWORD Length, const AnsiString& AccountName, const AnsiString& DomainName);
    // The SID of the newest entry with these names (a to z in either case), or null. It points
    // into the store's own copy: neither release nor keep it.
    PSID FindByName(const AnsiString& AccountName, const AnsiString& DomainName);

    const TObjectList& BySid() const { return *bySid_; }
    const TObjectList& ByName() const { return *byName_; }

  private:
    std::unique_ptr<TSidHolder> searchKey_;
    std::unique_ptr<TObjectList> bySid_;  // owns the holders
    std::unique_ptr<TObjectList> byName_; // the same holders, not owned
};

// The store of the process, or null outside BindSystemEntryPoints/ReleaseSystemEntryPoints,
// which create and destroy it.
TSidStore* GlobalSidStore();
void CreateGlobalSidStore();
void DestroyGlobalSidStore();

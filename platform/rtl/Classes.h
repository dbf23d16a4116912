#pragma once
// The component-library basics: persistent objects, components with an owner and a state,
// and the string lists.

#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <utility>
#include <vector>

class TPersistent : public TObject {
  public:
    // Copies Source into this object; the default raises EConvertError
    // ("Cannot assign a <source> to a <target>").
    virtual void Assign(const TPersistent* Source);

  protected:
    virtual const char* ClassName() const { return "TPersistent"; }
};

enum class TComponentStateFlag : std::uint8_t { csLoading = 1, csDesigning = 2 };
inline constexpr TComponentStateFlag csLoading = TComponentStateFlag::csLoading;
inline constexpr TComponentStateFlag csDesigning = TComponentStateFlag::csDesigning;

class TComponentState {
  public:
    bool Contains(TComponentStateFlag f) const { return (bits_ & static_cast<std::uint8_t>(f)) != 0; }
    void Include(TComponentStateFlag f) { bits_ |= static_cast<std::uint8_t>(f); }
    void Exclude(TComponentStateFlag f) { bits_ &= static_cast<std::uint8_t>(~static_cast<std::uint8_t>(f)); }

  private:
    std::uint8_t bits_ = 0;
};

// A component knows its owner but does not free anything through it: owned objects are
// members or unique_ptr of their owner.
class TComponent : public TPersistent {
  public:
    explicit TComponent(TComponent* AOwner) : owner_(AOwner) {}
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const TComponentState& ComponentState() const { return state_; }

    // Reading from a form resource: BeginLoading, apply the stored values, then Loaded().
    void BeginLoading() { state_.Include(csLoading); }
    void SetDesigning(bool designing)
    {
        designing ? state_.Include(csDesigning) : state_.Exclude(csDesigning);
    }
    // Called after the stored values were applied; clears csLoading.
    virtual void Loaded() { state_.Exclude(csLoading); }

  protected:
    const char* ClassName() const override { return "TComponent"; }

  private:
    TComponent* owner_;
    TComponentState state_;
};

// An ordered list of narrow texts, each with an optional object reference.
// The content operations that work on the whole list (Assign, AddStrings, SetCommaText,
// SetDelimitedText, SetText) go through the virtual Add/AddObject and Clear, so a subclass that
// overrides them sees every item. Index errors raise EListError "List index out of bounds (<n>)".
class TStrings : public TPersistent {
  public:
    virtual int Count() const = 0;
    virtual AnsiString Get(int Index) const = 0;  // EListError when out of range
    virtual void Put(int Index, const AnsiString& S);
    virtual TObject* GetObject(int Index) const;
    virtual void PutObject(int Index, TObject* Object);

    AnsiString operator[](int Index) const { return Get(Index); }
    AnsiString Strings(int Index) const { return Get(Index); }

    virtual int Add(const AnsiString& S);  // gives the new item's index
    virtual int AddObject(const AnsiString& S, TObject* Object);
    virtual void AddStrings(const TStrings& Source);
    virtual void Insert(int Index, const AnsiString& S) = 0;
    virtual void Delete(int Index) = 0;
    virtual void Clear() = 0;
    virtual int IndexOf(const AnsiString& S) const;  // letter case of a to z ignored; -1 if absent

    // From another TStrings: the texts and objects replace this list's content (BeginUpdate,
    // Clear, AddStrings, EndUpdate); Delimiter and QuoteChar are copied too, as the classic
    // library does. Assigning a list to itself changes nothing. Any other source: see
    // TPersistent::Assign.
    void Assign(const TPersistent* Source) override;

    // Items joined by Delimiter; an item that holds a blank, a control character,
    // QuoteChar or Delimiter is enclosed in QuoteChar with inner QuoteChars doubled.
    // A list of one empty item gives QuoteChar twice. Setting clears the list and adds the
    // items: blanks and control characters around items are skipped; an unquoted item ends at
    // the Delimiter or at a blank or control character; a quoted item ends at the single
    // QuoteChar that closes it (or at the end of the text), its doubled QuoteChars made
    // single. The second byte of a double-byte character (IsLeadByte) is never taken for a
    // Delimiter or QuoteChar.
    AnsiString DelimitedText() const;
    void SetDelimitedText(const AnsiString& Value);
    AnsiString CommaText() const;  // DelimitedText with "," and '"'
    void SetCommaText(const AnsiString& Value);
    // Items each followed by CR LF; setting splits at CR LF, CR or LF (a line break at the end
    // adds no empty item).
    AnsiString Text() const;
    void SetText(const AnsiString& Value);

    char Delimiter = ',';
    char QuoteChar = '"';

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

  protected:
    const char* ClassName() const override { return "TStrings"; }
    virtual void SetUpdateState(bool /*Updating*/) {}
    // Raises EListError with message, its "%d" (if any) replaced by index.
    [[noreturn]] static void Error(const char* message, int index);

  private:
    int updateCount_ = 0;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// Sorted lists keep their items in CompareText order: Add inserts at the Find position (with
// Duplicates: dupIgnore keeps the existing equal item and gives its index, dupError raises
// EListError "String list does not allow duplicates", dupAccept inserts before the equal items);
// Insert and Put raise EListError "Operation not allowed on sorted list".
// AddObject goes through the virtual Add (then sets the object of a newly added item), so an
// override of Add must not call AddObject; it forwards to TStringList::Add.
class TStringList : public TStrings {
  public:
    int Count() const override { return static_cast<int>(items_.size()); }
    AnsiString Get(int Index) const override;
    // The stored text itself, for loops that read or rewrite texts in place without copies.
    // Rewriting a text of a sorted list would break its order.
    const AnsiString& Ref(int Index) const;
    AnsiString& Ref(int Index);
    void Put(int Index, const AnsiString& S) override;
    TObject* GetObject(int Index) const override;
    void PutObject(int Index, TObject* Object) override;

    int Add(const AnsiString& S) override;
    int AddObject(const AnsiString& S, TObject* Object) override;
    void Insert(int Index, const AnsiString& S) override;  // EListError on a sorted list
    void Delete(int Index) override;
    void Clear() override;
    int IndexOf(const AnsiString& S) const override;

    // What an assignment from Source gives, for a refill from a temporary list: the texts
    // and objects are moved, leaving Source empty, and the overridable Clear and Add are not
    // called, so a subclass that acts on more than its own lines must not use it.
    void TakeItems(TStringList& Source);
    // Room for Value items without growing again; the items themselves do not change.
    void SetCapacity(int Value);

    // Binary search of a sorted list, letter case ignored: true when found; Index is the
    // position of the item or where it would go.
    bool Find(const AnsiString& S, int& Index) const;
    // Sorts an unsorted list, stable with respect to CompareText; a sorted list stays as it is.
    virtual void Sort();

    bool Sorted() const { return sorted_; }
    void SetSorted(bool Value);
    TDuplicates Duplicates = TDuplicates::dupIgnore;

  protected:
    const char* ClassName() const override { return "TStringList"; }
    // Inserts at Index (0 to Count) without looking at Sorted or Duplicates.
    void InsertItem(int Index, const AnsiString& S, TObject* Object);

  private:
    void CheckIndex(int Index) const;
    std::vector<std::pair<AnsiString, TObject*>> items_;
    bool sorted_ = false;
};

/*
 * Implements the string lists. TStrings builds text, comma and delimited forms, update nesting and
 * whole-list copying on top of a few virtual primitives. TStringList stores pairs of text and
 * object pointer in a vector, kept in CompareText order while Sorted is on. Operations on the
 * whole list run inside an UpdateScope, so SetUpdateState sees one begin and one end however they
 * exit. Joining and splitting of delimited text share one pair of helpers that take the delimiter
 * and quote character as arguments, and list errors are raised through TStrings::Error as
 * EListError.
 */
#include "platform/rtl/Classes.h"

#include <algorithm>

namespace {

// Message templates for Error; only the first holds the %d that Error replaces with the index.
constexpr const char* SListIndexError = "List index out of bounds (%d)";
constexpr const char* SSortedListError = "Operation not allowed on sorted list";
constexpr const char* SDuplicateString = "String list does not allow duplicates";

// BeginUpdate ... EndUpdate, also when the work in between raises.
class UpdateScope {
  public:
    explicit UpdateScope(TStrings& list) : list_(list) { list_.BeginUpdate(); }
    ~UpdateScope() { list_.EndUpdate(); }
    // Copying is deleted so that each BeginUpdate is matched by exactly one EndUpdate.
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;

  private:
    TStrings& list_;
};

// Every byte from 0 through 0x20 counts, space included; the cast keeps bytes from 0x80 upward,
// which a signed char would make negative, out of this range.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// The delimited-text rule with an explicit delimiter and quote character, so that CommaText
// needs not change the list's own Delimiter and QuoteChar.
AnsiString JoinDelimited(const TStrings& list, char delimiter, char quoteChar)
{
    // Example with ',' and '"': the items a b, x"y and c give "a b","x""y",c.
    const int count = list.Count();
    // A single empty item needs the quotes, since an empty text reads back as no item at all; an
    // empty item among others is written as nothing between delimiters and still reads back.
    if (count == 1 && list.Get(0).empty())
        return AnsiString(2, quoteChar);
    AnsiString result;
    for (int i = 0; i < count; ++i) {
        const AnsiString item = list.Get(i);
        bool quote = false;
        // The first pass only decides whether the item needs quoting, and it stops at the first
        // byte that forces it.
        for (std::size_t k = 0; k < item.size(); ++k) {
            const char c = item[k];
            if (CharLengthAt(item, k) == 2) {
                ++k;  // a second byte is neither blank, control, quote character nor delimiter
                continue;
            }
            if (IsBlankOrControl(c) || c == quoteChar || c == delimiter) {
                quote = true;
                break;
            }
        }
        if (i > 0)
            result += delimiter;
        if (!quote) {
            result += item;
            continue;
        }
        result += quoteChar;
        // The second pass copies byte by byte and doubles each quote character; a double-byte
        // character's second byte is copied unchecked, so it is never doubled.
        for (std::size_t k = 0; k < item.size(); ++k) {
            const char c = item[k];
            result += c;
            if (CharLengthAt(item, k) == 2) {
                result += item[++k];
                continue;
            }
            if (c == quoteChar)
                result += quoteChar;
        }
        result += quoteChar;
    }
    return result;
}

// Runs inside an UpdateScope, so the Clear and every Add count as one update. Blanks outside
// quotes separate items just as the delimiter does: with ',' the text a b,c gives a, b and c.
void SplitDelimited(TStrings& list, const AnsiString& value, char delimiter, char quoteChar)
{
    UpdateScope update(list);
    list.Clear();
    const std::size_t n = value.size();
    std::size_t p = 0;
    // One character forward: two bytes for a double-byte character.
    const auto next = [&](std::size_t at) { return at + CharLengthAt(value, at); };
    // Blanks and control characters are never the second byte of a double-byte character.
    const auto skipBlanks = [&] {
        while (p < n && IsBlankOrControl(value[p]))
            ++p;
    };

    skipBlanks();
    while (p < n) {
        AnsiString item;
        // A quoted item runs to its closing quote; with no closing quote it takes the rest of the
        // text.
        if (value[p] == quoteChar) {
            ++p;
            while (p < n) {
                if (value[p] == quoteChar) {
                    if (p + 1 < n && value[p + 1] == quoteChar) {
                        item += quoteChar;  // a doubled quote character stands for one
                        p += 2;
                        continue;
                    }
                    ++p;  // the closing quote character
                    break;
                }
                // Any other character, blanks and delimiters included, is copied whole.
                const std::size_t to = next(p);
                item.append(value, p, to - p);
                p = to;
            }
        } else {
            const std::size_t start = p;
            while (p < n && !IsBlankOrControl(value[p]) && value[p] != delimiter)
                p = next(p);
            item.assign(value, start, p - start);
        }
        list.Add(item);
        skipBlanks();
        if (p < n && value[p] == delimiter) {
            // Checked before blanks are skipped, so only a delimiter in the text's last byte adds
            // the empty item: a, gives a and an empty item.
            if (p + 1 == n)
                list.Add(AnsiString());  // a delimiter at the very end ends an empty item
            ++p;
            skipBlanks();
        }
    }
}

} // namespace

// ---- TPersistent ----

void TPersistent::Assign(const TPersistent* Source)
{
    // A null Source is named nil in the message.
    const char* sourceName = Source != nullptr ? Source->ClassName() : "nil";
    throw EConvertError(AnsiString("Cannot assign a ") + sourceName + " to a " + ClassName());
}

// ---- TStrings ----

void TStrings::Error(const char* message, int index)
{
    // Only the first %d is replaced; a message without one is raised unchanged, so callers then
    // pass 0 as the index.
    AnsiString text = message;
    const auto at = text.find("%d");
    if (at != AnsiString::npos)
        text.replace(at, 2, IntToStr(index));
    throw EListError(text);
}

// Put by delete and reinsert, for lists with no Put of their own. The object is read first and
// restored afterwards, since Delete drops it and Insert adds the text without one.
void TStrings::Put(int Index, const AnsiString& S)
{
    TObject* object = GetObject(Index);
    Delete(Index);
    Insert(Index, S);
    PutObject(Index, object);
}

// The base keeps no objects: every object reads as null and storing one is ignored, so AddObject
// and AddStrings lose objects unless a subclass overrides these two.
TObject* TStrings::GetObject(int /*Index*/) const { return nullptr; }

void TStrings::PutObject(int /*Index*/, TObject* /*Object*/) {}

// Appends through the virtual Insert at position Count.
int TStrings::Add(const AnsiString& S)
{
    const int index = Count();
    Insert(index, S);
    return index;
}

int TStrings::AddObject(const AnsiString& S, TObject* Object)
{
    const int index = Add(S);
    PutObject(index, Object);
    return index;
}

// The object pointers are copied as they are, so both lists then refer to the same objects.
void TStrings::AddStrings(const TStrings& Source)
{
    UpdateScope update(*this);
    const int count = Source.Count();  // fixed first: Source may be this list
    for (int i = 0; i < count; ++i)
        AddObject(Source.Get(i), Source.GetObject(i));
}

// A linear scan through the virtual Get with CompareText; when texts repeat, the first match wins.
int TStrings::IndexOf(const AnsiString& S) const
{
    const int count = Count();
    for (int i = 0; i < count; ++i)
        if (CompareText(Get(i), S) == 0)
            return i;
    return -1;
}

void TStrings::Assign(const TPersistent* Source)
{
    // The self check matters: Clear would empty the source before AddStrings copies it.
    if (const auto* source = dynamic_cast<const TStrings*>(Source)) {
        if (source == this)
            return;
        UpdateScope update(*this);
        Clear();
        Delimiter = source->Delimiter;
        QuoteChar = source->QuoteChar;
        AddStrings(*source);
        return;
    }
    // A source that is not a TStrings, or a null one, raises EConvertError.
    TPersistent::Assign(Source);
}

AnsiString TStrings::DelimitedText() const { return JoinDelimited(*this, Delimiter, QuoteChar); }

void TStrings::SetDelimitedText(const AnsiString& Value)
{
    SplitDelimited(*this, Value, Delimiter, QuoteChar);
}

AnsiString TStrings::CommaText() const { return JoinDelimited(*this, ',', '"'); }

void TStrings::SetCommaText(const AnsiString& Value) { SplitDelimited(*this, Value, ',', '"'); }

// An empty list gives an empty text; the last item also gets its CR LF.
AnsiString TStrings::Text() const
{
    AnsiString result;
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        result += Get(i);
        result += "\r\n";
    }
    return result;
}

// Each line break is one CR, one LF, or CR followed by LF. LF followed by CR counts as two breaks,
// so a, LF, CR, b gives a, an empty item and b.
void TStrings::SetText(const AnsiString& Value)
{
    UpdateScope update(*this);
    Clear();
    const std::size_t n = Value.size();
    std::size_t p = 0;
    while (p < n) {
        const std::size_t start = p;
        while (p < n && Value[p] != '\r' && Value[p] != '\n')
            ++p;
        Add(Value.substr(start, p - start));
        if (p < n && Value[p] == '\r')
            ++p;
        if (p < n && Value[p] == '\n')
            ++p;
    }
}

// Nested calls only count. SetUpdateState(true) runs on the first BeginUpdate and
// SetUpdateState(false) on the matching last EndUpdate.
void TStrings::BeginUpdate()
{
    if (updateCount_ == 0)
        SetUpdateState(true);
    ++updateCount_;
}

void TStrings::EndUpdate()
{
    // An EndUpdate without a BeginUpdate is ignored, so the count never goes below zero.
    if (updateCount_ == 0)
        return;
    --updateCount_;
    if (updateCount_ == 0)
        SetUpdateState(false);
}

// ---- TStringList ----

void TStringList::CheckIndex(int Index) const
{
    // Valid indexes are 0 through Count minus 1, and the message names the bad index.
    if (Index < 0 || Index >= Count())
        Error(SListIndexError, Index);
}

AnsiString TStringList::Get(int Index) const
{
    CheckIndex(Index);
    return items_[static_cast<std::size_t>(Index)].first;
}

// Both Ref overloads check the index like Get but give a reference into the vector, which a later
// insert or delete may invalidate.
const AnsiString& TStringList::Ref(int Index) const
{
    CheckIndex(Index);
    return items_[static_cast<std::size_t>(Index)].first;
}

AnsiString& TStringList::Ref(int Index)
{
    CheckIndex(Index);
    return items_[static_cast<std::size_t>(Index)].first;
}

void TStringList::Put(int Index, const AnsiString& S)
{
    // Refused on a sorted list before the index is checked. Unlike TStrings::Put, the object is
    // kept, since only the text is replaced.
    if (sorted_)
        Error(SSortedListError, 0);
    CheckIndex(Index);
    items_[static_cast<std::size_t>(Index)].first = S;
}

TObject* TStringList::GetObject(int Index) const
{
    CheckIndex(Index);
    return items_[static_cast<std::size_t>(Index)].second;
}

void TStringList::PutObject(int Index, TObject* Object)
{
    CheckIndex(Index);
    items_[static_cast<std::size_t>(Index)].second = Object;
}

// Without Sorted, index stays Count and the item is appended. With Sorted, Find sets index to the
// insert position, or to the position of an equal item, which dupIgnore returns without inserting.
int TStringList::Add(const AnsiString& S)
{
    int index = Count();
    if (sorted_ && Find(S, index)) {
        switch (Duplicates) {
        case TDuplicates::dupIgnore:
            return index;
        case TDuplicates::dupError:
            // Error never returns, so control does not fall through into dupAccept.
            Error(SDuplicateString, 0);
        case TDuplicates::dupAccept:
            break;
        }
    }
    InsertItem(index, S, nullptr);
    return index;
}

int TStringList::AddObject(const AnsiString& S, TObject* Object)
{
    const int before = Count();
    const int index = Add(S);  // the virtual Add: a subclass sees every item
    // If Count did not grow, dupIgnore returned an existing item, and that item's object is left
    // alone; a null Object is not stored because Add already stored null.
    if (Object != nullptr && Count() > before && index >= 0 && index < Count())
        PutObject(index, Object);
    return index;
}

// The sorted check comes first, so on a sorted list any index gives the sorted-list error.
void TStringList::Insert(int Index, const AnsiString& S)
{
    if (sorted_)
        Error(SSortedListError, 0);
    if (Index < 0 || Index > Count())
        Error(SListIndexError, Index);
    InsertItem(Index, S, nullptr);
}

void TStringList::Delete(int Index)
{
    CheckIndex(Index);
    items_.erase(items_.begin() + Index);
}

void TStringList::Clear() { items_.clear(); }

// On the move path both lists keep their own Sorted and Duplicates settings. When this list is
// sorted and Source is not, the items go through TStrings::Assign and so through Add, which sorts
// them and applies Duplicates.
void TStringList::TakeItems(TStringList& Source)
{
    if (&Source == this)
        return;
    if (sorted_ && !Source.sorted_) {
        TStrings::Assign(&Source);  // the order must be made anew
        Source.items_.clear();
        return;
    }
    UpdateScope update(*this);
    Delimiter = Source.Delimiter;
    QuoteChar = Source.QuoteChar;
    items_ = std::move(Source.items_);
    // Cleared explicitly because a moved-from vector's content is left unspecified.
    Source.items_.clear();
}

void TStringList::SetCapacity(int Value)
{
    // Zero or negative values are ignored, and reserve never shrinks.
    if (Value > 0) items_.reserve(static_cast<std::size_t>(Value));
}

int TStringList::IndexOf(const AnsiString& S) const
{
    // An unsorted list is scanned linearly; a sorted one uses Find, whose Index is unused when
    // nothing matches.
    if (!sorted_) {
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (CompareText(items_[i].first, S) == 0)
                return static_cast<int>(i);
        return -1;
    }
    int index = 0;
    return Find(S, index) ? index : -1;
}

// Example with a, b, d and S = c: middle 1 gives b and low becomes 2; middle 2 gives d and high
// becomes 1; the loop ends with Index 2 and false. On a match with dupAccept the search keeps
// going left, so Index ends at the first of the equal items; otherwise low = middle ends the loop
// at once on that match.
bool TStringList::Find(const AnsiString& S, int& Index) const
{
    bool found = false;
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int c = CompareText(items_[static_cast<std::size_t>(middle)].first, S);
        if (c < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (c == 0) {
                found = true;
                if (Duplicates != TDuplicates::dupAccept)
                    low = middle;
            }
        }
    }
    Index = low;
    return found;
}

void TStringList::Sort()
{
    // A list already flagged sorted is in order by its invariant, so it is not sorted again.
    if (sorted_ || items_.size() < 2)
        return;
    std::stable_sort(items_.begin(), items_.end(), [](const auto& a, const auto& b) {
        return CompareText(a.first, b.first) < 0;
    });
}

void TStringList::SetSorted(bool Value)
{
    if (sorted_ == Value)
        return;
    // Sort runs before sorted_ is set because Sort does nothing on a list already flagged sorted;
    // turning Sorted off keeps the current order.
    if (Value)
        Sort();
    sorted_ = Value;
}

void TStringList::InsertItem(int Index, const AnsiString& S, TObject* Object)
{
    // Used by Add after Find and by Insert; the range 0 to Count allows appending at Count.
    if (Index < 0 || Index > Count())
        Error(SListIndexError, Index);
    items_.insert(items_.begin() + Index, {S, Object});
}

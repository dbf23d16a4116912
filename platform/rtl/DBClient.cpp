/*
 * Keeps an in-memory table of text values. CreateDataSet checks the field definitions and turns
 * them into TField objects, and each TField reads and writes through its table by field index.
 * Append opens a per-field insert buffer that SetAsString fills, while filled_ remembers which
 * fields were touched. Post copies only the non-empty values, in field order, into one shared
 * character block and a cell list, then marks the record's end in recordCells_. Reading a posted
 * value takes the current record's cell range and binary-searches it by field, and moving the
 * cursor or appending again posts a pending record first.
 */
#include "platform/rtl/DBClient.h"

#include <algorithm>

namespace {

// Gives the same message as the string lists' index error.
[[noreturn]] void IndexError(int Index) {
    throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
}

} // namespace

// The duplicate check is a linear SameText scan over all definitions. A Size left at 0 is accepted
// here but refused by CreateDataSet.
TFieldDef& TFieldDefs::Add(const AnsiString& Name, TFieldType DataType, int Size) {
    for (const auto& def : defs_)
        if (SameText(def->Name, Name))
            throw EDatabaseError("Duplicate field name '" + Name + "'");
    auto def = std::make_unique<TFieldDef>();
    def->Name = Name;
    def->DataType = DataType;
    def->Size = Size;
    defs_.push_back(std::move(def));
    return *defs_.back();
}

TFieldDef& TFieldDefs::Items(int Index) {
    if (Index < 0 || Index >= Count())
        IndexError(Index);
    return *defs_[static_cast<std::size_t>(Index)];
}

// The field copies its name, type and size from the definition; Index is its position among the
// fields and its slot in the insert buffer and in each cell.
TField::TField(TClientDataSet& DataSet, const TFieldDef& Def, int Index)
    : dataSet_(DataSet), name_(Def.Name), type_(Def.DataType), size_(Def.Size), index_(Index) {}

AnsiString TField::AsString() const {
    return AnsiString(AsStringView());
}

// While a record is being appended, this is the value just set, not a posted one.
std::string_view TField::AsStringView() const {
    return dataSet_.ValueOf(index_);
}

// A longer value is refused, never cut: a cut would lose data without anyone noticing, and
// a byte count can end inside a double-byte character.
void TField::SetAsString(const AnsiString& Value) {
    // The mode is checked first, so outside an append the call raises that error even for a too
    // long value. Example: with Size 10, an 11-byte value raises and the buffer keeps its old
    // value.
    dataSet_.CheckInsertMode();
    if (Value.size() > static_cast<std::size_t>(size_))
        throw EDatabaseError("Value of field '" + name_ + "' is too long (" +
                             IntToStr(static_cast<long long>(Value.size())) + " bytes, at most " +
                             IntToStr(size_) + ")");
    dataSet_.SetEditValue(index_, Value);
}

TClientDataSet::TClientDataSet(TComponent* AOwner) : TComponent(AOwner) {}

TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::CreateDataSet() {
    if (Active())
        throw EDatabaseError("Cannot perform this operation on an open dataset");
    if (fieldDefs_.Count() == 0)
        throw EDatabaseError("No fields defined");
    // The fields are built in a local vector and moved in only after every definition has passed,
    // so a size error leaves no fields behind.
    std::vector<std::unique_ptr<TField>> fields;
    for (int k = 0; k < fieldDefs_.Count(); ++k) {
        const TFieldDef& def = fieldDefs_.Items(k);
        if (def.Size < 1)
            throw EDatabaseError("Invalid field size for field '" + def.Name + "'");
        fields.push_back(std::make_unique<TField>(*this, def, k));
    }
    fields_ = std::move(fields);
    ClearRecords();
    insertBuffer_.clear();
    filled_.clear();
    current_ = -1;
    eof_ = true;
    state_ = TDataSetState::dsBrowse;
}

// recordCells_ keeps one leading 0, so record r's cells end at entry r + 1 even for the last
// record.
void TClientDataSet::ClearRecords() {
    values_.clear();
    cells_.clear();
    recordCells_.assign(1, 0);
    recordCount_ = 0;
}

// Works in any state: a record being appended is dropped without being posted.
void TClientDataSet::Close() {
    fields_.clear();
    ClearRecords();
    insertBuffer_.clear();
    filled_.clear();
    current_ = -1;
    eof_ = true;
    state_ = TDataSetState::dsInactive;
}

// The field and its definition share Index because CreateDataSet built the fields in definition
// order.
void TClientDataSet::WidenField(int Index, int Size) {
    TField& field = Fields(Index);
    if (Size <= field.size_)
        return;
    field.size_ = Size;
    fieldDefs_.Items(Index).Size = Size;
}

TField& TClientDataSet::Fields(int Index) {
    if (Index < 0 || Index >= FieldCount())
        IndexError(Index);
    return *fields_[static_cast<std::size_t>(Index)];
}

TField* TClientDataSet::FindField(const AnsiString& FieldName) {
    for (const auto& field : fields_)
        if (SameText(field->FieldName(), FieldName))
            return field.get();
    return nullptr;
}

TField& TClientDataSet::FieldByName(const AnsiString& FieldName) {
    TField* field = FindField(FieldName);
    if (!field)
        throw EDatabaseError("Field '" + FieldName + "' not found");
    return *field;
}

void TClientDataSet::CheckActive() const {
    if (!Active())
        throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TClientDataSet::CheckBrowseMode() {
    CheckActive();
    if (state_ == TDataSetState::dsInsert)
        Post();
}

void TClientDataSet::Append() {
    CheckBrowseMode();
    // After the first append the buffer already has this size and holds only empty strings, since
    // Post and Cancel empty what was filled.
    insertBuffer_.resize(fields_.size());
    state_ = TDataSetState::dsInsert;
}

void TClientDataSet::Post() {
    CheckActive();
    CheckInsertMode();
    // Cells go by field; a field emptied and filled again is listed twice.
    if (!std::is_sorted(filled_.begin(), filled_.end()))
        std::sort(filled_.begin(), filled_.end());
    // Sorting and dropping repeats puts the record's cells in ascending field order, which
    // ValueOf's binary search needs: fields filled as 2, 0, 2 give cells for 0 and then 2.
    filled_.erase(std::unique(filled_.begin(), filled_.end()), filled_.end());
    for (const std::uint32_t k : filled_) {
        const AnsiString& value = insertBuffer_[k];
        // A field emptied after being filled leaves no cell, so an empty value and no value read
        // the same.
        if (value.empty())
            continue;
        cells_.push_back(TCell{values_.size(), static_cast<std::uint32_t>(value.size()), k});
        values_ += value;
    }
    ClearInsertBuffer();
    // The new end offset closes the record's range; a record with no values gets an empty range.
    recordCells_.push_back(cells_.size());
    ++recordCount_;
    current_ = RecordCount() - 1;
    eof_ = false;
    state_ = TDataSetState::dsBrowse;
}

// Outside an append this does nothing, and the cursor stays on the record it had.
void TClientDataSet::Cancel() {
    if (state_ != TDataSetState::dsInsert)
        return;
    ClearInsertBuffer();
    state_ = TDataSetState::dsBrowse;
}

void TClientDataSet::First() {
    CheckBrowseMode();
    // An empty table has no current record and is at its end at once.
    current_ = recordCount_ == 0 ? -1 : 0;
    eof_ = recordCount_ == 0;
}

void TClientDataSet::Next() {
    CheckBrowseMode();
    // On the last record the cursor stays put and only Eof turns true; an empty table gives Eof at
    // once.
    if (current_ + 1 < RecordCount())
        ++current_;
    else
        eof_ = true;
}

std::string_view TClientDataSet::ValueOf(int Index) const {
    const auto k = static_cast<std::size_t>(Index);
    if (state_ == TDataSetState::dsInsert)
        return insertBuffer_[k];
    // With no current record, as before any post, every field reads as empty.
    if (current_ < 0)
        return {};
    const auto record = static_cast<std::size_t>(current_);
    const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(recordCells_[record]);
    const auto last = cells_.begin() + static_cast<std::ptrdiff_t>(recordCells_[record + 1]);
    // One record's cells ascend by field, so lower_bound finds the field's cell or the place it
    // would be. Example: a record with cells for fields 0 and 3, asked for field 2, lands on field
    // 3 and gives an empty view.
    const auto cell = std::lower_bound(
        first, last, k, [](const TCell& c, std::size_t field) { return c.field < field; });
    if (cell == last || cell->field != k)
        return {};
    return std::string_view(values_).substr(cell->begin, cell->size);
}

void TClientDataSet::CurrentValues(std::vector<TFieldValue>& Values) const {
    Values.clear();
    // During an append the buffer is scanned in field order, skipping empty slots; a posted
    // record's cells already form that list.
    if (state_ == TDataSetState::dsInsert) {
        for (std::size_t k = 0; k < insertBuffer_.size(); ++k)
            if (!insertBuffer_[k].empty())
                Values.push_back(TFieldValue{static_cast<int>(k), insertBuffer_[k]});
        return;
    }
    if (current_ < 0)
        return;
    const auto record = static_cast<std::size_t>(current_);
    const std::string_view values(values_);
    for (std::size_t c = recordCells_[record]; c < recordCells_[record + 1]; ++c)
        Values.push_back(TFieldValue{static_cast<int>(cells_[c].field),
                                     values.substr(cells_[c].begin, cells_[c].size)});
}

void TClientDataSet::CheckInsertMode() const {
    if (state_ != TDataSetState::dsInsert)
        throw EDatabaseError("Dataset not in edit or insert mode");
}

void TClientDataSet::SetEditValue(int Index, const AnsiString& Value) {
    CheckInsertMode();
    AnsiString& target = insertBuffer_[static_cast<std::size_t>(Index)];
    // Only a change from empty to non-empty is recorded, so setting a field again adds nothing,
    // while emptying and refilling it lists it a second time.
    if (target.empty() && !Value.empty())
        filled_.push_back(static_cast<std::uint32_t>(Index));
    target = Value;
}

// Only the filled fields need clearing, since every other slot is already empty; this keeps a
// post's cost to the values it took.
void TClientDataSet::ClearInsertBuffer() {
    for (const std::uint32_t k : filled_)
        insertBuffer_[k].clear();
    filled_.clear();
}

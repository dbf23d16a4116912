#pragma once
// A small in-memory table: field definitions, one open table built from them, a record
// cursor, append and post. Values are held as text.

#include "platform/rtl/Classes.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

enum class TFieldType { ftString };

enum class TDataSetState { dsInactive, dsBrowse, dsInsert };

class TFieldDef {
  public:
    AnsiString Name;
    TFieldType DataType = TFieldType::ftString;
    int Size = 0; // the longest value the field holds, in bytes
};

class TFieldDefs {
  public:
    // A name already defined (letter case of a to z ignored) raises EDatabaseError.
    TFieldDef& Add(const AnsiString& Name, TFieldType DataType, int Size = 0);
    int Count() const { return static_cast<int>(defs_.size()); }
    TFieldDef& Items(int Index); // EListError when out of range
    void Clear() { defs_.clear(); }

  private:
    // Held by pointer so that a reference from Add stays valid while more are added.
    std::vector<std::unique_ptr<TFieldDef>> defs_;
};

class TClientDataSet;

class TField {
  public:
    TField(TClientDataSet& DataSet, const TFieldDef& Def, int Index);
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    const AnsiString& FieldName() const { return name_; }
    int Size() const { return size_; }
    int Index() const { return index_; }
    TFieldType DataType() const { return type_; }

    // The current record's value; empty when there is no current record.
    AnsiString AsString() const;
    // The same without a copy, valid until the table changes.
    std::string_view AsStringView() const;
    // Only while a record is being appended. A value longer than Size raises
    // EDatabaseError and the field keeps its value.
    void SetAsString(const AnsiString& Value);

  private:
    friend class TClientDataSet;
    TClientDataSet& dataSet_;
    AnsiString name_;
    TFieldType type_;
    int size_;
    int index_;
};

class TClientDataSet : public TComponent {
  public:
    explicit TClientDataSet(TComponent* AOwner);
    ~TClientDataSet() override;

    TFieldDefs& FieldDefs() { return fieldDefs_; }

    // Builds an empty table from FieldDefs and opens it. Raises EDatabaseError when the
    // table is open already, when there is no definition or when a size is below 1.
    void CreateDataSet();
    // Drops the table: its fields and records. The definitions stay.
    void Close();
    bool Active() const { return state_ != TDataSetState::dsInactive; }
    TDataSetState State() const { return state_; }

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField& Fields(int Index);                        // EListError when out of range
    TField* FindField(const AnsiString& FieldName);   // letter case of a to z ignored
    TField& FieldByName(const AnsiString& FieldName); // EDatabaseError when absent

    // Starts a new record at the end, open for editing; a record being appended is
    // posted first.
    void Append();
    void Post();
    void Cancel();

    // Moving posts a record being appended.
    void First();
    void Next();
    bool Eof() const { return eof_; }
    int RecordCount() const { return static_cast<int>(recordCount_); }

    void DisableControls() { ++disableCount_; }
    void EnableControls() {
        if (disableCount_ > 0)
            --disableCount_;
    }
    bool ControlsDisabled() const { return disableCount_ > 0; }

  protected:
    const char* ClassName() const override { return "TClientDataSet"; }
    // Raises the size of an open table's field, and of its definition, to Size; a smaller
    // Size changes nothing. Values are held as text, so no stored value is touched.
    void WidenField(int Index, int Size);
    // The current record's non-empty values, by field, into Values: a sparse record costs
    // as much as its values, not as its width.
    struct TFieldValue {
        int Field;
        std::string_view Value;
    };
    void CurrentValues(std::vector<TFieldValue>& Values) const;

  private:
    friend class TField;
    void CheckActive() const;
    void CheckBrowseMode();
    std::string_view ValueOf(int Index) const;
    // EDatabaseError unless a record is being appended.
    void CheckInsertMode() const;
    void SetEditValue(int Index, const AnsiString& Value);
    void ClearInsertBuffer();

    void ClearRecords();

    // The posted records keep their non-empty values one after another in one block, record
    // after record, so that a wide and mostly empty table (the membership matrix) costs
    // little more than its text, and posting a record allocates nothing once the blocks have
    // grown.
    struct TCell {
        std::size_t begin; // in values_
        std::uint32_t size;
        std::uint32_t field;
    };
    TFieldDefs fieldDefs_;
    std::vector<std::unique_ptr<TField>> fields_;
    std::string values_;
    std::vector<TCell> cells_; // by record, then by field
    std::vector<std::size_t> recordCells_{
        0}; // record r's cells: [recordCells_[r], recordCells_[r + 1])
    std::size_t recordCount_ = 0;
    // Sized to the fields while the table is open, so that an append allocates nothing; a
    // post empties the values it took. filled_: the fields given a value since the append
    // (some may have been emptied again), so that a post visits those alone.
    std::vector<AnsiString> insertBuffer_;
    std::vector<std::uint32_t> filled_;
    TDataSetState state_ = TDataSetState::dsInactive;
    int current_ = -1; // index of the current record, -1 without one
    bool eof_ = true;
    int disableCount_ = 0;
};

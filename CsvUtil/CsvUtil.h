#pragma once
// Comma-separated text: cutting a text into record lines and a line into fields, encoding
// one field, and an in-memory table read from and written as such text.
//
// Every scan here goes byte by byte. That is safe for the separator "," and the quote '"':
// both are below 0x40, so neither can be the second byte of a double-byte character of
// code page 932 (second bytes run from 0x40 to 0xFC). A separator or quote of 0x40 or
// above, such as '\' or '|', would be found inside such characters.

#include "platform/rtl/Classes.h"
#include "platform/rtl/DBClient.h"

#include <array>
#include <memory>
#include <string_view>

// Cuts one line into fields.
class TCsv : public TComponent {
  public:
    explicit TCsv(TComponent* AOwner);

    // Cuts text into items; quote characters stay in the fields.
    void Tokenize();
    // Removes one quote character from the start and one from the end of each item.
    void StripQuotes();
    // Turns each pair of adjacent quote characters inside each item into one. Only a
    // stokns of exactly one character is looked for; with more, items stay as they are.
    void UndoubleQuotes();

    AnsiString text;          // the line to cut
    AnsiString tokns = ",";   // each character is a separator
    AnsiString stokns = "\""; // each character is a quote character
    bool strflg = true;       // quotes protect the separators between them
    bool blockflg = false;    // a run of adjacent separators counts as one
    TStringList items;        // the result of the last Tokenize

  protected:
    const char* ClassName() const override { return "TCsv"; }
};

// Replaces the content of Lines with the record lines of Text. A line ends at CR LF, CR
// or LF outside a quotation (Lines.QuoteChar); inside one, line breaks belong to the line.
void SplitCsvLines(TStrings& Lines, const AnsiString& Text);

// Appends Value as one CSV field, then Separator, to Line. A value holding a line feed, a
// carriage return, the separator or the quote character is quoted with inner quotes
// doubled; CR LF inside a value becomes LF.
void AppendCsvField(AnsiString& Line, std::string_view Value, char QuoteChar, char Separator);

inline constexpr int MaxCsvFields = 300;
inline constexpr int DefaultCsvFieldSize = 2000;
inline constexpr int CsvFieldSizeSlack = 100;

// An in-memory table defined and loaded from CSV text and saved as a CSV file.
class TCsvDataSet : public TClientDataSet {
  public:
    using TWidths = std::array<int, MaxCsvFields>;

    explicit TCsvDataSet(TComponent* AOwner);
    ~TCsvDataSet() override;

    bool HeaderLine() const { return headerLine_; }
    void SetHeaderLine(bool Value) { headerLine_ = Value; }
    char CsvSeparator() const { return csvSeparator_; }
    char CsvQuoteChar() const { return csvQuoteChar_; }

    // A load replaces the table: its field definitions and all its records. A load that
    // fails before the table is replaced (no line, too many fields in a data line) leaves
    // the previous table as it was.
    void LoadFromCsvText(const AnsiString& Text);
    void LoadFromCsvLines(const TStrings& Lines);

    // Sets a field of the record being appended. A value longer than the field first widens
    // it to the value's length plus the slack, as a load measures, so that nothing is cut or
    // refused for its length.
    void SetFieldText(TField& Field, const AnsiString& Value);

    // Appends the table as CSV text, lines separated by CR LF, no break after the last.
    void GetCsvText(AnsiString& Text);
    // Writes the table's CSV bytes unchanged. EFCreateError when the file cannot be
    // created (nothing is written then), EWriteError when writing fails.
    // ShownName, when given, is how messages name the file (the user's spelling of it).
    void SaveToCsvFile(const AnsiString& FileName, const AnsiString& ShownName = AnsiString());

  protected:
    const char* ClassName() const override { return "TCsvDataSet"; }

    void MeasureCsvLine(AnsiString Line, TWidths& Widths);
    void DefineFieldsFromLine(const AnsiString& Line, const TWidths& Widths);
    void AppendCsvLine(AnsiString Line);

    std::unique_ptr<TCsv> CSVCtrl;

  private:
    void CutLine(AnsiString Line, bool Undouble);

    char csvSeparator_;
    char csvQuoteChar_;
    bool headerLine_ = false;
};

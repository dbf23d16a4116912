#include "CsvUtil/CsvUtil.h"

#include "platform/rtl/AtomicFile.h"
#include "platform/win/Narrow.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

AnsiString FieldNamePrefix() {
    return Narrow("フィールド");
}

class TUpdateBracket {
  public:
    explicit TUpdateBracket(TStrings& list) : list_(list) { list_.BeginUpdate(); }
    ~TUpdateBracket() { list_.EndUpdate(); }
    TUpdateBracket(const TUpdateBracket&) = delete;
    TUpdateBracket& operator=(const TUpdateBracket&) = delete;

  private:
    TStrings& list_;
};

// Attached controls get their notifications back however the work ends.
class TControlsDisabled {
  public:
    explicit TControlsDisabled(TClientDataSet& dataSet) : dataSet_(dataSet) {
        dataSet_.DisableControls();
    }
    ~TControlsDisabled() { dataSet_.EnableControls(); }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

  private:
    TClientDataSet& dataSet_;
};

} // namespace

TCsv::TCsv(TComponent* AOwner) : TComponent(AOwner) {}

namespace {

// Marks the bytes of a set of single-byte characters, so that each byte of a line costs one
// look-up instead of a search of the set.
struct TByteSet {
    explicit TByteSet(const AnsiString& set) {
        for (char c : set)
            has[static_cast<unsigned char>(c)] = true;
    }
    bool operator()(char c) const { return has[static_cast<unsigned char>(c)]; }
    bool has[256] = {};
};

} // namespace

void TCsv::Tokenize() {
    items.Clear();
    const auto length = text.size();
    if (length == 0)
        return;
    const TByteSet isQuote(stokns);
    const TByteSet isSeparator(tokns);
    std::size_t start = 0;
    bool inQuotes = false;
    std::size_t i = 0;
    while (i < length) {
        const char c = text[i];
        if (isQuote(c)) {
            if (strflg)
                inQuotes = !inQuotes;
            ++i;
            continue;
        }
        if (isSeparator(c) && !(strflg && inQuotes)) {
            items.Add(text.substr(start, i - start));
            if (blockflg)
                while (i + 1 < length && isSeparator(text[i + 1]))
                    ++i;
            start = i + 1;
            // A separator at the very end leaves one empty field after it.
            if (start >= length)
                items.Add(AnsiString());
        }
        ++i;
    }
    if (start < length)
        items.Add(text.substr(start));
}

void TCsv::StripQuotes() {
    const TByteSet isQuote(stokns);
    for (int k = 0; k < items.Count(); ++k) {
        AnsiString& item = items.Ref(k);
        if (!item.empty() && isQuote(item.front()))
            item.erase(0, 1);
        if (!item.empty() && isQuote(item.back()))
            item.pop_back();
    }
}

void TCsv::UndoubleQuotes() {
    if (stokns.size() != 1)
        return;
    const char quote = stokns.front();
    for (int k = 0; k < items.Count(); ++k) {
        AnsiString& item = items.Ref(k);
        if (item.find(quote) == AnsiString::npos)
            continue;
        // Every second quote of a run is dropped: a run of 2k keeps k, of 2k+1 keeps k+1.
        std::size_t out = 0;
        int run = 0;
        for (std::size_t j = 0; j < item.size(); ++j) {
            if (item[j] != quote) {
                run = 0;
            } else if (++run == 2) {
                run = 0;
                continue;
            }
            item[out++] = item[j];
        }
        item.resize(out);
    }
}

void SplitCsvLines(TStrings& Lines, const AnsiString& Text) {
    TUpdateBracket bracket(Lines);
    Lines.Clear();
    const char quote = Lines.QuoteChar;
    const auto length = Text.size();
    std::size_t p = 0;
    while (p < length) {
        const std::size_t start = p;
        bool inQuotes = false;
        for (; p < length; ++p) {
            const char c = Text[p];
            if (c == quote)
                inQuotes = !inQuotes;
            else if (!inQuotes && (c == '\r' || c == '\n'))
                break;
        }
        Lines.Add(Text.substr(start, p - start));
        if (p < length && Text[p] == '\r')
            ++p;
        if (p < length && Text[p] == '\n')
            ++p;
    }
}

void AppendCsvField(AnsiString& Line, std::string_view Value, char QuoteChar, char Separator) {
    const char specials[] = {'\n', '\r', Separator, QuoteChar};
    const std::string_view special(specials, sizeof specials);
    // Most values need neither quoting nor a line-break change.
    if (Value.find_first_of(special) == std::string_view::npos) {
        Line += Value;
        Line += Separator;
        return;
    }
    AnsiString value;
    value.reserve(Value.size());
    for (std::size_t i = 0; i < Value.size(); ++i)
        if (!(Value[i] == '\r' && i + 1 < Value.size() && Value[i + 1] == '\n'))
            value += Value[i];

    // A CR left on its own is quoted too: unquoted, every reader would end the record there.
    const bool quoted = value.find_first_of(special) != AnsiString::npos;
    if (!quoted) {
        Line += value;
        Line += Separator;
        return;
    }
    Line += QuoteChar;
    for (const char c : value) {
        if (c == QuoteChar)
            Line += QuoteChar;
        Line += c;
    }
    Line += QuoteChar;
    Line += Separator;
}

TCsvDataSet::TCsvDataSet(TComponent* AOwner)
    : TClientDataSet(AOwner), CSVCtrl(std::make_unique<TCsv>(nullptr)), csvSeparator_(','),
      csvQuoteChar_('"') {}

TCsvDataSet::~TCsvDataSet() = default;

void TCsvDataSet::LoadFromCsvText(const AnsiString& Text) {
    TStringList lines;
    lines.QuoteChar = csvQuoteChar_;
    SplitCsvLines(lines, Text);
    LoadFromCsvLines(lines);
}

void TCsvDataSet::LoadFromCsvLines(const TStrings& Lines) {
    const int firstData = headerLine_ ? 1 : 0;
    CSVCtrl->stokns = AnsiString(1, csvQuoteChar_);
    CSVCtrl->tokns = AnsiString(1, csvSeparator_);
    CSVCtrl->strflg = csvQuoteChar_ != '\0';

    TControlsDisabled disabled(*this);
    TWidths widths;
    widths.fill(DefaultCsvFieldSize);
    for (int k = firstData; k < Lines.Count(); ++k)
        MeasureCsvLine(Lines.Get(k), widths);
    // Read before the old table goes: a text without any line fails here and keeps it.
    const AnsiString definingLine = Lines.Get(0);

    Close();
    FieldDefs().Clear();
    DefineFieldsFromLine(definingLine, widths);
    if (FieldDefs().Count() == 0)
        throw Exception(Narrow("フィールドが定義されていません"));
    for (int k = firstData; k < Lines.Count(); ++k)
        AppendCsvLine(Lines.Get(k));
}

void TCsvDataSet::CutLine(AnsiString Line, bool Undouble) {
    CSVCtrl->text = std::move(Line);
    CSVCtrl->Tokenize();
    CSVCtrl->StripQuotes();
    if (Undouble)
        CSVCtrl->UndoubleQuotes();
}

void TCsvDataSet::MeasureCsvLine(AnsiString Line, TWidths& Widths) {
    CutLine(std::move(Line), true);
    const TStringList& fields = CSVCtrl->items;
    if (fields.Count() > MaxCsvFields)
        throw Exception(Narrow("フィールド数は300個まで対応しています"));
    for (int k = 0; k < fields.Count(); ++k) {
        const auto length = static_cast<int>(fields.Ref(k).size());
        int& width = Widths[static_cast<std::size_t>(k)];
        if (length > width)
            width = length + CsvFieldSizeSlack;
    }
}

void TCsvDataSet::DefineFieldsFromLine(const AnsiString& Line, const TWidths& Widths) {
    // Names keep doubled quote characters as written.
    CutLine(Line, false);
    const TStringList& fields = CSVCtrl->items;
    for (int k = 0; k < fields.Count(); ++k) {
        AnsiString name = headerLine_ ? fields.Get(k) : AnsiString();
        if (name.empty())
            name = FieldNamePrefix() + IntToStr(k + 1);
        TFieldDef& def = FieldDefs().Add(name, TFieldType::ftString);
        // Only a header line is not measured, so only it can get here.
        if (k >= MaxCsvFields)
            throw EAssertionFailed("Assertion failure");
        def.Size = Widths[static_cast<std::size_t>(k)];
    }
    if (FieldDefs().Count() > 0)
        CreateDataSet();
}

void TCsvDataSet::AppendCsvLine(AnsiString Line) {
    CutLine(std::move(Line), true);
    const TStringList& values = CSVCtrl->items;
    TControlsDisabled disabled(*this);
    Append();
    for (int k = 0; k < FieldCount() && k < values.Count(); ++k)
        Fields(k).SetAsString(values.Ref(k));
    Post();
}

void TCsvDataSet::SetFieldText(TField& Field, const AnsiString& Value) {
    if (Value.size() > static_cast<std::size_t>(Field.Size())) {
        if (Value.size() > static_cast<std::size_t>(INT_MAX - CsvFieldSizeSlack))
            throw EDatabaseError("Value of field '" + Field.FieldName() + "' is too long");
        WidenField(Field.Index(), static_cast<int>(Value.size()) + CsvFieldSizeSlack);
    }
    Field.SetAsString(Value);
}

void TCsvDataSet::GetCsvText(AnsiString& Text) {
    const int fieldCount = FieldCount();
    bool appended = false;
    // Straight into Text: a line of its own would be one more copy of every byte.
    auto endLine = [&] {
        if (fieldCount > 0)
            Text.pop_back(); // the separator after the last field
        Text += "\r\n";
        appended = true;
    };
    if (headerLine_) {
        for (int k = 0; k < fieldCount; ++k)
            AppendCsvField(Text, Fields(k).FieldName(), csvQuoteChar_, csvSeparator_);
        endLine();
    }
    First();
    std::vector<TFieldValue> values;
    while (!Eof()) {
        CurrentValues(values);
        auto next = values.begin();
        for (int k = 0; k < fieldCount; ++k) {
            std::string_view value;
            if (next != values.end() && next->Field == k)
                value = (next++)->Value;
            AppendCsvField(Text, value, csvQuoteChar_, csvSeparator_);
        }
        endLine();
        Next();
    }
    // Only the break this call added goes, never bytes the caller had in Text.
    if (appended)
        Text.resize(Text.size() - 2);
}

void TCsvDataSet::SaveToCsvFile(const AnsiString& FileName, const AnsiString& ShownName) {
    // Built first, so that a table that cannot be read leaves an existing file alone.
    AnsiString text;
    GetCsvText(text);
    WriteFileAtomically(FileName, text, ShownName);
}

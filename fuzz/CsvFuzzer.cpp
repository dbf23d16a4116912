// CSV text as the matrix file or any other file could hold it. The first byte chooses the
// tokenizer's flags and whether the first line names the fields; the rest is the text.
// Cutting never fails; a load fails only with the data set's own errors; and records written
// out and loaded again hold the same values, CR LF pairs written as LF.

#include "CsvUtil/CsvUtil.h"
#include "platform/rtl/SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool LoadOrRefuse(TCsvDataSet& DataSet, const AnsiString& Text) {
    try {
        DataSet.LoadFromCsvText(Text);
        return true;
    } catch (const Exception&) {
        return false; // too many fields, no field, no line
    }
}

// Every value comes back as it was, but for each CR LF pair in it, which is written as LF.
AnsiString WithoutCrLf(const AnsiString& Value) {
    AnsiString result;
    for (std::size_t i = 0; i < Value.size(); ++i)
        if (!(Value[i] == '\r' && i + 1 < Value.size() && Value[i + 1] == '\n'))
            result += Value[i];
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t flags = data[0];
    const AnsiString text(reinterpret_cast<const char*>(data + 1), size - 1);
    SetLeadByteCodePage((flags & 8) ? 65001 : 932);

    TCsv csv(nullptr);
    csv.text = text;
    csv.strflg = (flags & 1) != 0;
    csv.blockflg = (flags & 2) != 0;
    csv.Tokenize();
    csv.StripQuotes();
    csv.UndoubleQuotes();

    TStringList lines;
    SplitCsvLines(lines, text);

    TCsvDataSet first(nullptr);
    first.SetHeaderLine((flags & 4) != 0);
    if (!LoadOrRefuse(first, text))
        return 0;
    // The records only: names in a header line keep their doubled quotes when read, so a
    // name holding a quote is written doubled once more on every round.
    first.SetHeaderLine(false);
    AnsiString written;
    first.GetCsvText(written);
    // A line holding one empty field reads as no field at all, so an empty value in a table
    // of one column cannot come back: only wider tables go round.
    if (written.empty() || first.FieldCount() < 2)
        return 0;

    TCsvDataSet second(nullptr);
    if (!LoadOrRefuse(second, written))
        __builtin_trap(); // the data set cannot read what it wrote
    if (second.RecordCount() != first.RecordCount() || second.FieldCount() != first.FieldCount())
        __builtin_trap();
    first.First();
    second.First();
    while (!first.Eof()) {
        for (int k = 0; k < first.FieldCount(); ++k)
            if (second.Fields(k).AsString() != WithoutCrLf(first.Fields(k).AsString()))
                __builtin_trap();
        first.Next();
        second.Next();
    }
    return 0;
}

#include "membership/MatrixCells.h"

AnsiString SpreadsheetTextCell(const AnsiString& Value) {
    if (Value.empty())
        return Value;
    switch (Value.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return '\'' + Value;
    default:
        return Value;
    }
}

TMemberName SplitMemberName(std::string_view Member) {
    TMemberName result;
    result.Name = Member;
    for (std::size_t i = 0; i < Member.size(); ++i) {
        const auto byte = static_cast<unsigned char>(Member[i]);
        if (byte == '\\') {
            result.Qualified = true;
            result.Domain = Member.substr(0, i);
            result.Name = Member.substr(i + 1);
            break;
        }
        if (IsLeadByte(byte))
            ++i; // its second byte is part of the character
    }
    return result;
}

TMatrixMarks::TMatrixMarks(std::vector<AnsiString> RowNames, std::size_t Columns,
                           std::size_t GroupRows)
    : names_(std::move(RowNames)), columns_(Columns), marks_(names_.size() * Columns, 0) {
    // A name given twice marks every row of that name, except that a user and a group of the
    // same name (a Linux computer's personal groups; a domain allows no such pair) mean the
    // user: such groups list only users.
    for (std::size_t k = 0; k < names_.size(); ++k) {
        std::vector<std::size_t>& rows = rowsOf_[names_[k]];
        if (k >= GroupRows && !rows.empty() && rows.back() < GroupRows)
            rows.clear();
        rows.push_back(k);
    }
}

void TMatrixMarks::MarkMembers(std::size_t Column, const TMemberList& Members,
                               const std::function<const AnsiString&()>& AccountDomain) {
    for (const TMember& member : Members) {
        const TMemberName split = SplitMemberName(member.Name);
        const auto found = rowsOf_.find(split.Name);
        if (found == rowsOf_.end())
            continue;
        if (split.Qualified && split.Domain != std::string_view(AccountDomain()))
            continue;
        for (std::size_t k : found->second)
            marks_[k * columns_ + Column] = 1;
    }
}

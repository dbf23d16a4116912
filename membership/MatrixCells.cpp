/*
 * Decides which matrix rows each member names and with which mark, and makes directory names safe
 * to show in spreadsheet cells. TMatrixMarks keeps the row names, an index from each name to its
 * row numbers, and one flat grid of marks with a row of columns_ cells per row name. MarkMember
 * splits a member's name with SplitMemberName, finds the rows for that name, narrows them by the
 * member's kind, and only ever raises each cell's mark.
 */
#include "membership/MatrixCells.h"

#include <algorithm>

AnsiString SpreadsheetTextCell(const AnsiString& Value) {
    // Checked first because front() may not be called on an empty string.
    if (Value.empty())
        return Value;
    // Only the first byte matters: "-5" becomes "'-5", while "a=b" stays as it is.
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
    // Starts as the whole input, so a name without a backslash comes back unqualified with an
    // empty Domain.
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
    : names_(std::move(RowNames)), columns_(Columns), groupRows_(GroupRows),
      marks_(names_.size() * Columns, TMark::None) {
    // Keys are views into names_, so names_ must not grow after this. A name held by both a group
    // and a user maps to both row numbers, in ascending order.
    for (std::size_t k = 0; k < names_.size(); ++k)
        rowsOf_[names_[k]].push_back(k); // group rows first, then user rows
}

void TMatrixMarks::MarkMember(std::size_t Column, const TMember& Member,
                              const std::function<const AnsiString&()>& AccountDomain, TMark Mark) {
    const TMemberName split = SplitMemberName(Member.Name);
    const auto found = rowsOf_.find(split.Name);
    // The name is looked up before the domain is checked, so AccountDomain is never called for a
    // member that names no row.
    if (found == rowsOf_.end())
        return;
    if (split.Qualified && split.Domain != std::string_view(AccountDomain()))
        return;
    const std::vector<std::size_t>& rows = found->second;
    // Row numbers were pushed in ascending order, so this splits the list into group rows and user
    // rows.
    const auto firstUser =
        std::find_if(rows.begin(), rows.end(), [&](std::size_t k) { return k >= groupRows_; });
    bool users = false;
    bool groups = false;
    switch (Member.Kind) {
    case TMemberKind::User:
        users = true;
        break;
    case TMemberKind::GlobalGroup:
    case TMemberKind::LocalGroup:
        groups = true;
        break;
    case TMemberKind::Unspecified:
        // A user and a group of the same name (a Linux computer's personal groups; a domain
        // allows no such pair) mean the user: such groups list only users.
        users = firstUser != rows.end();
        groups = !users;
        break;
    default:
        return;
    }
    auto mark = [&](std::size_t k) {
        TMark& cell = marks_[k * columns_ + Column];
        // TMark is ordered None < Indirect < Direct, so Indirect followed by Direct gives Direct,
        // and Direct followed by Indirect stays Direct.
        if (cell < Mark)
            cell = Mark;
    };
    if (groups)
        std::for_each(rows.begin(), firstUser, mark);
    if (users)
        std::for_each(firstUser, rows.end(), mark);
}

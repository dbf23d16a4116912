#pragma once
// Cells of the membership matrix: which rows a member list names, and the cells that carry
// names from the directory.

#include "membership/Members.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

// The matrix file is opened in a spreadsheet straight away, and account names, group names
// and full names are chosen by whoever administers the directory. A cell beginning with =, +,
// -, @, a tab or a carriage return would be taken as a formula there, so such a cell gets a
// leading single quote, which spreadsheets show as text; the field rule then quotes it as it
// would any other value. Every other value is returned unchanged.
AnsiString SpreadsheetTextCell(const AnsiString& Value);

// A member as a member list gives it: "DOMAIN\name" as local groups list their members, or
// a plain name as global groups do. The domain ends at the first backslash that starts a
// character: the second byte of a double-byte character may be 0x5C and is no separator.
struct TMemberName {
    bool Qualified = false;
    std::string_view Domain; // empty when not qualified
    std::string_view Name;
};
TMemberName SplitMemberName(std::string_view Member);

enum class TMark : char { None, Indirect, Direct }; // None is a zero byte

// The marks of the matrix: row k is marked in column j when the member list of column j
// names the account of row k. Rows are the target's accounts by name (groups, then users);
// a member names one when its name is the same, compared exactly, and it is either plain or
// qualified by the domain that holds the target's accounts. A member of another domain with
// the same name names another account. A member whose kind the list gives names rows of
// that kind only (a user the user rows, a group the group rows, anything else none); one
// without a kind names the users of its name, or, when there is none, the groups.
class TMatrixMarks {
  public:
    // The first GroupRows rows are groups, the rest users.
    TMatrixMarks(std::vector<AnsiString> RowNames, std::size_t Columns, std::size_t GroupRows);
    TMatrixMarks(const TMatrixMarks&) = delete;
    TMatrixMarks& operator=(const TMatrixMarks&) = delete;

    // Marks in Column the rows that Member names; a direct mark is never lowered to an
    // indirect one. AccountDomain gives the name of the domain that holds the target's
    // accounts; it is asked only when a member is qualified.
    void MarkMember(std::size_t Column, const TMember& Member,
                    const std::function<const AnsiString&()>& AccountDomain,
                    TMark Mark = TMark::Direct);
    void MarkMembers(std::size_t Column, const TMemberList& Members,
                     const std::function<const AnsiString&()>& AccountDomain) {
        for (const TMember& member : Members)
            MarkMember(Column, member, AccountDomain);
    }
    TMark MarkAt(std::size_t Row, std::size_t Column) const {
        return marks_[Row * columns_ + Column];
    }
    bool Marked(std::size_t Row, std::size_t Column) const {
        return MarkAt(Row, Column) != TMark::None;
    }
    // Calls Visit(Column, Mark) for each marked cell of Row, by column. A row is mostly
    // unmarked, so unmarked cells are skipped eight at a time.
    template <class F> void ForEachMark(std::size_t Row, F&& Visit) const {
        const TMark* row = marks_.data() + Row * columns_;
        std::size_t j = 0;
        while (j < columns_) {
            if (j + 8 <= columns_) {
                std::uint64_t word;
                std::memcpy(&word, row + j, sizeof word);
                if (word == 0) {
                    j += 8;
                    continue;
                }
            }
            if (row[j] != TMark::None)
                Visit(j, row[j]);
            ++j;
        }
    }

  private:
    std::vector<AnsiString> names_;
    std::size_t columns_;
    std::size_t groupRows_;
    std::unordered_map<std::string_view, std::vector<std::size_t>> rowsOf_; // views into names_
    std::vector<TMark> marks_;
};

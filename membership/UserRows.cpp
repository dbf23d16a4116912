#include "membership/UserRows.h"

#include "CsvUtil/CsvUtil.h"
#include "accounts/NTCommon.h"
#include "membership/ListSnapshot.h"
#include "membership/MatrixCells.h"
#include "membership/Progress.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/win/Narrow.h"

namespace {

// Spreadsheets import this file: a value that would start a formula is written as text, and
// one holding a tab, a line break or a double quote is quoted as one cell (CR LF inside it
// becomes LF, as in the matrix). The bytes that cause either all lie below 0x40, so no
// second byte of a double-byte character is taken for one of them. Other values keep their
// bytes.
void AppendUserListField(AnsiString& Line, const AnsiString& Value) {
    AppendCsvField(Line, SpreadsheetTextCell(Value), '"', '\t');
}

} // namespace

void TUserListModel::SetTarget(const AnsiString& Domain, const AnsiString& UserName,
                               const AnsiString& Password) {
    // Credentials first: changing the machine below connects with them.
    man_.LogonAs()->UserName = UserName;
    man_.LogonAs()->Password = Password;
    man_.SetDomainName(Domain);
    man_.SetMachineName(Domain == "." ? AnsiString() : GetPrimaryDCName());
}

std::vector<AnsiString> TUserListModel::ReadNames() {
    // One enumeration, walked as a snapshot: re-reading the list for every row would cost an
    // enumeration per row and skip or repeat accounts when the directory changes meanwhile.
    std::vector<AnsiString> names = Snapshot(*man_.Users());
    Progress::Report(TProgressList::Users, 0, static_cast<int>(names.size()));
    return names;
}

std::optional<TUserRow> TUserListModel::ReadRow(const AnsiString& Name, const AnsiString& Domain,
                                                bool SkipDisabled, bool WithSid) {
    man_.SetUserName(Name);
    TUserInfo* info = man_.UserInfo();
    const bool disabled = info->Options().Contains(F_ACCOUNTDISABLE);
    if (SkipDisabled && disabled)
        return std::nullopt;
    return TUserRow{Domain,
                    Name,
                    info->FullName(),
                    info->Comment(),
                    WithSid ? UserSidText(info) : AnsiString(),
                    disabled};
}

std::vector<TUserRow> TUserListModel::ReadRows(const AnsiString& Domain, const AnsiString& UserName,
                                               const AnsiString& Password, bool SkipDisabled,
                                               bool WithSids) {
    SetTarget(Domain, UserName, Password);
    const std::vector<AnsiString> names = ReadNames();
    const int total = static_cast<int>(names.size());
    std::vector<TUserRow> rows;
    rows.reserve(names.size());
    for (int i = 0; i < total; ++i) {
        if (auto row = ReadRow(names[static_cast<std::size_t>(i)], Domain, SkipDisabled, WithSids))
            rows.push_back(std::move(*row));
        Progress::Report(TProgressList::Users, i + 1, total);
    }
    return rows;
}

AnsiString UserListText(const std::vector<TUserRow>& Rows, bool WithDisabled) {
    AnsiString text =
        WithDisabled ? "User\tFullName\tComment\tDisabled\r\n" : "User\tFullName\tComment\r\n";
    const AnsiString disabled = Narrow("無効");
    for (const TUserRow& row : Rows) {
        for (const AnsiString* value : {&row.UserId, &row.FullName, &row.Comment})
            AppendUserListField(text, *value);
        if (WithDisabled)
            AppendUserListField(text, row.Disabled ? disabled : AnsiString());
        text.back() = '\r'; // the separator after the last field
        text += '\n';
    }
    return text;
}

void WriteUserList(const std::vector<TUserRow>& Rows, const TUserListOptions& Options,
                   const AnsiString& FileName, const AnsiString& ShownName) {
    // Encoded before anything is written, so that text the encoding cannot hold leaves an
    // existing file alone.
    WriteFileAtomically(
        FileName,
        EncodeFileText(UserListText(Rows, Options.WithDisabled), Options.Encoding, ShownName),
        ShownName);
}

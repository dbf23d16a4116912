#include "membership/Matrix.h"

#include "membership/Effective.h"
#include "membership/MatrixCells.h"
#include "membership/Progress.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/win/Narrow.h"

#include <algorithm>
#include <unordered_map>

#include <functional>
#include <memory>
#include <optional>

namespace {

// A caption cell as the loaded text holds it: always quoted, so that a name with a comma, a
// quote or a line break stays in its one cell. The saved file encodes it by the field rule.
AnsiString CaptionCell(const AnsiString& Name) {
    AnsiString cell = "\"";
    for (const char c : Name) {
        if (c == '"')
            cell += '"';
        cell += c;
    }
    cell += '"';
    return cell;
}

} // namespace

void LoadMatrixHead(TCsvDataSet& DataSet, const std::vector<TGroupRow>& Groups, bool OnlySelected) {
    AnsiString caption;
    for (std::size_t i = 0; i < Groups.size(); ++i) {
        if (i == 0)
            caption = OnlySelected ? "User,FullName," : "Member,FullName,";
        else
            caption += ",";
        caption += CaptionCell(SpreadsheetTextCell(Groups[i].Name));
    }
    AnsiString header = "Member,FullName";
    for (std::size_t j = 0; j < Groups.size(); ++j)
        header += ",G" + IntToStr(static_cast<long long>(j));
    DataSet.SetHeaderLine(true);
    DataSet.LoadFromCsvText(header + "\r\n" + caption + "\r\n");
}

void FillMatrixRows(TNTUserMan& Members, const std::vector<TGroupRow>& Groups,
                    const std::vector<TUserRow>& Users, const TMatrixOptions& Options,
                    TCsvDataSet& DataSet) {
    TMembershipWalker walker(Members);
    FillMatrixRows(walker, Groups, Users, Options, DataSet);
}

void FillMatrixRows(TMembershipWalker& Walker, const std::vector<TGroupRow>& Groups,
                    const std::vector<TUserRow>& Users, const TMatrixOptions& Options,
                    TCsvDataSet& DataSet) {
    const std::size_t count = Groups.size();

    // Rows are the exported groups, then the users; a member list marks a row when it names
    // that very account. The user rows decide the marks also when they are not written.
    std::vector<AnsiString> rowNames;
    rowNames.reserve(count + Users.size());
    for (const TGroupRow& group : Groups)
        rowNames.push_back(group.Name);
    for (const TUserRow& user : Users)
        rowNames.push_back(user.UserId);
    TMatrixMarks marks(std::move(rowNames), count, count);

    // Local groups qualify members with the name of the domain that holds them; it is asked
    // once, when a qualified member first turns up.
    const std::function<const AnsiString&()> accountDomain = [&]() -> const AnsiString& {
        return Walker.AccountDomain();
    };

    // Every member list is read before the first row, so that a refused read stops the
    // export before any row exists.
    for (std::size_t j = 0; j < count; ++j) {
        if (Options.Effective) {
            for (const TReachedMember& reached : Walker.Reach(Groups[j]))
                marks.MarkMember(j, reached.Member, accountDomain,
                                 reached.Via.empty() ? TMark::Direct : TMark::Indirect);
        } else {
            marks.MarkMembers(j, Walker.Members(Groups[j]), accountDomain);
        }
        Progress::Report(TProgressList::MatrixMembers, static_cast<int>(j + 1),
                         static_cast<int>(count));
    }

    TField& member = DataSet.FieldByName("Member");
    TField& fullName = DataSet.FieldByName("FullName");
    std::vector<TField*> columns;
    columns.reserve(count);
    for (std::size_t j = 0; j < count; ++j) {
        // Appended rather than "G" + text: GCC 12 sees a false overlap there in release builds.
        AnsiString column = "G";
        column += IntToStr(static_cast<long long>(j));
        columns.push_back(&DataSet.FieldByName(column));
    }
    const AnsiString direct = Narrow("●");
    const AnsiString indirect = Narrow("○");

    // Names are compared as the directory gives them; only the cells written are guarded.
    // Fields widen to the values put in them, so a long full name goes out whole.
    auto appendRow = [&](std::size_t row, const AnsiString& name, const AnsiString* full) {
        DataSet.Append();
        DataSet.SetFieldText(member, SpreadsheetTextCell(name));
        if (full != nullptr)
            DataSet.SetFieldText(fullName, SpreadsheetTextCell(*full));
        marks.ForEachMark(row, [&](std::size_t j, TMark at) {
            DataSet.SetFieldText(*columns[j], at == TMark::Direct ? direct : indirect);
        });
        DataSet.Post();
    };
    for (std::size_t i = 0; i < count; ++i)
        appendRow(i, Groups[i].Name, nullptr); // a group row has no full name
    if (Options.ExcludeUsers)
        return;
    for (std::size_t k = 0; k < Users.size(); ++k)
        appendRow(count + k, Users[k].UserId, &Users[k].FullName);
}

void WriteMatrix(TNTUserMan& Members, const std::vector<TGroupRow>& Groups,
                 const std::vector<TUserRow>& Users, const TMatrixOptions& Options,
                 const AnsiString& FileName, const AnsiString& ShownName) {
    TMembershipWalker walker(Members);
    WriteMatrix(walker, Groups, Users, Options, FileName, ShownName);
}

void WriteMatrix(TMembershipWalker& Walker, const std::vector<TGroupRow>& Groups,
                 const std::vector<TUserRow>& Users, const TMatrixOptions& Options,
                 const AnsiString& FileName, const AnsiString& ShownName) {
    auto dataSet = std::make_unique<TCsvDataSet>(nullptr);
    LoadMatrixHead(*dataSet, Groups, Options.OnlySelected);
    FillMatrixRows(Walker, Groups, Users, Options, *dataSet);
    SaveMatrixFile(*dataSet, Options.Encoding, FileName, ShownName);
}

void SaveMatrixFile(TCsvDataSet& DataSet, TFileEncoding Encoding, const AnsiString& FileName,
                    const AnsiString& ShownName) {
    AnsiString text;
    DataSet.GetCsvText(text);
    WriteFileAtomically(FileName, EncodeFileText(text, Encoding, ShownName), ShownName);
}

namespace {

AnsiString MemberKindText(TMembershipWalker& Walker, const TMember& Member, bool InGlobal) {
    switch (Member.Kind) {
    case TMemberKind::User:
        return "user";
    case TMemberKind::GlobalGroup:
    case TMemberKind::LocalGroup:
        return "group";
    case TMemberKind::WellKnown:
        return "well-known";
    case TMemberKind::Unspecified:
        return Walker.NestedGroup(Member, InGlobal) ? "group" : "user";
    default:
        return "unknown";
    }
}

} // namespace

AnsiString MembershipListText(TNTUserMan& Members, const std::vector<TGroupRow>& Groups,
                              const std::vector<TUserRow>& Users) {
    TMembershipWalker walker(Members);
    return MembershipListText(walker, Groups, Users);
}

AnsiString MembershipListText(TMembershipWalker& walker, const std::vector<TGroupRow>& Groups,
                              const std::vector<TUserRow>& Users) {
    std::unordered_map<AnsiString, const AnsiString*> fullNames;
    for (const TUserRow& user : Users)
        fullNames.emplace(user.UserId, &user.FullName);
    using TLine = std::vector<AnsiString>;
    std::vector<TLine> lines;
    for (std::size_t j = 0; j < Groups.size(); ++j) {
        const TGroupRow& group = Groups[j];
        for (const TReachedMember& reached : walker.Reach(group)) {
            const AnsiString kind = MemberKindText(walker, reached.Member, reached.InGlobal);
            AnsiString fullName;
            if (kind == "user")
                if (const auto found = fullNames.find(walker.AccountKey(reached.Member));
                    found != fullNames.end())
                    fullName = *found->second;
            lines.push_back({group.Name, Narrow(group.Global ? "グローバル" : "ローカル"),
                             reached.Member.Name, kind, fullName, HowText(reached)});
        }
        Progress::Report(TProgressList::MatrixMembers, static_cast<int>(j + 1),
                         static_cast<int>(Groups.size()));
    }
    std::stable_sort(lines.begin(), lines.end(), [](const TLine& a, const TLine& b) {
        return std::tie(a[0], a[1], a[2], a[5]) < std::tie(b[0], b[1], b[2], b[5]);
    });
    AnsiString text = "Group,GroupKind,Member,MemberKind,FullName,How";
    for (const TLine& line : lines) {
        text += "\r\n";
        for (const AnsiString& cell : line)
            AppendCsvField(text, SpreadsheetTextCell(cell), '"', ',');
        text.pop_back(); // the separator after the last field
    }
    return text;
}

void WriteMembershipList(TNTUserMan& Members, const std::vector<TGroupRow>& Groups,
                         const std::vector<TUserRow>& Users, const AnsiString& FileName,
                         const AnsiString& ShownName) {
    WriteFileAtomically(FileName, MembershipListText(Members, Groups, Users), ShownName);
}

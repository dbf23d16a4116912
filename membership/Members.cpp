#include "membership/Members.h"

#include "membership/MatrixCells.h"

namespace {

TMemberKind KindOfUse(SID_NAME_USE Use) {
    switch (Use) {
    case SidTypeUser:
        return TMemberKind::User;
    case SidTypeGroup:
        return TMemberKind::GlobalGroup;
    case SidTypeAlias:
        return TMemberKind::LocalGroup;
    case SidTypeWellKnownGroup:
        return TMemberKind::WellKnown;
    default:
        return TMemberKind::Other;
    }
}

// What the list shows for a member: as the system names it, or, when it cannot name the
// account (a deleted account, a SID of a domain nobody knows), the SID text alone.
AnsiString ShownMemberName(const TLocalGroupMemberEntry& Entry) {
    const TMemberName split = SplitMemberName(Entry.DomainAndName);
    const bool nameless = split.Name.empty() || (split.Qualified && split.Domain.empty());
    return nameless && !Entry.SidText.empty() ? Entry.SidText : Entry.DomainAndName;
}

} // namespace

TMemberList ReadMemberList(TNTUserMan& Manager, const AnsiString& Group, bool Global) {
    TMemberList members;
    if (Global) {
        // A global group's list names its members only.
        Manager.SetGlobalGroupName(Group);
        const TStrings* names = Manager.GlobalGroupMembers();
        members.reserve(static_cast<std::size_t>(names->Count()));
        for (int i = 0; i < names->Count(); ++i)
            members.push_back(TMember{names->Get(i), TMemberKind::Unspecified, {}});
        return members;
    }
    Manager.SetLocalGroupName(Group);
    const std::vector<TLocalGroupMemberEntry> entries = Manager.LocalGroupMemberEntries();
    members.reserve(entries.size());
    for (const TLocalGroupMemberEntry& entry : entries)
        members.push_back(TMember{ShownMemberName(entry), KindOfUse(entry.Use), entry.SidText});
    return members;
}

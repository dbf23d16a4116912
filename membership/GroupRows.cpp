/*
 * Reads a fill's group rows and one group's details through two account managers. SetTarget points
 * both at one machine with the same credentials, ReadGroups walks the global list and then the
 * local one, and ReadRows keeps the rows NameHasKeyword accepts. ReadComment and MemberFullName
 * first select the group or user on the members manager, then ask it.
 */
#include "membership/GroupRows.h"

#include "accounts/NTCommon.h"
#include "membership/ListSnapshot.h"
#include "membership/Progress.h"

#include <cstring>

bool NameHasKeyword(const AnsiString& Name, const AnsiString& Keyword) {
    if (Keyword.empty())
        return true;
    // A byte below 0x40 is never the second byte of a character, so it and the byte after
    // it start characters; from the last such byte before a match, stepping over characters
    // tells whether the match starts one. The fast search finds the candidates.
    auto startsCharacter = [&](std::size_t pos) {
        // Example, with 0x83 a lead byte: Name 0x83 0x41, Keyword "A". memmem hits pos 1; stepping
        // back stops at 0, the lead byte steps at to 2, which is not 1, so the hit is refused, and
        // the search from 2 reaches the end and returns false.
        std::size_t at = pos;
        while (at > 0 && static_cast<unsigned char>(Name[at - 1]) >= 0x40)
            --at;
        while (at < pos)
            at += IsLeadByte(static_cast<unsigned char>(Name[at])) ? 2 : 1;
        return at == pos;
    };
    const char* begin = Name.data();
    const char* end = begin + Name.size();
    for (const char* at = begin; at < end;) {
        const void* hit =
            memmem(at, static_cast<std::size_t>(end - at), Keyword.data(), Keyword.size());
        if (!hit)
            return false;
        const auto pos = static_cast<std::size_t>(static_cast<const char*>(hit) - begin);
        if (startsCharacter(pos))
            return true;
        // Resume one byte past the refused hit, so an overlapping later match is still found.
        at = begin + pos + 1;
    }
    return false;
}

void TGroupListModel::SetTarget(const AnsiString& Domain, const AnsiString& UserName,
                                const AnsiString& Password) {
    // Credentials before the machine: changing the machine connects with them.
    if (!UserName.empty()) {
        for (TNTUserMan* man : {&groups_, &members_}) {
            man->LogonAs()->UserName = UserName;
            man->LogonAs()->Password = Password;
        }
    }
    groups_.SetDomainName(Domain);
    members_.SetDomainName(Domain);
    groups_.SetMachineName(Domain == "." ? AnsiString() : GetPrimaryDCName());
    // Copied from the groups manager rather than looked up again, so both managers address the
    // same machine.
    members_.SetMachineName(groups_.MachineName());
}

void TGroupListModel::ReadGroups(bool Global, bool Local,
                                 const std::function<void(const TGroupRow&)>& OnGroup) {
    if (Global) {
        TStrings* groups = groups_.GlobalGroups();
        for (int i = 0; i < groups->Count(); ++i) {
            OnGroup(TGroupRow{groups->Get(i), true});
            // Counted from 1 after each row: the third of ten reports 3 of 10.
            Progress::Report(TProgressList::GlobalGroups, i + 1, groups->Count());
        }
    }
    if (Local) {
        TStrings* groups = groups_.LocalGroups();
        for (int i = 0; i < groups->Count(); ++i) {
            OnGroup(TGroupRow{groups->Get(i), false});
            Progress::Report(TProgressList::LocalGroups, i + 1, groups->Count());
        }
    }
}

std::vector<TGroupRow> TGroupListModel::ReadRows(const AnsiString& Domain,
                                                 const AnsiString& UserName,
                                                 const AnsiString& Password, bool Global,
                                                 bool Local, const AnsiString& Keyword) {
    SetTarget(Domain, UserName, Password);
    std::vector<TGroupRow> rows;
    // Filtering inside the callback keeps the target's order, global rows before local ones.
    ReadGroups(Global, Local, [&](const TGroupRow& row) {
        if (NameHasKeyword(row.Name, Keyword))
            rows.push_back(row);
    });
    return rows;
}

TMemberList TGroupListModel::ReadMembers(const TGroupRow& Group) {
    return ReadMemberList(members_, Group.Name, Group.Global);
}

AnsiString TGroupListModel::ReadComment(const TGroupRow& Group) {
    if (Group.Global) {
        // The members manager keeps this group selected after the comment is read.
        members_.SetGlobalGroupName(Group.Name);
        return members_.GlobalGroupComment();
    }
    members_.SetLocalGroupName(Group.Name);
    return members_.LocalGroupComment();
}

AnsiString TGroupListModel::MemberFullName(const AnsiString& Member) {
    members_.SetUserName(Member);
    return members_.UserInfo()->FullName();
}

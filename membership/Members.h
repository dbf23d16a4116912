#pragma once
// A group's member list as the target gives it, each member with its kind where the source
// tells it.

#include "accounts/UserMan.h"

#include <vector>

enum class TMemberKind {
    Unspecified, // the source names members only (a global group's list)
    User,
    GlobalGroup,
    LocalGroup,
    WellKnown,
    Other, // a computer's domain, a deleted or unknown account
};

struct TMember {
    // As the list gives it: plain for a global group, DOMAIN\name for a local group; the
    // SID text alone for a member the target cannot name.
    AnsiString Name;
    TMemberKind Kind = TMemberKind::Unspecified;
    AnsiString Sid; // text form, where the list gives it
};
using TMemberList = std::vector<TMember>;

// Reads the members of the target's global (Global) or local group Group through Manager,
// selecting that group; one read of the list.
TMemberList ReadMemberList(TNTUserMan& Manager, const AnsiString& Group, bool Global);

#pragma once
// Effective membership: the members of a group together with the members of the groups nested
// in it, at any depth, as far as the target can read them.

#include "accounts/UserMan.h"
#include "membership/GroupRows.h"
#include "membership/Members.h"

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

struct TReachedMember {
    TMember Member;
    // The nested groups it comes through, outermost first; empty for a direct member.
    std::vector<AnsiString> Via;
    bool InGlobal = false; // named by a global group's list
};

// Reads member lists through one account manager, each list once for the walker's life (one
// export, one details read).
class TMembershipWalker {
  public:
    explicit TMembershipWalker(TNTUserMan& Members) : man_(Members) {}

    const TMemberList& Members(const TGroupRow& Group);
    // The target's group that Member names, when the target can read its members: a group of
    // the domain that holds the target's accounts (or a built-in one). InGlobal tells that
    // the member comes from a global group's list, which gives no kinds.
    std::optional<TGroupRow> NestedGroup(const TMember& Member, bool InGlobal);
    // Every member of Group and of the groups nested in it, each account once: the direct
    // ones in list order, then the others nearest first. A group met again ends the walk
    // there, so a cycle ends it.
    std::vector<TReachedMember> Reach(const TGroupRow& Group);
    // The name of the domain that holds the target's accounts, asked once.
    const AnsiString& AccountDomain();
    // The account a member names, the same however a list writes it (plain or qualified by
    // the target's domain).
    AnsiString AccountKey(const TMember& Member);

  private:
    TNTUserMan& man_;
    std::map<std::pair<bool, AnsiString>, TMemberList> lists_;
    std::optional<AnsiString> accountDomain_;
    std::optional<std::set<AnsiString>> globalGroups_;
};

// How a reached member belongs: "direct", or the groups it comes through joined by " > ".
AnsiString HowText(const TReachedMember& Reached);

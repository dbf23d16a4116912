#pragma once
// The group rows of a fill (the target's global groups, then its local groups, narrowed by a
// piece of the name and by kind), and what the details of one group show: its members and
// its description.

#include "accounts/UserMan.h"
#include "membership/Members.h"

#include <functional>
#include <vector>

struct TGroupRow {
    AnsiString Name;
    bool Global = true; // else local
};

// Whether Keyword occurs in Name, compared byte for byte from character starts only, so
// that the second byte of a double-byte character never begins a match. An empty keyword
// occurs everywhere.
bool NameHasKeyword(const AnsiString& Name, const AnsiString& Keyword);

// The group list reads through Groups; the details and the matrix through Members.
class TGroupListModel {
  public:
    TGroupListModel(TNTUserMan& Groups, TNTUserMan& Members) : groups_(Groups), members_(Members) {}

    // Credentials only when UserName is given (else both managers keep theirs), then the
    // domain, then the machine: "." is the local computer, any other text the primary domain
    // controller of this computer's domain. Members gets the machine Groups got.
    void SetTarget(const AnsiString& Domain, const AnsiString& UserName,
                   const AnsiString& Password);
    // Every global group (when Global), then every local group (when Local), in the order the
    // target lists them, each handed to OnGroup as it is read.
    void ReadGroups(bool Global, bool Local, const std::function<void(const TGroupRow&)>& OnGroup);
    // A whole fill as the group view makes it: the target, then the groups that pass the
    // kinds and the keyword.
    std::vector<TGroupRow> ReadRows(const AnsiString& Domain, const AnsiString& UserName,
                                    const AnsiString& Password, bool Global, bool Local,
                                    const AnsiString& Keyword);

    // A group's members as the target lists them (selecting the group), then its description.
    TMemberList ReadMembers(const TGroupRow& Group);
    AnsiString ReadComment(const TGroupRow& Group);
    // The full name of a member's user account (selecting it); empty for anything else.
    AnsiString MemberFullName(const AnsiString& Member);

    TNTUserMan& Members() { return members_; }

  private:
    TNTUserMan& groups_;
    TNTUserMan& members_;
};

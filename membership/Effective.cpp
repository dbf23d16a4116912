/*
 * Walks nested group membership breadth-first, reading each member list, the account domain and
 * the target's global group names at most once per walker. Reach takes lists from Members, reports
 * each account once by its AccountKey, and queues the groups NestedGroup finds together with the
 * path that led to them; HowText writes that path out.
 */
#include "membership/Effective.h"

#include "accounts/NTCommon.h"
#include "membership/ListSnapshot.h"
#include "membership/MatrixCells.h"

#include <deque>

// Keyed by kind and name, as a global and a local group may share a name. Only the first call for
// a group reads the target, and the returned reference stays valid for the walker's life because
// inserting into a std::map moves no element.
const TMemberList& TMembershipWalker::Members(const TGroupRow& Group) {
    const auto key = std::make_pair(Group.Global, Group.Name);
    auto found = lists_.find(key);
    if (found == lists_.end())
        found = lists_.emplace(key, ReadMemberList(man_, Group.Name, Group.Global)).first;
    return found->second;
}

const AnsiString& TMembershipWalker::AccountDomain() {
    if (!accountDomain_)
        accountDomain_ = GetAccountDomainName(man_.MachineName());
    return *accountDomain_;
}

AnsiString TMembershipWalker::AccountKey(const TMember& Member) {
    const TMemberName split = SplitMemberName(Member.Name);
    // A name qualified by the account domain yields its bare name, so it and the plain form count
    // as one account; a name qualified by any other domain stays whole.
    if (split.Qualified && split.Domain == std::string_view(AccountDomain()))
        return AnsiString(split.Name);
    return Member.Name;
}

std::optional<TGroupRow> TMembershipWalker::NestedGroup(const TMember& Member, bool InGlobal) {
    const TMemberName split = SplitMemberName(Member.Name);
    switch (Member.Kind) {
    case TMemberKind::GlobalGroup:
        if (split.Qualified && split.Domain != std::string_view(AccountDomain()))
            return std::nullopt; // another domain's group: the target cannot list it
        return TGroupRow{AnsiString(split.Name), true};
    case TMemberKind::LocalGroup:
        if (split.Qualified && split.Domain != std::string_view(AccountDomain()) &&
            split.Domain != "BUILTIN")
            return std::nullopt;
        return TGroupRow{AnsiString(split.Name), false};
    case TMemberKind::Unspecified:
        if (!InGlobal)
            return std::nullopt;
        // A global group's list names users, computers and groups alike; the target's
        // global groups tell which are groups.
        if (!globalGroups_) {
            const std::vector<AnsiString> names = Snapshot(*man_.GlobalGroups());
            globalGroups_.emplace(names.begin(), names.end());
        }
        // The names are read once; a member counts as a global group only when its name, exactly
        // as the list writes it, is one of them.
        if (globalGroups_->count(Member.Name) == 0)
            return std::nullopt;
        return TGroupRow{Member.Name, true};
    default:
        return std::nullopt;
    }
}

std::vector<TReachedMember> TMembershipWalker::Reach(const TGroupRow& Group) {
    std::vector<TReachedMember> reached;
    // The start group counts as walked, so a list naming it never queues it again. Because the
    // queue is first in first out, an account reached along two paths keeps the nearer path.
    std::set<std::pair<bool, AnsiString>> walked{{Group.Global, Group.Name}};
    std::set<AnsiString> seen;
    std::deque<std::pair<TGroupRow, std::vector<AnsiString>>> queue{{Group, {}}};
    while (!queue.empty()) {
        // Copied rather than bound by reference, because pop_front destroys the front element
        // next.
        const auto [group, via] = queue.front();
        queue.pop_front();
        for (const TMember& member : Members(group)) {
            if (seen.insert(AccountKey(member)).second)
                reached.push_back(TReachedMember{member, via, group.Global});
            // A nested group is reported above like any member, and is followed only when its kind
            // and name were not walked yet, which ends cycles.
            const auto nested = NestedGroup(member, group.Global);
            if (!nested || !walked.insert({nested->Global, nested->Name}).second)
                continue;
            std::vector<AnsiString> path = via;
            path.push_back(nested->Name);
            queue.emplace_back(*nested, std::move(path));
        }
    }
    return reached;
}

AnsiString HowText(const TReachedMember& Reached) {
    // Example: Via {A, B} gives "A > B".
    if (Reached.Via.empty())
        return "direct";
    AnsiString how;
    for (const AnsiString& group : Reached.Via) {
        if (!how.empty())
            how += " > ";
        how += group;
    }
    return how;
}

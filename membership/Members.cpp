#include "membership/Members.h"

TMemberList ReadMemberList(TNTUserMan& Manager, const AnsiString& Group, bool Global) {
    TStrings* names = nullptr;
    if (Global) {
        Manager.SetGlobalGroupName(Group);
        names = Manager.GlobalGroupMembers();
    } else {
        Manager.SetLocalGroupName(Group);
        names = Manager.LocalGroupMembers();
    }
    TMemberList members;
    members.reserve(static_cast<std::size_t>(names->Count()));
    for (int i = 0; i < names->Count(); ++i)
        members.push_back(TMember{names->Get(i), TMemberKind::Unspecified});
    return members;
}

/*
 * Builds the demo host entirely in memory: a domain database and a workstation database are filled
 * with users, global groups, local groups and terminal settings, then handed to a Host as two
 * servers. Every user is made by account, which gives it a relative identifier and detail fields
 * derived from that number; administrator and guest adjust its result. Local-group members are
 * resolved by memberOf against whichever database holds them, so each user and global group a
 * local group names must be added first. The workstation takes members from the domain database,
 * which is why the domain is built first and moved into the host only afterwards.
 */
#include "platform/host/DemoHost.h"
#include "platform/host/memory/MemoryAccountDatabase.h"

#include <initializer_list>
#include <utility>

namespace host {

namespace {

// Values written into User.flags and User.priv: kNormalAccount equals the default User.flags, and
// kDisabled and kPasswordNeverExpires are or-ed onto it.
constexpr std::uint32_t kNormalAccount = 0x0201; // UF_SCRIPT | UF_NORMAL_ACCOUNT
constexpr std::uint32_t kDisabled = 0x0002;      // UF_ACCOUNTDISABLE
constexpr std::uint32_t kPasswordNeverExpires = 0x10000;
constexpr std::uint32_t kPrivGuest = 0;
constexpr std::uint32_t kPrivAdmin = 2;

// A SID of the form S-1-5-21-a-b-c: Sid's default authority is 5, the first sub-authority is 21
// and the given parts follow in order.
Sid domainSid(std::initializer_list<std::uint32_t> parts) {
    Sid sid;
    sid.subAuthorities = {21};
    sid.subAuthorities.insert(sid.subAuthorities.end(), parts);
    return sid;
}

// The SID is taken by value, so the caller's copy is untouched; the result has one more
// sub-authority, e.g. a domain SID with 500 appended for the administrator.
Sid withRid(Sid sid, std::uint32_t rid) {
    sid.subAuthorities.push_back(rid);
    return sid;
}

// Every field not set here keeps its User default, so primaryGroupId stays 513 and the user is
// picked up by the Domain Users loop further down.
User account(const char16_t* name, const char16_t* fullName, const char16_t* comment,
             std::uint32_t rid) {
    User user;
    user.name = name;
    user.fullName = fullName;
    user.comment = comment;
    user.userId = rid;
    user.flags = kNormalAccount;
    // Spread the logon times over spring 2024 so the detail fields are not all alike.
    user.lastLogon = 1711929600u + rid * 3607u;
    // Counts derived from the RID, so rows differ yet stay reproducible: RID 1104 gives 1104 % 97
    // = 37 logons and a password age of (1104 % 60) = 24 days, 24 * 86400 = 2073600 seconds.
    user.numLogons = rid % 97;
    user.passwordAge = (rid % 60) * 86400u;
    return user;
}

// RID 500 gives 500 % 97 = 15 logons and 20 days of password age; the password never expires and
// the privilege is administrator.
User administrator(const char16_t* comment) {
    User user = account(u"Administrator", u"", comment, 500);
    user.flags = kNormalAccount | kPasswordNeverExpires;
    user.priv = kPrivAdmin;
    return user;
}

// The primary group 514 keeps this account out of the Domain Users loop, which only takes users
// whose primary group is 513; the logon fields are cleared so it looks never used.
User guest(const char16_t* comment) {
    User user = account(u"Guest", u"", comment, 501);
    user.flags = kNormalAccount | kDisabled | 0x0020 /* UF_PASSWD_NOTREQD */;
    user.priv = kPrivGuest;
    user.primaryGroupId = 514;
    user.lastLogon = 0;
    user.numLogons = 0;
    return user;
}

// Member of a local group, resolved against a database of the host.
LocalGroupMember memberOf(const MemoryAccountDatabase& accounts, const WString& name) {
    // The name gets the prefix of the database's own domain, and the SID is that database's domain
    // SID plus the account's RID, so a member taken from the domain database keeps the domain's
    // name and SID inside a workstation group.
    LocalGroupMember member;
    member.domainAndName = accounts.domainName() + u"\\" + name;
    if (const User* user = accounts.findUser(name)) {
        member.sid = withRid(accounts.domainSid(), user->userId);
        member.use = SidUse::User;
    } else {
        const GlobalGroup* group = accounts.findGlobalGroup(name);
        member.sid = withRid(accounts.domainSid(), group->groupId);
        member.use = SidUse::Group;
    }
    return member;
}

// One staff row: name becomes the account name, and department, when set, names the global group
// the user joins once the groups exist.
struct Person {
    const char16_t* name;
    const char16_t* fullName;
    const char16_t* comment;
    const char16_t* department; // the global group of the department, or null
};

// RIDs from 1104 in this order. Some full names and descriptions hold characters whose
// second Shift-JIS byte is 0x5C (表, 能, ソ), which byte-wise scans must survive.
const Person kStaff[] = {
    {u"yamamoto", u"山本 一郎", u"代表取締役 社長", nullptr},
    {u"tanaka", u"田中 健一", u"営業部 部長", u"営業部"},
    {u"suzuki", u"鈴木 花子", u"営業部 課長", u"営業部"},
    {u"takahashi", u"高橋 誠", u"営業部 主任", u"営業部"},
    {u"watanabe", u"渡辺 美咲", u"営業部", u"営業部"},
    {u"ito", u"伊藤 大輔", u"営業部", u"営業部"},
    {u"nakamura", u"中村 由美", u"総務部 部長", u"総務部"},
    {u"kobayashi", u"小林 正樹", u"総務部 課長", u"総務部"},
    {u"kato", u"加藤 恵", u"総務部", u"総務部"},
    {u"yoshida", u"吉田 拓也", u"経理部 部長", u"経理部"},
    {u"yamaguchi", u"山口 さくら", u"経理部 係長", u"経理部"},
    {u"matsumoto", u"松本 翔", u"経理部", u"経理部"},
    {u"inoue", u"井上 直樹", u"ソフト開発 部長", u"ソフト開発"},
    {u"kimura", u"木村 亮", u"ソフト開発 課長", u"ソフト開発"},
    {u"hayashi", u"林 明美", u"ソフト開発 主任", u"ソフト開発"},
    {u"shimizu", u"清水 悠斗", u"ソフト開発", u"ソフト開発"},
    {u"yamazaki", u"山崎 彩", u"ソフト開発", u"ソフト開発"},
    {u"mori", u"森 達也", u"ソフト開発", u"ソフト開発"},
    {u"abe", u"阿部 智子", u"人事部 部長", u"人事部"},
    {u"ikeda", u"池田 剛", u"人事部 課長", u"人事部"},
    {u"hashimoto", u"橋本 奈々", u"人事部", u"人事部"},
    {u"yamashita", u"山下 浩二", u"情報システム部 部長", u"情報システム部"},
    {u"ishikawa", u"石川 陽介", u"情報システム部 課長", u"情報システム部"},
    {u"nakajima", u"中島 舞", u"情報システム部", u"情報システム部"},
    {u"maeda", u"前田 和也", u"情報システム部", u"情報システム部"},
    {u"fujita", u"藤田 優子", u"営業部 係長", u"営業部"},
    {u"ogawa", u"小川 隆", u"営業部", u"営業部"},
    {u"okada", u"岡田 真由美", u"総務部", u"総務部"},
    {u"goto", u"後藤 大介", u"経理部", u"経理部"},
    {u"hasegawa", u"長谷川 純", u"ソフト開発 係長", u"ソフト開発"},
    {u"murakami", u"村上 香織", u"人事部", u"人事部"},
    {u"kondo", u"近藤 修", u"営業部 課長代理", u"営業部"},
    {u"yamada taro", u"山田 太郎", u"営業部", u"営業部"},
    {u"sakamoto", u"坂本 光", u"退職者 (旧 総務部)", nullptr},
    {u"sato", u"佐藤 美穂", u"ソフト開発 (派遣)", u"ソフト開発"},
    {u"backup", u"バックアップ", u"夜間バックアップ処理用", nullptr},
    {u"ohno", u"大野 能子", u"情報システム部 主任", u"情報システム部"},
    {u"kikuchi", u"菊池 貴之", u"経理部 課長", u"経理部"},
};

// With 38 rows the staff get RIDs 1104 through 1141, below the department groups that start at
// 1200, so no user shares a RID with a group.
constexpr std::uint32_t kFirstStaffRid = 1104;
// The one staff account that is added disabled.
const char16_t* const kRetired = u"sakamoto";

std::unique_ptr<MemoryAccountDatabase> makeDomainDatabase() {
    auto db = std::make_unique<MemoryAccountDatabase>(
        u"KAISHA", domainSid({1004336348, 1177238915, 682003330}));

    db->addUser(administrator(u"コンピューター/ドメインの管理用 (組み込みアカウント)"));
    db->addUser(guest(u"コンピューター/ドメインへのゲスト アクセス用 (組み込みアカウント)"));
    // RIDs are handed out in kStaff order, one per row, starting at kFirstStaffRid.
    std::uint32_t rid = kFirstStaffRid;
    for (const Person& person : kStaff) {
        User user = account(person.name, person.fullName, person.comment, rid++);
        // Building a WString makes this a comparison of text, not of pointers.
        if (WString(person.name) == kRetired) {
            user.flags |= kDisabled;
        }
        db->addUser(user);
    }

    struct GroupSpec {
        const char16_t* name;
        const char16_t* comment;
        std::uint32_t rid;
    };
    const GroupSpec groups[] = {
        {u"Domain Admins", u"ドメインの管理者", 512},
        {u"Domain Users", u"すべてのドメイン ユーザー", 513},
        {u"Domain Guests", u"すべてのドメイン ゲスト", 514},
        {u"営業部", u"営業部の社員", 1200},
        {u"総務部", u"総務部の社員", 1201},
        {u"経理部", u"経理部の社員", 1202},
        {u"ソフト開発", u"ソフトウェア開発部の社員", 1203},
        {u"人事部", u"人事部の社員", 1204},
        {u"情報システム部", u"情報システム部の社員 (社内システム管理)", 1205},
        {u"プロジェクトA", u"新基幹システム導入プロジェクト (部門横断)", 1206},
        {u"旧システム保守", u"旧システムの保守担当 (現在メンバーなし)", 1207},
    };
    // Groups get fixed RIDs: 512, 513 and 514 for the domain groups, 1200 upward for the
    // departments and projects. They are added without members; the lines below edit the stored
    // groups in place through findGlobalGroup.
    for (const GroupSpec& def : groups) {
        GlobalGroup group;
        group.name = def.name;
        group.comment = def.comment;
        group.groupId = def.rid;
        db->addGlobalGroup(group);
    }
    db->findGlobalGroup(u"Domain Admins")->members = {u"Administrator", u"yamashita"};
    db->findGlobalGroup(u"Domain Guests")->members = {u"Guest"};
    // Primary-group membership is reported with the others, as the real system does.
    GlobalGroup& domainUsers = *db->findGlobalGroup(u"Domain Users");
    // This runs after all users are added, so every user whose primary group is 513 is listed; the
    // guest, with 514, is left out.
    for (const WString& name : db->userNames()) {
        if (db->findUser(name)->primaryGroupId == 513) {
            domainUsers.members.push_back(name);
        }
    }
    // Departments are filled in kStaff order; rows whose department is null join no department
    // group.
    for (const Person& person : kStaff) {
        if (person.department != nullptr) {
            db->findGlobalGroup(person.department)->members.push_back(person.name);
        }
    }
    // The project group spans departments; the last group, RID 1207, is left with no members.
    db->findGlobalGroup(u"プロジェクトA")->members = {u"kimura", u"ishikawa", u"suzuki",
                                                      u"yamaguchi", u"sato"};

    // Local groups are added with rid 0, so the database gives each one its RID; the member list
    // is built before the call, so every member must already exist.
    const auto local = [&](const char16_t* name, const char16_t* comment,
                           std::vector<LocalGroupMember> members) {
        LocalGroup group;
        group.name = name;
        group.comment = comment;
        group.members = std::move(members);
        db->addLocalGroup(group);
    };
    local(u"Administrators", u"コンピューター/ドメインに完全なアクセス権があります",
          {memberOf(*db, u"Administrator"), memberOf(*db, u"Domain Admins")});
    local(u"Users", u"システム全体の変更はできませんが、ほとんどのアプリケーションを実行できます",
          {memberOf(*db, u"Domain Users")});
    local(u"Guests", u"既定ではユーザーと同じアクセス権を持ちますが、制限があります",
          {memberOf(*db, u"Guest"), memberOf(*db, u"Domain Guests")});
    // An empty member list makes a group with no members.
    local(u"Print Operators", u"ドメイン コントローラーのプリンターを管理できます", {});
    local(u"Backup Operators", u"バックアップと復元のためにファイルのセキュリティを無視できます",
          {memberOf(*db, u"backup")});
    // A global group and a single user can sit side by side in one member list; a user name may
    // hold a space.
    local(u"ファイルサーバ利用者", u"ファイルサーバの共有フォルダを利用できます",
          {memberOf(*db, u"営業部"), memberOf(*db, u"yamada taro")});
    local(
        u"リモート接続許可", u"ターミナル サーバーへのリモート接続を許可します",
        {memberOf(*db, u"情報システム部"), memberOf(*db, u"ソフト開発"), memberOf(*db, u"tanaka")});

    // Terminal-services settings for the remote workers; classes as WTS_CONFIG_CLASS.
    const auto terminal = [&](const char16_t* user, const char16_t* program,
                              const char16_t* directory, std::uint32_t idleMinutes) {
        // Number class 6 holds the idle limit in milliseconds: 30 minutes gives 30 * 60000 =
        // 1800000. Classes 15, 16 and 17 take the profile path, home directory and home drive,
        // built from the user name on shares of DC01.
        TerminalConfig& config = *db->terminal(user);
        config.text[0] = program;
        config.text[1] = directory;
        config.number[3] = 1; // logon allowed
        config.number[6] = idleMinutes * 60000;
        config.number[7] = 1;
        config.number[8] = 1;
        config.number[9] = 1;
        config.text[15] = WString(u"\\\\DC01\\profiles$\\") + user;
        config.text[16] = WString(u"\\\\DC01\\home$\\") + user;
        config.text[17] = u"H:";
    };
    terminal(u"tanaka", u"C:\\Program Files\\Eigyo\\eigyo.exe", u"C:\\Eigyo", 30);
    terminal(u"ishikawa", u"", u"", 120);
    terminal(u"yamada taro", u"", u"", 60);
    // Set after the lambda, so only one of the three users gets this setting.
    db->terminal(u"ishikawa")->number[14] = 1; // shadowing with the user's consent

    return db;
}

// The workstation has its own domain SID and RIDs; the shared account gets 1001. Its
// Administrators and Users groups mix local accounts, resolved against db, with domain groups
// resolved against domain.
std::unique_ptr<MemoryAccountDatabase> makeWorkstationDatabase(const MemoryAccountDatabase& domain) {
    auto db = std::make_unique<MemoryAccountDatabase>(
        u"PC-SOUMU01", domainSid({2381512707u, 3164883712u, 1563213386u}));
    db->addUser(administrator(u"コンピューター/ドメインの管理用 (組み込みアカウント)"));
    db->addUser(guest(u"コンピューター/ドメインへのゲスト アクセス用 (組み込みアカウント)"));
    db->addUser(account(u"soumu01", u"総務部 共用", u"総務部 共用端末の作業用", 1001));

    LocalGroup administrators;
    administrators.name = u"Administrators";
    administrators.comment = u"コンピューター/ドメインに完全なアクセス権があります";
    administrators.members = {memberOf(*db, u"Administrator"), memberOf(domain, u"Domain Admins")};
    db->addLocalGroup(administrators);

    LocalGroup users;
    users.name = u"Users";
    users.comment = u"システム全体の変更はできませんが、ほとんどのアプリケーションを実行できます";
    users.members = {memberOf(*db, u"soumu01"), memberOf(domain, u"Domain Users")};
    db->addLocalGroup(users);

    LocalGroup guests;
    guests.name = u"Guests";
    guests.comment = u"既定ではユーザーと同じアクセス権を持ちますが、制限があります";
    guests.members = {memberOf(*db, u"Guest")};
    db->addLocalGroup(guests);
    return db;
}

} // namespace

std::unique_ptr<Host> MakeDemoHost() {
    auto host = std::make_unique<Host>();
    host->machine.computerName = u"PC-SOUMU01";
    host->machine.family = OsFamily::NT;
    host->machine.majorVersion = 10;
    host->machine.minorVersion = 0;
    host->machine.buildNumber = 19045;
    host->machine.ansiCodePage = 932;
    // These settings must come before addStandardLibraries, which chooses by family and
    // majorVersion: NT 10 gets netapi32, advapi32 with the NT 5 names, and wtsapi32.
    host->machine.domainMember = true;
    host->machine.domainName = u"KAISHA";
    host->machine.dcName = u"DC01";

    // makeWorkstationDatabase reads domain, so it has to run before std::move hands the domain to
    // the host and leaves the pointer empty.
    auto domain = makeDomainDatabase();
    auto workstation = makeWorkstationDatabase(*domain);
    Server& dc = host->addServer(u"DC01", std::move(domain));
    // Credentials accepted for IPC$ connections to the controller, keyed by user name.
    dc.ipcCredentials[u"Administrator"] = u"Kaisha#2024";
    // This server name equals computerName, so findServer with an empty name, and so localServer,
    // reaches the workstation.
    host->addServer(u"PC-SOUMU01", std::move(workstation));

    host->addStandardLibraries();
    return host;
}

} // namespace host

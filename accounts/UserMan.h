/*
 * Declares an account manager built on TNTPersistent, together with the list, record and settings
 * objects it hands out. The manager owns one object of each helper class through unique_ptr and is
 * declared a friend of each, so lists and records can reach its private helpers: the blank-name
 * check, account and group deletion, and membership replacement. The user record caches fields by
 * level, using the Loaded3, Loaded10 and Loaded11 flags. The terminal settings cache one value per
 * configuration class behind a read mark. Free functions convert between the enum sets used here
 * and the raw DWORD words.
 */
#pragma once
// The account manager: a selection (user, global group, local group) on the target of its
// base, the seven account lists, the selected user's record and terminal-services settings,
// and the comments and identifier of the selected groups.

#include "accounts/NTPersistent.h"

#include <array>
#include <cstdint>
#include <memory>

// Forward declarations are needed because TDayHours points back to TLogonHours, and TLogonHours
// points to TUserInfo, before either is defined.
class TUserInfo;
class TLogonHours;

// The enumerators are TEnumSet positions 0 to 6, not raw flag bits; UserFlagsFromUf and
// UserFlagsToUf convert between the set and the DWORD flag word.
enum TUserFlag : std::uint8_t {
    F_SCRIPT,
    F_ACCOUNTDISABLE,
    F_HOMEDIR_REQUIRED,
    F_LOCKOUT,
    F_PASSWD_NOTREQD,
    F_PASSWD_CANT_CHANGE,
    F_DONT_EXPIRE_PASSWD
};
using TUserFlags = TEnumSet<TUserFlag>;

// Operator rights can only be converted from the raw word; there is no reverse function, and
// TUserInfo has no setter for them.
enum TOperatorFlag : std::uint8_t { OP_PRINT, OP_COMM, OP_SERVER, OP_ACCOUNTS };
using TOperatorFlags = TEnumSet<TOperatorFlag>;

// USR_PRIV_UNKNOWN is also the starting value of TUserInfo::FPrivilege, which it keeps until a
// value is stored.
enum TUserPriv : std::uint8_t { USR_PRIV_UNKNOWN, USR_PRIV_GUEST, USR_PRIV_USER, USR_PRIV_ADMIN };

TUserFlags UserFlagsFromUf(DWORD Flags);
DWORD UserFlagsToUf(TUserFlags Flags);
TOperatorFlags OperatorFlagsFromAuth(DWORD Auth);
TUserPriv UserPrivFromPriv(DWORD Priv);
DWORD UserPrivToPriv(TUserPriv Priv);  // 0xFFFFFFFF for USR_PRIV_UNKNOWN

// ---- the seven lists -----------------------------------------------------------------------

class TUsers : public TApiList {
  public:
    using TApiList::TApiList;
    // Add and Delete are overridden rather than inherited; as friends of TNTUserMan these classes
    // can reach its private helpers, such as AddUserAccount and DeleteUserAccount.
    int Add(const AnsiString& S) override;
    void Delete(int Index) override;
    // Assign takes any TPersistent source, so a caller can copy a whole list in one call.
    void Assign(const TPersistent* Source) override;
};

class TGlobalGroups : public TApiList {
  public:
    using TApiList::TApiList;
    int Add(const AnsiString& S) override;
    void Delete(int Index) override;
    void Assign(const TPersistent* Source) override;
};

class TLocalGroups : public TApiList {
  public:
    using TApiList::TApiList;
    int Add(const AnsiString& S) override;
    void Delete(int Index) override;
    void Assign(const TPersistent* Source) override;
};

class TGlobalGroupMembers : public TApiList {
  public:
    using TApiList::TApiList;
    int Add(const AnsiString& S) override;
    void Delete(int Index) override;
    // Only the two member lists override Clear as well as Add and Delete.
    void Clear() override;
    void Assign(const TPersistent* Source) override;
};

class TLocalGroupMembers : public TApiList {
  public:
    using TApiList::TApiList;
    int Add(const AnsiString& S) override;
    void Delete(int Index) override;
    void Clear() override;
    void Assign(const TPersistent* Source) override;
};

class TMemberOfGlob : public TApiList {
  public:
    using TApiList::TApiList;
    int Add(const AnsiString& S) override;
    void Delete(int Index) override;
    void Assign(const TPersistent* Source) override;
};

class TMemberOfLocal : public TApiList {
  public:
    using TApiList::TApiList;
    int Add(const AnsiString& S) override;
    void Delete(int Index) override;
    void Assign(const TPersistent* Source) override;
};

// ---- logon hours ---------------------------------------------------------------------------

class TDayHours : public TPersistent {
  public:
    // A day holds no bits of its own, only its owner and its index, so any hour data it exposes
    // must come from the owner's HoursData.
    TDayHours(TLogonHours* AOwnerHours, int ADayIndex) : OwnerHours(AOwnerHours), DayIndex(ADayIndex) {}

    TLogonHours* const OwnerHours;
    const int DayIndex;  // 0 = Sunday to 6 = Saturday
};

class TLogonHours : public TPersistent {
  public:
    // The hours object keeps its owning record so that its days can reach the account behind it.
    explicit TLogonHours(TUserInfo* AOwnerInfo);

    // Each accessor returns a pointer to a day owned by this object, valid only while this
    // TLogonHours lives.
    TDayHours* Mon() const { return FMon.get(); }
    TDayHours* Tues() const { return FTues.get(); }
    TDayHours* Wed() const { return FWed.get(); }
    TDayHours* Thur() const { return FThur.get(); }
    TDayHours* Fri() const { return FFri.get(); }
    TDayHours* Sat() const { return FSat.get(); }
    TDayHours* Sun() const { return FSun.get(); }

    TUserInfo* const OwnerInfo;
    // One bit per hour of the week, as the account's level-11 and level-3 records carry it.
    std::array<BYTE, 21> HoursData{};

  private:
    // HoursData has 21 bytes, which is 168 bits, or 24 for each of the 7 days.
    std::unique_ptr<TDayHours> FMon, FTues, FWed, FThur, FFri, FSat, FSun;
};

// ---- the user record -----------------------------------------------------------------------

class TUserInfo : public TPersistent {
  public:
    // The record keeps its manager, whose selected user name decides which account every fetch and
    // write targets.
    explicit TUserInfo(TNTUserMan* AManager);
    // The record owns FSid, a raw pointer, so destruction must release it; FreeSidBlock is the
    // private helper declared for that.
    ~TUserInfo() override;

    // Getters are non-const because they may first fetch a level record (FetchLevel10,
    // FetchLevel11 or FetchLevel3) and cache its fields in the F members below.
    TDateTime AccountExpires();  // -1.0: never
    void SetAccountExpires(TDateTime Value);
    int BadPasswordCount();
    std::uint32_t CodePage();
    void SetCodePage(std::uint32_t Value);
    AnsiString Comment();
    void SetComment(const AnsiString& Value);
    std::uint32_t CountryCode();
    void SetCountryCode(std::uint32_t Value);
    // Values without a setter here, such as Domain, LastLogon, LogonCount, LogonServer, MaxStorage
    // and UserID, can only be read through this class.
    AnsiString Domain();
    AnsiString FullName();
    void SetFullName(const AnsiString& Value);
    AnsiString HomeDir();
    void SetHomeDir(const AnsiString& Value);
    AnsiString HomeDirDrive();
    void SetHomeDirDrive(const AnsiString& Value);
    TDateTime LastLogOff();
    TDateTime LastLogon();
    int LogonCount();
    // Returns the record's own TLogonHours; the caller does not take ownership.
    TLogonHours* LogonHours();
    AnsiString LogonServer();
    int MaxStorage();
    TOperatorFlags OperatorRights();
    TUserFlags Options();
    void SetOptions(TUserFlags Value);
    AnsiString Password();
    void SetPassword(const AnsiString& Value);
    TDateTime PasswordDate();
    bool PasswordExpired();
    void SetPasswordExpired(bool Value);
    TUserPriv Privilege();
    void SetPrivilege(TUserPriv Value);
    std::uint32_t PrimaryGroupID();
    void SetPrimaryGroupID(std::uint32_t Value);
    AnsiString Profile();
    void SetProfile(const AnsiString& Value);
    AnsiString ScriptPath();
    void SetScriptPath(const AnsiString& Value);
    std::uint32_t UserID();
    AnsiString Workstations();
    void SetWorkstations(const AnsiString& Value);

    // The account's SID, looked up once per selection; owned by the record. Null when the
    // look-up failed.
    PSID GetSid();
    void Reset();

    TNTUserMan* const Manager;
    // The three flags say which level record is already cached in the F fields; while a flag is
    // clear, a getter for that level's fields has no cached data to use.
    bool Loaded3 = false;
    bool Loaded10 = false;
    bool Loaded11 = false;
    // Once set, GetSid can return null without asking again, which keeps the look-up to one per
    // selection even when it fails.
    bool SidLookupFailed = false;

  protected:
    const char* ClassName() const override { return "TUserInfo"; }

  private:
    void FetchLevel10();
    void FetchLevel11();
    void FetchLevel3();
    void FreeSidBlock();
    // Sends one single-field record; false when nothing was written (blank user name).
    bool WriteLevel(DWORD Level, LPBYTE Buffer);
    // Both give the same bool as WriteLevel, for one text field or one number field at the given
    // level.
    bool WriteText(DWORD Level, const AnsiString& Value);
    bool WriteNumber(DWORD Level, DWORD Value);
    // Reads the account's level-3 record, lets Change modify it and writes it back whole.
    template <typename Change>
    void RewriteLevel3(Change change);

    AnsiString FComment;
    TUserFlags FOptions;
    TOperatorFlags FOperatorRights;
    AnsiString FFullName;
    // The fields below are the cached copies that the level fetches fill; the zero and false
    // defaults stand until a fetch runs.
    TUserPriv FPrivilege = USR_PRIV_UNKNOWN;
    TDateTime FPasswordDate = 0;
    AnsiString FHomeDir;
    AnsiString FHomeDirDrive;
    AnsiString FScriptPath;
    TDateTime FLastLogon = 0;
    TDateTime FLastLogOff = 0;
    TDateTime FAccountExpires = 0;
    int FMaxStorage = 0;
    AnsiString FLogonServer;
    int FLogonCount = 0;
    // Raw pointer owned by the record, filled by GetSid and released through FreeSidBlock.
    PSID FSid = nullptr;
    AnsiString FWorkstations;
    int FBadPasswordCount = 0;
    std::uint32_t FCountryCode = 0;
    std::uint32_t FCodePage = 0;
    AnsiString FPassword;
    AnsiString FDomain;
    AnsiString FProfile;
    bool FPasswordExpired = false;
    std::unique_ptr<TLogonHours> FLogonHours;
    std::uint32_t FUserID = 0;
    std::uint32_t FPrimaryGroupID = 0;
};

// The SID text of the record's account; empty when it has none.
AnsiString UserSidText(TUserInfo* Info);

// ---- terminal-services settings ------------------------------------------------------------

class TNTUserTerminalInfo : public TPersistent {
  public:
    // The settings follow the manager's selected user; NeedsQuery reports a value as needing the
    // target only while a user is selected.
    explicit TNTUserTerminalInfo(TNTUserMan* AManager);

    void Reset();

    // Each property maps to one WTS_CONFIG_CLASS. Bool properties are stored as numbers:
    // SetAllowLogon(true) writes 1 and SetAllowLogon(false) writes 0, and on reading any nonzero
    // number counts as true.
    AnsiString InitialProgram() { return ReadText(WTSUserConfigInitialProgram); }
    void SetInitialProgram(const AnsiString& V) { WriteText(WTSUserConfigInitialProgram, V); }
    AnsiString WorkingDirectory() { return ReadText(WTSUserConfigWorkingDirectory); }
    void SetWorkingDirectory(const AnsiString& V) { WriteText(WTSUserConfigWorkingDirectory, V); }
    bool InheritInitialProgram() { return ReadNumber(WTSUserConfigfInheritInitialProgram) != 0; }
    void SetInheritInitialProgram(bool V) { WriteNumber(WTSUserConfigfInheritInitialProgram, V ? 1 : 0); }
    bool AllowLogon() { return ReadNumber(WTSUserConfigfAllowLogonTerminalServer) != 0; }
    void SetAllowLogon(bool V) { WriteNumber(WTSUserConfigfAllowLogonTerminalServer, V ? 1 : 0); }
    DWORD TimeLimitConnect() { return ReadNumber(WTSUserConfigTimeoutSettingsConnections); }
    void SetTimeLimitConnect(DWORD V) { WriteNumber(WTSUserConfigTimeoutSettingsConnections, V); }
    DWORD TimeLimitDisconnect() { return ReadNumber(WTSUserConfigTimeoutSettingsDisconnections); }
    void SetTimeLimitDisconnect(DWORD V) { WriteNumber(WTSUserConfigTimeoutSettingsDisconnections, V); }
    DWORD TimeLimitIdle() { return ReadNumber(WTSUserConfigTimeoutSettingsIdle); }
    void SetTimeLimitIdle(DWORD V) { WriteNumber(WTSUserConfigTimeoutSettingsIdle, V); }
    bool PreserveDriveMapping() { return ReadNumber(WTSUserConfigfDeviceClientDrives) != 0; }
    void SetPreserveDriveMapping(bool V) { WriteNumber(WTSUserConfigfDeviceClientDrives, V ? 1 : 0); }
    bool PreservePrinterMapping() { return ReadNumber(WTSUserConfigfDeviceClientPrinters) != 0; }
    void SetPreservePrinterMapping(bool V) { WriteNumber(WTSUserConfigfDeviceClientPrinters, V ? 1 : 0); }
    bool IsDefaultPrinter() { return ReadNumber(WTSUserConfigfDeviceClientDefaultPrinter) != 0; }
    void SetIsDefaultPrinter(bool V) { WriteNumber(WTSUserConfigfDeviceClientDefaultPrinter, V ? 1 : 0); }
    DWORD TimeLimitAction() { return ReadNumber(WTSUserConfigBrokenTimeoutSettings); }
    void SetTimeLimitAction(DWORD V) { WriteNumber(WTSUserConfigBrokenTimeoutSettings, V); }
    DWORD ReconnectMode() { return ReadNumber(WTSUserConfigReconnectSettings); }
    void SetReconnectMode(DWORD V) { WriteNumber(WTSUserConfigReconnectSettings, V); }
    DWORD CallBackMode() { return ReadNumber(WTSUserConfigModemCallbackSettings); }
    void SetCallBackMode(DWORD V) { WriteNumber(WTSUserConfigModemCallbackSettings, V); }
    AnsiString CallBackPhone() { return ReadText(WTSUserConfigModemCallbackPhoneNumber); }
    void SetCallBackPhone(const AnsiString& V) { WriteText(WTSUserConfigModemCallbackPhoneNumber, V); }
    DWORD ShadowMode() { return ReadNumber(WTSUserConfigShadowingSettings); }
    void SetShadowMode(DWORD V) { WriteNumber(WTSUserConfigShadowingSettings, V); }
    AnsiString ProfilePath() { return ReadText(WTSUserConfigTerminalServerProfilePath); }
    void SetProfilePath(const AnsiString& V) { WriteText(WTSUserConfigTerminalServerProfilePath, V); }
    AnsiString HomeDir() { return ReadText(WTSUserConfigTerminalServerHomeDir); }
    void SetHomeDir(const AnsiString& V) { WriteText(WTSUserConfigTerminalServerHomeDir, V); }
    AnsiString HomeDirDrive() { return ReadText(WTSUserConfigTerminalServerHomeDirDrive); }
    void SetHomeDirDrive(const AnsiString& V) { WriteText(WTSUserConfigTerminalServerHomeDirDrive, V); }

    TNTUserMan* const Manager;

  protected:
    const char* ClassName() const override { return "TNTUserTerminalInfo"; }

  private:
    // Eighteen is the number of configuration classes the properties above use, giving one slot
    // per class in each array below.
    static constexpr int ClassCount = 18;

    AnsiString ReadText(WTS_CONFIG_CLASS Class);
    DWORD ReadNumber(WTS_CONFIG_CLASS Class);
    void WriteText(WTS_CONFIG_CLASS Class, const AnsiString& Value);
    void WriteNumber(WTS_CONFIG_CLASS Class, DWORD Value);
    // Whether the value must come from the target (mark clear, user selected).
    bool NeedsQuery(WTS_CONFIG_CLASS Class) const;
    // The returned buffer (null when none) is the caller's to free with WTSFreeMemory.
    LPWSTR QueryConfig(WTS_CONFIG_CLASS Class, DWORD& Bytes);
    // Sends one class's wide-character buffer of Bytes length to the target.
    void SetConfig(WTS_CONFIG_CLASS Class, LPWSTR Buffer, DWORD Bytes);

    std::array<AnsiString, ClassCount> FText;
    std::array<DWORD, ClassCount> FNumber{};
    // FRead holds the per-class mark that NeedsQuery checks, while FText and FNumber hold the
    // cached text or number for that class.
    std::array<bool, ClassCount> FRead{};
};

// ---- the account manager -------------------------------------------------------------------

class TNTUserMan : public TNTPersistent {
  public:
    explicit TNTUserMan(TComponent* AOwner);
    ~TNTUserMan() override;

    void Loaded() override;
    // Overridden so that changing the target machine also passes through the manager, whose lists
    // and records all act on that target.
    void SetMachineName(const AnsiString& Value) override;

    AnsiString UserName() const { return FUserName; }
    // Setting a name changes the selection that UserInfo, UserTerminalInfo, MemberOfGlob and
    // MemberOfLocal act on.
    void SetUserName(const AnsiString& Value);
    AnsiString LocalGroupName() const { return FLocalGroupName; }
    void SetLocalGroupName(const AnsiString& Value);
    AnsiString GlobalGroupName() const { return FGlobalGroupName; }
    void SetGlobalGroupName(const AnsiString& Value);

    // Each read enumerates the target anew into the same owned list object.
    TStrings* GlobalGroups();
    // The list setters take the whole new contents; a membership replacement made while the owner
    // is being designed first needs ConfirmMembershipReplacement to return true.
    void SetGlobalGroups(const TStrings* Value);
    TStrings* LocalGroups();
    void SetLocalGroups(const TStrings* Value);
    TStrings* MemberOfGlob();
    void SetMemberOfGlob(const TStrings* Value);
    TStrings* MemberOfLocal();
    void SetMemberOfLocal(const TStrings* Value);
    TStrings* Users();
    void SetUsers(const TStrings* Value);
    TStrings* LocalGroupMembers();
    void SetLocalGroupMembers(const TStrings* Value);
    TStrings* GlobalGroupMembers();
    // LocalGroupMembers with each member's SID use and SID, read the same way.
    std::vector<TLocalGroupMemberEntry> LocalGroupMemberEntries();
    void SetGlobalGroupMembers(const TStrings* Value);

    // Both pointers stay owned by the manager and are valid only as long as it lives.
    TUserInfo* UserInfo() const { return FUserInfo.get(); }
    TNTUserTerminalInfo* UserTerminalInfo() const { return FUserTerminalInfo.get(); }

    // The comment getters and setters act on the currently selected global or local group name.
    AnsiString GlobalGroupComment();
    void SetGlobalGroupComment(const AnsiString& Value);
    AnsiString LocalGroupComment();
    void SetLocalGroupComment(const AnsiString& Value);
    // Read-only: no setter exists for the global group identifier.
    std::uint32_t GlobalGroupId();

  protected:
    const char* ClassName() const override { return "TNTUserMan"; }

  private:
    // Friendship lets each list and record class call the private helpers and read the selection
    // fields below directly.
    friend class TUsers;
    friend class TGlobalGroups;
    friend class TLocalGroups;
    friend class TGlobalGroupMembers;
    friend class TLocalGroupMembers;
    friend class TMemberOfGlob;
    friend class TMemberOfLocal;
    friend class TUserInfo;
    friend class TNTUserTerminalInfo;

    // WriteLevel consults this check, returning false and writing nothing when the user name is
    // blank.
    bool UserNameIsBlank() const;
    // Both replacement helpers take the server, the group and the full new name list, so they
    // replace a membership as a whole rather than by single edits.
    void ReplaceGlobalGroupMembers(const AnsiString& Server, const AnsiString& Group, const TStrings* Names);
    void ReplaceLocalGroupMembers(const AnsiString& Server, const AnsiString& Group, const TStrings* Names);
    void AddUserAccount(const AnsiString& Name);
    void DeleteUserAccount(const AnsiString& Name);
    void DeleteLocalGroup(const AnsiString& Name);
    void DeleteGlobalGroup(const AnsiString& Name);
    // The single call behind MemberOfGlob and MemberOfLocal.
    std::unique_ptr<TStringList> ReadMemberships(bool Local);
    // Asks before a membership is replaced while the owner is designed; false on Cancel.
    bool ConfirmMembershipReplacement() const;

    // The three selection names are plain strings, and each list object below is created once and
    // refilled on every read.
    AnsiString FUserName;
    std::unique_ptr<TGlobalGroups> FGlobalGroups;
    std::unique_ptr<TLocalGroups> FLocalGroups;
    std::unique_ptr<TMemberOfGlob> FMemberOfGlob;
    std::unique_ptr<TMemberOfLocal> FMemberOfLocal;
    std::unique_ptr<TLocalGroupMembers> FLocalGroupMembers;
    std::unique_ptr<TGlobalGroupMembers> FGlobalGroupMembers;
    std::unique_ptr<TUsers> FUsers;
    std::unique_ptr<TUserInfo> FUserInfo;
    AnsiString FLocalGroupName;
    AnsiString FGlobalGroupName;
    std::unique_ptr<TNTUserTerminalInfo> FUserTerminalInfo;
};

#pragma once
// The base of the account-manager component: the target machine and domain, the optional
// credentials with the IPC$ connection they open, the paging enumerations the name lists rest
// on, and the small conversions shared by the account code.

#include "platform/rtl/Classes.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

class TNTUserMan;
class TApiList;

// A set of the members of a small unscoped enumeration, as the component's published set
// properties hold them.
template <typename E>
class TEnumSet {
  public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> Members)
    {
        for (E m : Members) Include(m);
    }

    constexpr bool Contains(E m) const { return (bits_ & Bit(m)) != 0; }
    constexpr void Include(E m) { bits_ |= Bit(m); }
    constexpr void Exclude(E m) { bits_ &= ~Bit(m); }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr bool operator==(const TEnumSet&) const = default;

  private:
    static constexpr std::uint32_t Bit(E m) { return std::uint32_t{1} << static_cast<unsigned>(m); }
    std::uint32_t bits_ = 0;
};

// Account kinds that EnumUsers asks for.
enum TAccountKind : std::uint8_t { akTempDuplicate, akNormal, akInterdomainTrust, akWorkstationTrust, akServerTrust };
using TAccountKinds = TEnumSet<TAccountKind>;

DWORD UserKindFilter(TAccountKinds Kinds);
DWORD SidUseMask(SID_NAME_USE Use);
constexpr DWORD AllSidUses = 0x7FFFFFFF;

TDateTime UnixTimeToDateTime(std::uint32_t Seconds);
std::int32_t DateTimeToUnixTime(TDateTime Value);

// One name (server, account, group, or a single text value) in the call buffer that the
// system interfaces take: at most 255 characters. A longer text is refused rather than cut,
// because a cut name can denote another account.
class TApiName {
  public:
    static constexpr int Size = 256;

    TApiName() { Buffer[0] = 0; }
    // Raises ENTException (ERROR_INVALID_PARAMETER) when Text does not fit.
    explicit TApiName(const AnsiString& Text);
    // False, leaving the buffer empty, when Text does not fit.
    bool TryAssign(const AnsiString& Text);

    LPWSTR Ptr() { return Buffer; }
    operator LPCWSTR() const { return Buffer; }

    [[noreturn]] static void Refuse(const AnsiString& Text);

  private:
    WCHAR Buffer[Size];
};

// A buffer that a network-management call handed out, released on every way out.
struct TNetApiBuffer {
    LPBYTE P = nullptr;
    TNetApiBuffer() = default;
    TNetApiBuffer(const TNetApiBuffer&) = delete;
    TNetApiBuffer& operator=(const TNetApiBuffer&) = delete;
    ~TNetApiBuffer();
};

// One member of a local group as the system reports it at level 2.
struct TLocalGroupMemberEntry {
    AnsiString DomainAndName;
    SID_NAME_USE Use = SidTypeUnknown;
    AnsiString SidText; // empty when the SID is not valid
};

class TLogonAs : public TPersistent {
  public:
    AnsiString UserName;
    AnsiString Password;

  protected:
    const char* ClassName() const override { return "TLogonAs"; }
};

class TNTPersistent : public TComponent {
  public:
    explicit TNTPersistent(TComponent* AOwner);
    ~TNTPersistent() override;

    virtual AnsiString DomainName() const;
    virtual void SetDomainName(const AnsiString& Value);
    virtual void SetMachineName(const AnsiString& Value);
    virtual AnsiString MachineName() const;
    // Makes the server-side list behind Target hold what Wanted holds, through Target's own
    // Delete and Add. Current is Target's fresh content.
    virtual void SyncStrings(const TStrings* Current, const TStrings* Wanted, TApiList* Target);
    // False while the component is designed or read from a form resource: reads then end
    // quietly instead of raising.
    virtual bool CanRaiseErrors() const;

    TLogonAs* LogonAs() const { return FLogonAs.get(); }

    void Loaded() override;

    bool NeedsConnection(const AnsiString& Machine) const;
    // -1 when no connection is wanted, else the status of the last connection attempt.
    int ConnectIPC(const AnsiString& Machine);
    void DisconnectIPC(const AnsiString& Machine);
    AnsiString GetLocalComputerName() const;

    std::unique_ptr<TStringList> EnumUsers(const AnsiString& Server, TAccountKinds Kinds) const;
    std::unique_ptr<TStringList> EnumGlobalGroups(const AnsiString& Server) const;
    std::unique_ptr<TStringList> EnumLocalGroups(const AnsiString& Server) const;
    std::unique_ptr<TStringList> EnumGlobalGroupMembers(const AnsiString& Server, const AnsiString& Group) const;
    std::unique_ptr<TStringList> EnumLocalGroupMembers(const AnsiString& Server, const AnsiString& Group,
                                                       DWORD KindMask) const;
    // The members of a local group with their SID use and SID, in the order and without the
    // duplicates of EnumLocalGroupMembers; one read of the list.
    std::vector<TLocalGroupMemberEntry> EnumLocalGroupMemberEntries(const AnsiString& Server,
                                                                    const AnsiString& Group) const;

  protected:
    const char* ClassName() const override { return "TNTPersistent"; }
    // Fills Name for a read: a text too long for the call buffer raises when errors may be
    // raised; otherwise the read ends quietly (false).
    bool NameForRead(TApiName& Name, const AnsiString& Text) const;

  private:
    AnsiString FMachineName;
    AnsiString FDomainName;
    std::unique_ptr<TLogonAs> FLogonAs;
};

// A string list whose Add, Delete, Clear and Assign change accounts or memberships on the
// account manager's target; LocalOnly confines them to the local strings.
class TApiList : public TStringList {
  public:
    explicit TApiList(TNTUserMan* AManager) : Manager(AManager) {}

    int Add(const AnsiString& S) override { return TStringList::Add(S); }
    void Delete(int Index) override { TStringList::Delete(Index); }

    TNTUserMan* const Manager;
    bool LocalOnly = false;

  protected:
    const char* ClassName() const override { return "TApiList"; }
};

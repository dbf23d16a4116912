/*
 * Declares the scalar aliases, error and status codes, flag bits and information records that the
 * program's Windows-style calls exchange, so the platform layer and its callers share one set of
 * definitions without a Windows header. The records match only by field order and field types, so
 * reordering or retyping a field changes every offset after it. Handles are plain pointers, while
 * HINSTANCE and HMODULE are pointer-sized integers; that lets ShellExecuteA return either a small
 * error code or a value above 32 in the same type.
 */
#pragma once
// Our own declarations of the Windows types, constants and records that the program's
// system calls exchange. Layouts follow what callers rely on: fields in their documented
// order, wide texts as UTF-16 (char16_t, since wchar_t is 32-bit here).

#include <cstdint>

using BYTE = std::uint8_t;
using UCHAR = std::uint8_t;
using WORD = std::uint16_t;
using USHORT = std::uint16_t;
using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using BOOL = int;
using UINT = unsigned int;
using CHAR = char;
using WCHAR = char16_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using PDWORD = DWORD*;
using PUCHAR = UCHAR*;
using LPVOID = void*;
using PVOID = void*;
using LPCVOID = const void*;
using HANDLE = void*;
using HWND = void*;
using HLOCAL = void*;
using HINSTANCE = std::uintptr_t;
using HMODULE = std::uintptr_t;  // a value of 32 or less means "not loaded"
using FARPROC = void (*)();
using NET_API_STATUS = DWORD;
using NTSTATUS = std::int32_t;
using ACCESS_MASK = DWORD;
using LSA_HANDLE = void*;
using PLSA_HANDLE = LSA_HANDLE*;
using PSID = void*;

// BOOL is int, so any non-zero value counts as true in a condition, but a comparison with TRUE
// only matches 1.
constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

// ---- Win32 error codes -------------------------------------------------------------
constexpr DWORD ERROR_SUCCESS = 0;
// NO_ERROR and ERROR_SUCCESS are both 0, so a zero DWORD reads as success whichever name a caller
// checks.
constexpr DWORD NO_ERROR = 0;
// ShellExecuteA returns this as an HINSTANCE when the file is missing; being 2, it stays at or
// below 32 and so reads as failure there.
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_BAD_NETPATH = 53;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_LEVEL = 124;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_SESSION_CREDENTIAL_CONFLICT = 1219;
// Each name carries its own value, so the order of this list means nothing: 120 sits between 1004
// and 1113.
constexpr DWORD ERROR_CALL_NOT_IMPLEMENTED = 120;
constexpr DWORD ERROR_NO_SUCH_USER = 1317;
constexpr DWORD ERROR_LOGON_FAILURE = 1326;
constexpr DWORD ERROR_ACCOUNT_DISABLED = 1331;
constexpr DWORD ERROR_NONE_MAPPED = 1332;
constexpr DWORD ERROR_INVALID_SID = 1337;
constexpr DWORD ERROR_NO_SUCH_ALIAS = 1376;
constexpr DWORD ERROR_MEMBER_NOT_IN_ALIAS = 1377;
constexpr DWORD ERROR_MEMBER_IN_ALIAS = 1378;
constexpr DWORD ERROR_ALIAS_EXISTS = 1379;
constexpr DWORD ERROR_NO_SUCH_MEMBER = 1387;
constexpr DWORD RPC_S_SERVER_UNAVAILABLE = 1722;
constexpr DWORD ERROR_NOT_CONNECTED = 2250;
// This security status has its top bit set but stays an unsigned DWORD, unlike the signed NTSTATUS
// codes below.
constexpr DWORD SEC_E_UNTRUSTED_ROOT = 0x80090325u;

// ---- Network-management status codes ------------------------------------------------
constexpr NET_API_STATUS NERR_Success = 0;
// NET_API_STATUS is a DWORD, so these codes share one numeric space with the Win32 codes above,
// and NERR_Success equals ERROR_SUCCESS.
constexpr NET_API_STATUS NERR_BadUsername = 2202;
constexpr NET_API_STATUS NERR_GroupNotFound = 2220;
constexpr NET_API_STATUS NERR_UserNotFound = 2221;
constexpr NET_API_STATUS NERR_GroupExists = 2223;
constexpr NET_API_STATUS NERR_UserExists = 2224;
constexpr NET_API_STATUS NERR_UserInGroup = 2236;
constexpr NET_API_STATUS NERR_UserNotInGroup = 2237;
constexpr NET_API_STATUS NERR_InvalidComputer = 2351;
constexpr NET_API_STATUS NERR_DCNotFound = 2453;
// The all-ones DWORD asks an enumeration to allocate room for every entry in one call instead of a
// fixed-size buffer.
constexpr DWORD MAX_PREFERRED_LENGTH = 0xFFFFFFFFu;

// ---- NT status codes (as the LSA functions return them) -----------------------------
constexpr NTSTATUS STATUS_SUCCESS = 0;
// NTSTATUS is signed, so each error code is cast from its hex form and comes out negative; a test
// of status >= 0 separates STATUS_SUCCESS from every code listed here.
constexpr NTSTATUS STATUS_INVALID_HANDLE = static_cast<NTSTATUS>(0xC0000008u);
constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000Du);
constexpr NTSTATUS STATUS_NO_MEMORY = static_cast<NTSTATUS>(0xC0000017u);
constexpr NTSTATUS STATUS_ACCESS_DENIED = static_cast<NTSTATUS>(0xC0000022u);
constexpr NTSTATUS STATUS_NONE_MAPPED = static_cast<NTSTATUS>(0xC0000073u);
constexpr NTSTATUS RPC_NT_SERVER_UNAVAILABLE = static_cast<NTSTATUS>(0xC0020017u);
constexpr NTSTATUS STATUS_LOGON_FAILURE = static_cast<NTSTATUS>(0xC000006Du);
constexpr NTSTATUS STATUS_ACCOUNT_DISABLED = static_cast<NTSTATUS>(0xC0000072u);
constexpr NTSTATUS STATUS_UNSUCCESSFUL = static_cast<NTSTATUS>(0xC0000001u);
constexpr NTSTATUS STATUS_ISSUING_CA_UNTRUSTED = static_cast<NTSTATUS>(0xC000038Au);

// ---- Account flags, privileges, filters ---------------------------------------------
constexpr DWORD UF_SCRIPT = 0x0001;
// UF_ values are single bits combined with OR in usri1_flags, usri3_flags and usri1008_flags; for
// example UF_NORMAL_ACCOUNT | UF_DONT_EXPIRE_PASSWD is 0x10200.
constexpr DWORD UF_ACCOUNTDISABLE = 0x0002;
constexpr DWORD UF_HOMEDIR_REQUIRED = 0x0008;
constexpr DWORD UF_LOCKOUT = 0x0010;
constexpr DWORD UF_PASSWD_NOTREQD = 0x0020;
constexpr DWORD UF_PASSWD_CANT_CHANGE = 0x0040;
constexpr DWORD UF_TEMP_DUPLICATE_ACCOUNT = 0x0100;
constexpr DWORD UF_NORMAL_ACCOUNT = 0x0200;
constexpr DWORD UF_INTERDOMAIN_TRUST_ACCOUNT = 0x0800;
constexpr DWORD UF_WORKSTATION_TRUST_ACCOUNT = 0x1000;
constexpr DWORD UF_SERVER_TRUST_ACCOUNT = 0x2000;
constexpr DWORD UF_DONT_EXPIRE_PASSWD = 0x10000;
// USER_PRIV_ values form a small enumeration for the priv fields, not bits to combine.
constexpr DWORD USER_PRIV_GUEST = 0;
constexpr DWORD USER_PRIV_USER = 1;
constexpr DWORD USER_PRIV_ADMIN = 2;
// FILTER_ bits are a separate set from the UF_ account-type bits: FILTER_NORMAL_ACCOUNT is 0x0002,
// while UF_NORMAL_ACCOUNT is 0x0200.
constexpr DWORD FILTER_TEMP_DUPLICATE_ACCOUNT = 0x0001;
constexpr DWORD FILTER_NORMAL_ACCOUNT = 0x0002;
constexpr DWORD FILTER_INTERDOMAIN_TRUST_ACCOUNT = 0x0008;
constexpr DWORD FILTER_WORKSTATION_TRUST_ACCOUNT = 0x0010;
constexpr DWORD FILTER_SERVER_TRUST_ACCOUNT = 0x0020;
constexpr DWORD LG_INCLUDE_INDIRECT = 0x0001;
// Same all-ones pattern as MAX_PREFERRED_LENGTH; in account-expiry fields such as
// usri3_acct_expires or usri1017_acct_expires it means the account never expires.
constexpr DWORD TIMEQ_FOREVER = 0xFFFFFFFFu;

// Counting starts at 1, so SidTypeGroup is 2 and SidTypeComputer is 9, and a zeroed value matches
// no enumerator; the DWORD base keeps record fields of this type four bytes wide.
enum SID_NAME_USE : DWORD {
    SidTypeUser = 1,
    SidTypeGroup,
    SidTypeDomain,
    SidTypeAlias,
    SidTypeWellKnownGroup,
    SidTypeDeletedAccount,
    SidTypeInvalid,
    SidTypeUnknown,
    SidTypeComputer,
};

// ---- User information levels ----------------------------------------------------------
struct USER_INFO_0 {
    LPWSTR usri0_name;
};

// usri1_flags takes UF_ bits and usri1_priv a USER_PRIV_ value.
struct USER_INFO_1 {
    LPWSTR usri1_name;
    LPWSTR usri1_password;
    DWORD usri1_password_age;
    DWORD usri1_priv;
    LPWSTR usri1_home_dir;
    LPWSTR usri1_comment;
    DWORD usri1_flags;
    LPWSTR usri1_script_path;
};

// The first eight fields repeat USER_INFO_1 with the same types in the same order, so they sit at
// the same offsets in both records.
struct USER_INFO_3 {
    LPWSTR usri3_name;
    LPWSTR usri3_password;
    DWORD usri3_password_age;
    DWORD usri3_priv;
    LPWSTR usri3_home_dir;
    LPWSTR usri3_comment;
    DWORD usri3_flags;
    LPWSTR usri3_script_path;
    DWORD usri3_auth_flags;
    LPWSTR usri3_full_name;
    LPWSTR usri3_usr_comment;
    LPWSTR usri3_parms;
    LPWSTR usri3_workstations;
    DWORD usri3_last_logon;
    DWORD usri3_last_logoff;
    DWORD usri3_acct_expires;
    DWORD usri3_max_storage;
    DWORD usri3_units_per_week;
    // A byte pointer rather than UTF-16 text, so it cannot be copied or measured like the LPWSTR
    // fields around it.
    PUCHAR usri3_logon_hours;
    DWORD usri3_bad_pw_count;
    DWORD usri3_num_logons;
    LPWSTR usri3_logon_server;
    DWORD usri3_country_code;
    DWORD usri3_code_page;
    DWORD usri3_user_id;
    DWORD usri3_primary_group_id;
    LPWSTR usri3_profile;
    LPWSTR usri3_home_dir_drive;
    DWORD usri3_password_expired;
};

struct USER_INFO_10 {
    LPWSTR usri10_name;
    LPWSTR usri10_comment;
    LPWSTR usri10_usr_comment;
    LPWSTR usri10_full_name;
};

// Starts with the same four text fields as USER_INFO_10, in the same order.
struct USER_INFO_11 {
    LPWSTR usri11_name;
    LPWSTR usri11_comment;
    LPWSTR usri11_usr_comment;
    LPWSTR usri11_full_name;
    DWORD usri11_priv;
    DWORD usri11_auth_flags;
    DWORD usri11_password_age;
    LPWSTR usri11_home_dir;
    LPWSTR usri11_parms;
    DWORD usri11_last_logon;
    DWORD usri11_last_logoff;
    DWORD usri11_bad_pw_count;
    DWORD usri11_num_logons;
    LPWSTR usri11_logon_server;
    DWORD usri11_country_code;
    LPWSTR usri11_workstations;
    DWORD usri11_max_storage;
    DWORD usri11_units_per_week;
    PUCHAR usri11_logon_hours;
    DWORD usri11_code_page;
};

// One-field records of NetUserSetInfo (levels 1003 to 1053).
struct USER_INFO_1003 { LPWSTR usri1003_password; };
struct USER_INFO_1006 { LPWSTR usri1006_home_dir; };
struct USER_INFO_1007 { LPWSTR usri1007_comment; };
// The whole UF_ flag set is written at once, so setting this level replaces every flag rather than
// adding one.
struct USER_INFO_1008 { DWORD usri1008_flags; };
struct USER_INFO_1009 { LPWSTR usri1009_script_path; };
struct USER_INFO_1011 { LPWSTR usri1011_full_name; };
struct USER_INFO_1014 { LPWSTR usri1014_workstations; };
struct USER_INFO_1017 { DWORD usri1017_acct_expires; };
struct USER_INFO_1024 { DWORD usri1024_country_code; };
struct USER_INFO_1025 { DWORD usri1025_code_page; };
struct USER_INFO_1051 { DWORD usri1051_primary_group_id; };
struct USER_INFO_1052 { LPWSTR usri1052_profile; };
struct USER_INFO_1053 { LPWSTR usri1053_home_dir_drive; };

// ---- Group information levels ---------------------------------------------------------
struct GROUP_INFO_0 { LPWSTR grpi0_name; };
// Levels 0, 1 and 2 all start with the name and then the comment, so those fields share offsets;
// the records still differ in size, so a buffer must be stepped through with the level it was
// filled at.
struct GROUP_INFO_1 {
    LPWSTR grpi1_name;
    LPWSTR grpi1_comment;
};
struct GROUP_INFO_2 {
    LPWSTR grpi2_name;
    LPWSTR grpi2_comment;
    DWORD grpi2_group_id;
    DWORD grpi2_attributes;
};
struct GROUP_INFO_1002 { LPWSTR grpi1002_comment; };
struct GROUP_USERS_INFO_0 { LPWSTR grui0_name; };

struct LOCALGROUP_INFO_0 { LPWSTR lgrpi0_name; };
struct LOCALGROUP_INFO_1 {
    LPWSTR lgrpi1_name;
    LPWSTR lgrpi1_comment;
};
struct LOCALGROUP_INFO_1002 { LPWSTR lgrpi1002_comment; };
struct LOCALGROUP_USERS_INFO_0 { LPWSTR lgrui0_name; };

// Levels 0 to 2 begin with the member's SID; level 3 carries only the domain-qualified name.
struct LOCALGROUP_MEMBERS_INFO_0 { PSID lgrmi0_sid; };
struct LOCALGROUP_MEMBERS_INFO_1 {
    PSID lgrmi1_sid;
    SID_NAME_USE lgrmi1_sidusage;
    LPWSTR lgrmi1_name;
};
struct LOCALGROUP_MEMBERS_INFO_2 {
    PSID lgrmi2_sid;
    SID_NAME_USE lgrmi2_sidusage;
    LPWSTR lgrmi2_domainandname;
};
struct LOCALGROUP_MEMBERS_INFO_3 { LPWSTR lgrmi3_domainandname; };

// ---- Security identifiers and the local security authority ----------------------------
struct SID_IDENTIFIER_AUTHORITY {
    // The six bytes form one big-endian 48-bit authority value.
    BYTE Value[6];
};
using PSID_IDENTIFIER_AUTHORITY = SID_IDENTIFIER_AUTHORITY*;
// A SID is 8 header bytes plus 4 per sub-authority, so with at most 15 sub-authorities it never
// exceeds 8 + 15 * 4 = 68 bytes.
constexpr BYTE SID_REVISION = 1;
constexpr BYTE SID_MAX_SUB_AUTHORITIES = 15;

// Counts are in bytes of UTF-16, so a 5-unit name has Length 10 and MaximumLength 12 if a
// terminator fits after it; USHORT caps a string at 65535 bytes, and text is read by Length since
// Buffer may be unterminated.
struct LSA_UNICODE_STRING {
    USHORT Length;         // bytes, without a terminator
    USHORT MaximumLength;  // bytes
    LPWSTR Buffer;
};
using PLSA_UNICODE_STRING = LSA_UNICODE_STRING*;

struct LSA_OBJECT_ATTRIBUTES {
    ULONG Length;
    HANDLE RootDirectory;
    PLSA_UNICODE_STRING ObjectName;
    ULONG Attributes;
    PVOID SecurityDescriptor;
    PVOID SecurityQualityOfService;
};
using PLSA_OBJECT_ATTRIBUTES = LSA_OBJECT_ATTRIBUTES*;

// The access right needed to query either of the policy information classes below.
constexpr ACCESS_MASK POLICY_VIEW_LOCAL_INFORMATION = 0x00000001;
// Only two classes are declared, with their fixed values 3 and 5 rather than counted positions.
enum POLICY_INFORMATION_CLASS : DWORD {
    PolicyPrimaryDomainInformation = 3,
    PolicyAccountDomainInformation = 5,
};
// Pairs a counted domain name with a domain SID; for a machine outside a domain the Sid can be
// null.
struct POLICY_PRIMARY_DOMAIN_INFO {
    LSA_UNICODE_STRING Name;
    PSID Sid;
};
struct POLICY_ACCOUNT_DOMAIN_INFO {
    LSA_UNICODE_STRING DomainName;
    PSID DomainSid;
};

// ---- Version information ----------------------------------------------------------------
constexpr DWORD VER_PLATFORM_WIN32s = 0;
// Stored in dwPlatformId; NT-based systems report 2.
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
// Five DWORDs of 4 bytes plus 128 characters give 148; callers put this size in
// dwOSVersionInfoSize, so any added field would break the match.
static_assert(sizeof(OSVERSIONINFOA) == 148);

// ---- Network provider ---------------------------------------------------------------------
constexpr DWORD RESOURCETYPE_ANY = 0;
// Names here are narrow char strings, unlike the UTF-16 records above; RESOURCETYPE_ANY in dwType
// leaves the resource type open.
struct NETRESOURCEA {
    DWORD dwScope;
    DWORD dwType;
    DWORD dwDisplayType;
    DWORD dwUsage;
    LPSTR lpLocalName;
    LPSTR lpRemoteName;
    LPSTR lpComment;
    LPSTR lpProvider;
};

// ---- Terminal services ------------------------------------------------------------------
enum WTS_CONFIG_CLASS : DWORD {
    // Values count from 0 by position: WTSUserConfigTerminalServerProfilePath is 15 and
    // WTSUserConfigTerminalServerHomeDirDrive 17, so inserting or removing an entry shifts every
    // later one.
    WTSUserConfigInitialProgram = 0,
    WTSUserConfigWorkingDirectory,
    WTSUserConfigfInheritInitialProgram,
    WTSUserConfigfAllowLogonTerminalServer,
    WTSUserConfigTimeoutSettingsConnections,
    WTSUserConfigTimeoutSettingsDisconnections,
    WTSUserConfigTimeoutSettingsIdle,
    WTSUserConfigfDeviceClientDrives,
    WTSUserConfigfDeviceClientPrinters,
    WTSUserConfigfDeviceClientDefaultPrinter,
    WTSUserConfigBrokenTimeoutSettings,
    WTSUserConfigReconnectSettings,
    WTSUserConfigModemCallbackSettings,
    WTSUserConfigModemCallbackPhoneNumber,
    WTSUserConfigShadowingSettings,
    WTSUserConfigTerminalServerProfilePath,
    WTSUserConfigTerminalServerHomeDir,
    WTSUserConfigTerminalServerHomeDirDrive,
};

// ---- Messages, message boxes, shell ------------------------------------------------------
constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x0100;
// These bits combine; with FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument receives a pointer
// to newly allocated text, later released as an HLOCAL.
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x0200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;

// Button and icon values combine in one uType: MB_OKCANCEL | MB_ICONSTOP is 0x0011, which
// MessageBoxA logs as 17 and hands to the installed handler unchanged.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ICONSTOP = 0x0010;
// IDOK is the answer MessageBoxA gives when no handler is installed.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Values for nShowCmd, which ShellExecuteA only records in its log.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;

// CP_ACP means the current ANSI code page, not a code page numbered 0.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
// WideCharToMultiByte: a character that would come back as another one (U+00A5 as a backslash
// in code page 932) becomes the default character instead. Not for CP_UTF8.
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;

/*
 * Implements the shared helpers of the account model and the Host that every entry point reaches.
 * Names compare by folding a to z only; UTF-8 from outside is decoded strictly by one scanner that
 * either decodes or only checks, FromUtf8 turns each failing sequence into U+FFFD, and ToUtf8 goes
 * the other way for messages and the log. BufferLedger records which blocks were handed out
 * through which releaser and counts wrong and unknown releases. Host keeps one installed instance,
 * builds the export lists of the standard libraries from the machine's family and version, keys
 * servers by their upper-cased name and matches queued faults against each call.
 */
#include "platform/host/Host.h"

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>

namespace host {

// Only a to z change; full-width and accented letters keep their case, so a full-width small a
// never equals a full-width capital A.
WString UpperAscii(WString text)
{
    for (auto& c : text) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return text;
}

// The length test spares both copies when the names cannot match; folding keeps the length, so
// equal lengths are required anyway.
bool SameName(const WString& a, const WString& b) { return a.size() == b.size() && UpperAscii(a) == UpperAscii(b); }

namespace {

// Strict: overlong forms, surrogates and code points above U+10FFFF are refused, so that
// a description cannot smuggle in a name the real system would never hold. Decodes into
// *out when Keep, else only checks.
template <bool Keep> bool ScanUtf8(std::string_view text, WString* out, std::size_t& badOffset)
{
    // UTF-16 never takes more units than UTF-8 takes bytes: the text is written in place and
    // the string cut to what was written.
    char16_t* o = nullptr;
    // Sized to one unit per input byte up front; a two-, three- or four-byte sequence writes one,
    // one or two units, so o never passes the end.
    if constexpr (Keep) {
        out->resize(text.size());
        o = out->data();
    }
    // finish cuts out to what was written on failure as well as success, so a failed decode leaves
    // only the valid prefix in out.
    const auto finish = [&](bool ok) {
        if constexpr (Keep) {
            out->resize(static_cast<std::size_t>(o - out->data()));
        }
        return ok;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            // Descriptions are mostly ASCII: a run of it is widened at once.
            std::size_t end = i + 1;
            while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
            if constexpr (Keep) {
                for (std::size_t k = i; k < end; ++k) *o++ = static_cast<unsigned char>(text[k]);
            }
            i = end;
            continue;
        }
        std::uint32_t cp = 0;
        std::size_t length = 0;
        // Leads C0 and C1 could only begin overlong two-byte forms, 80 to BF are continuation
        // bytes and F5 upward would pass U+10FFFF; all of them reach the else and are refused at
        // the lead.
        if (lead >= 0xC2 && lead <= 0xDF) {
            cp = lead & 0x1Fu;
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            cp = lead & 0x0Fu;
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            cp = lead & 0x07u;
            length = 4;
        } else {
            badOffset = i;
            return finish(false);
        }
        for (std::size_t k = 1; k < length; ++k) {
            // A sequence cut off by the end of the text reports its lead; a wrong byte inside the
            // text reports that byte: E3 81 at the end gives i, E3 followed by 'A' gives i + 1.
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0u) != 0x80) {
                badOffset = i + k < text.size() ? i + k : i;
                return finish(false);
            }
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
        // E0 80 80 decodes to 0 and is refused as overlong; ED A0 80 gives 0xD800, a surrogate; F4
        // 90 80 80 gives 0x110000, above the range.
        if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            badOffset = i;
            return finish(false);
        }
        if constexpr (Keep) {
            if (cp < 0x10000) {
                *o++ = static_cast<char16_t>(cp);
            } else {
                // U+1F600 less 0x10000 is 0xF600; its top ten bits 0x3D and low ten bits 0x200
                // give the pair D83D DE00.
                cp -= 0x10000;
                *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
                *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            }
        }
        i += length;
    }
    return finish(true);
}

}  // namespace

bool DecodeUtf8(std::string_view text, WString& out, std::size_t& badOffset)
{
    return ScanUtf8<true>(text, &out, badOffset);
}

// No output is passed, so nothing is allocated or written; only badOffset changes, and only on
// failure.
bool CheckUtf8(std::string_view text, std::size_t& badOffset)
{
    return ScanUtf8<false>(text, nullptr, badOffset);
}

void AdviseLargePages(void* data, std::size_t bytes)
{
    // 2 MiB, the large-page size the rounding below aligns to.
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // Only whole large pages inside the buffer are advised: the start is rounded up, the end down.
    // A 3 MiB buffer at 1 MiB gives first 2 MiB and end 4 MiB, one page; 1 MiB at 2 MiB gives end
    // equal to first and is left alone.
    const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t end = (begin + bytes) & ~(kLargePage - 1);
    if (data != nullptr && end > first) {
        // Only advice: where large pages are not to be had, the buffer fills as before.
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
}

WString FromUtf8(std::string_view text)
{
    WString out, part;
    std::size_t bad = 0;
    // Each round keeps what precedes the failing sequence, adds U+FFFD and resumes just past that
    // sequence's lead. For 'A', E3, 'B' the first failure is at 2; the head 'A', E3 then fails at
    // 1 as cut off and shrinks to 'A', which decodes; decoding resumes at 'B'. The inner loop is
    // needed because bad can point inside a sequence.
    while (!DecodeUtf8(text, part, bad)) {
        // What precedes the first bad byte decodes; the sequence it starts becomes U+FFFD.
        std::string_view head = text.substr(0, bad);
        while (!DecodeUtf8(head, part, bad)) head = head.substr(0, bad);
        out += part;
        out.push_back(u'\uFFFD');
        // head.size() is the lead's offset, so only the lead byte is dropped and the byte after it
        // is tried again as the start of a sequence.
        text = text.substr(head.size() + 1);
    }
    // Mostly the whole text decodes at once: then it is handed out as it is, not copied again.
    if (out.empty())
        return part;
    out += part;
    return out;
}

void AppendUtf8(std::string& out, char32_t c)
{
    // Example: U+3042 takes three bytes, E0|3 = E3, 80|(0x3042 >> 6 & 0x3F) = 81 and 80|0x02 = 82.
    // Four bytes hold 21 bits, enough for U+10FFFF, the largest value ToUtf8 passes.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string ToUtf8(const WString& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate followed by a low one is joined: D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600; an unpaired surrogate is passed on by itself.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, c);
    }
    return out;
}

// Any count of leading backslashes is dropped, so a name with two, one or none gives the same
// server name.
WString StripBackslashes(const WString& name)
{
    std::size_t i = 0;
    while (i < name.size() && name[i] == u'\\') ++i;
    return name.substr(i);
}

// ---- BufferLedger ---------------------------------------------------------------------

void BufferLedger::handedOut(const void* block, Releaser releaser) { live_[block] = releaser; }

// A block never handed out, or already released (its first release erased it), counts as unknown;
// a release through another releaser counts as wrong but still ends the block's life.
bool BufferLedger::released(const void* block, Releaser releaser)
{
    auto it = live_.find(block);
    if (it == live_.end()) {
        ++unknown_;
        return false;
    }
    bool right = it->second == releaser;
    if (!right) ++wrong_;
    live_.erase(it);
    return right;
}

bool BufferLedger::isLive(const void* block) const { return live_.count(block) != 0; }

// The counters are cleared with the blocks, so a check that follows starts from zero.
void BufferLedger::reset()
{
    live_.clear();
    wrong_ = 0;
    unknown_ = 0;
}

// ---- Host -----------------------------------------------------------------------------

namespace {

// A function-local static is built on first use, so it exists whenever current is first called,
// whatever the order of static initialisation.
std::unique_ptr<Host>& installed()
{
    static std::unique_ptr<Host> host;
    return host;
}

// Names each standard library exports besides the ones the program binds and calls; they
// exist so that looking them up succeeds as on a real system.
const char* const kNetApiNames[] = {
    "NetJoinDomain", "NetUnjoinDomain", "NetServerEnum", "NetServerDiskEnum", "NetRemoteTOD",
    "NetMessageNameAdd", "NetMessageNameDel", "NetMessageBufferSend", "NetMessageNameEnum", "NetApiBufferFree",
    "NetUserEnum", "NetUserGetInfo", "NetUserChangePassword", "NetQueryDisplayInformation",
    "NetGetDisplayInformationIndex", "NetGroupEnum", "NetLocalGroupEnum", "NetUserGetGroups",
    "NetUserGetLocalGroups", "NetLocalGroupAddMembers", "NetLocalGroupDelMembers", "NetGroupAddUser",
    "NetGroupDelUser", "NetLocalGroupAdd", "NetLocalGroupDel", "NetGroupAdd", "NetGroupDel", "NetUserSetInfo",
    "NetUserAdd", "NetUserDel", "NetGroupGetUsers", "NetLocalGroupGetMembers", "NetLocalGroupSetMembers",
    "NetGroupSetUsers", "NetGroupGetInfo", "NetGroupSetInfo", "NetLocalGroupGetInfo", "NetLocalGroupSetInfo",
    "NetShareGetInfo", "NetShareSetInfo", "NetServerGetInfo", "NetUserModalsGet", "NetServerSetInfo",
    "NetUserModalsSet", "NetSessionEnum", "NetSessionDel", "NetFileEnum", "NetFileClose", "NetShareAdd",
    "NetShareDel", "NetShareEnum", "NetShareCheck", "NetGetAnyDCName", "NetGetDCName", "NetWkstaUserGetInfo",
    "NetWkstaGetInfo",
};

// The 95 family's library takes these names as they stand, with no suffix added.
const char* const kAdvApiNames[] = {
    // account look-up
    "LookupAccountNameA", "LookupAccountSidA", "LookupPrivilegeValueA", "LookupPrivilegeNameA", "EqualSid",
    "AllocateAndInitializeSid", "BackupEventLogA", "ClearEventLogA", "CloseEventLog", "DeregisterEventSource",
    "GetNumberOfEventLogRecords", "GetOldestEventLogRecord", "NotifyChangeEventLog", "OpenBackupEventLogA",
    "OpenEventLogA", "ReadEventLogA", "RegisterEventSourceA", "ReportEventA",
    // security
    "GetFileSecurityA", "MakeAbsoluteSD", "GetSecurityDescriptorOwner", "GetSecurityDescriptorControl",
    "SetSecurityDescriptorControl", "SetSecurityDescriptorOwner", "SetFileSecurityA", "SetNamedSecurityInfoA",
    "GetNamedSecurityInfoA", "GetSecurityDescriptorDacl", "GetLengthSid", "InitializeAcl", "AddAccessDeniedAce",
    "AddAccessAllowedAce", "AddAuditAccessAce", "GetAce", "SetSecurityDescriptorDacl", "GetAclInformation",
    "SetSecurityDescriptorSacl", "GetSecurityDescriptorSacl", "MakeSelfRelativeSD", "InitializeSecurityDescriptor",
    "LsaOpenPolicy", "LsaEnumerateTrustedDomains", "LsaClose", "LsaFreeMemory", "LsaQueryInformationPolicy",
    "LsaSetInformationPolicy", "LsaNtStatusToWinError", "LsaLookupSids", "LsaLookupNames",
    "LsaEnumerateAccountsWithUserRight", "LsaEnumerateAccountRights", "LsaEnumeratePrivilegesOfAccount",
    "LsaAddAccountRights", "LsaRemoveAccountRights", "RegGetKeySecurity", "RegSetKeySecurity",
    "LookupPrivilegeDisplayNameW", "FreeSid", "IsValidSid", "GetSidIdentifierAuthority", "GetSidSubAuthorityCount",
    "GetSidSubAuthority", "AdjustTokenPrivileges",
    // services and registry
    "ChangeServiceConfigA", "ChangeServiceConfig2W", "CloseServiceHandle", "ControlService", "CreateServiceA",
    "DeleteService", "EnumDependentServicesA", "EnumServicesStatusA", "GetServiceDisplayNameA",
    "GetServiceKeyNameA", "LockServiceDatabase", "NotifyBootConfigStatus", "OpenSCManagerA", "OpenServiceA",
    "QueryServiceConfigA", "QueryServiceConfig2W", "QueryServiceLockStatusA", "QueryServiceStatus",
    "StartServiceA", "QueryServiceObjectSecurity", "SetServiceObjectSecurity", "UnlockServiceDatabase",
    "RegConnectRegistryA", "RegOpenKeyExA", "RegCloseKey", "RegEnumKeyExA", "RegQueryValueExA",
    "InitiateSystemShutdownExA", "RegEnumValueA", "RegQueryInfoKeyA", "CredEnumerateW",
};

// Present in the security library from NT 5 on.
const char* const kWindows2000Names[] = {
    "FileEncryptionStatusW", "EncryptFileW", "DecryptFileW", "ConvertSidToStringSidW", "ConvertStringSidToSidW",
};

// Added only for major version 5 and above.
const char* const kWtsNames[] = {
    "WTSOpenServerW", "WTSCloseServer", "WTSFreeMemory", "WTSEnumerateSessionsW", "WTSEnumerateProcessesW",
    "WTSDisconnectSession", "WTSLogoffSession", "WTSQuerySessionInformationW", "WTSQueryUserConfigW",
    "WTSSetUserConfigW", "WTSSendMessageW", "WTSShutdownSystem", "WTSTerminateProcess", "WTSWaitSystemEvent",
};

// Each name is inserted with suffix appended; the set drops any repeat.
template <std::size_t N>
void addAll(std::set<std::string>& to, const char* const (&names)[N], const char* suffix = "")
{
    for (const char* n : names) to.insert(std::string(n) + suffix);
}

// An unset wanted name matches every actual one; a set one compares as SameName does.
bool matches(const std::optional<WString>& wanted, const WString& actual)
{
    return !wanted || SameName(*wanted, actual);
}

}  // namespace

Host::Host() = default;
Host::~Host() = default;

// Without an installed host, a default one with the standard libraries for its default machine is
// made on the first call and kept.
Host& Host::current()
{
    auto& host = installed();
    if (!host) {
        host = std::make_unique<Host>();
        host->addStandardLibraries();
    }
    return *host;
}

// Installing destroys the previous host, so a reference taken from current before no longer refers
// to a live object.
void Host::install(std::unique_ptr<Host> host) { installed() = std::move(host); }

void Host::addStandardLibraries()
{
    // Cleared first so that a second call after a change of machine rebuilds the list instead of
    // appending to it.
    libraries.clear();
    if (machine.family == OsFamily::NT) {
        Library net{"netapi32.dll", {}};
        addAll(net.exports, kNetApiNames);
        Library adv{"advapi32.dll", {}};
        addAll(adv.exports, kAdvApiNames);
        // NT 5 and later get the five names of kWindows2000Names in advapi32 and a wtsapi32
        // library; NT 4 gets neither.
        if (machine.majorVersion >= 5) addAll(adv.exports, kWindows2000Names);
        libraries.push_back(std::move(net));
        libraries.push_back(std::move(adv));
        if (machine.majorVersion >= 5) {
            Library wts{"wtsapi32.dll", {}};
            addAll(wts.exports, kWtsNames);
            libraries.push_back(std::move(wts));
        }
    } else {
        // The 95 family's remote-administration library: ANSI network functions ("A" suffix,
        // except the buffer release) and the security functions under their own names.
        Library radmin{"radmin32.dll", {}};
        // NetUserEnum becomes NetUserEnumA and so on; the buffer release then goes back under its
        // plain name.
        addAll(radmin.exports, kNetApiNames, "A");
        radmin.exports.erase("NetApiBufferFreeA");
        radmin.exports.insert("NetApiBufferFree");
        addAll(radmin.exports, kAdvApiNames);
        libraries.push_back(std::move(radmin));
    }
}

Server& Host::addServer(const WString& name, std::unique_ptr<AccountDatabase> accounts)
{
    // The key is the name without leading backslashes, upper-cased, so dc01 with or without
    // backslashes and DC01 share one key. Adding under a taken key sets name and accounts of the
    // existing Server and keeps its other fields, such as ipcCredentials.
    Server& server = servers[UpperAscii(StripBackslashes(name))];
    server.name = StripBackslashes(name);
    server.accounts = std::move(accounts);
    return server;
}

Server* Host::findServer(const WString& nameOrUnc)
{
    WString name = StripBackslashes(nameOrUnc);
    // An empty name, or one made only of backslashes, means the local computer.
    if (name.empty()) name = machine.computerName;
    auto it = servers.find(UpperAscii(name));
    return it == servers.end() ? nullptr : &it->second;
}

Server* Host::localServer() { return findServer(WString()); }

std::optional<std::uint32_t> Host::faultFor(const std::string& entry, const WString& server, const WString& group,
                                            const WString& user)
{
    if (faults.empty()) return std::nullopt;  // the usual case, on every call
    WString serverName = StripBackslashes(server);
    if (serverName.empty()) serverName = machine.computerName;
    // Faults are tried in order and the first match wins; one whose count has reached 0 is
    // skipped. A fault without server, group or user applies to any, and its server compares
    // without leading backslashes.
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (it->entry != entry || it->times == 0) continue;
        if (it->server && !SameName(StripBackslashes(*it->server), serverName)) continue;
        if (!matches(it->group, group) || !matches(it->user, user)) continue;
        std::uint32_t status = it->status;
        // Only a positive count is used up: a count of 1 answers this call and the fault is
        // skipped from then on.
        if (it->times > 0) --it->times;
        return status;
    }
    return std::nullopt;
}

void Host::logCall(std::string entry, std::vector<std::string> args)
{
    // Calls are stored only while recordCalls is set, so countCalls sees only those.
    if (recordCalls) calls_.push_back(CallRecord{std::move(entry), std::move(args)});
}

// Entry names compare exactly, letter case included.
std::size_t Host::countCalls(const std::string& entry) const
{
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [&](const CallRecord& c) { return c.entry == entry; }));
}

}  // namespace host

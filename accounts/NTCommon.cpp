#include "accounts/NTCommon.h"

#include "platform/win/Kernel32.h"
#include "platform/win/Security.h"
#include "sysapi/SystemApi.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr int kMaxSubAuthorities = 8;
constexpr int kMaxApiName = 255; // a single name at the system interfaces
constexpr DWORD kDomainBufferSize = 256;
// A revision, a count, an authority and at most 15 sub-authorities.
constexpr DWORD kMaxSidSize = 8 + 15 * 4;

bool IsDelimiter(unsigned char C, const AnsiString& Delims) {
    return Delims.find(static_cast<char>(C)) != AnsiString::npos;
}

std::size_t CharLength(const AnsiString& S, std::size_t I) {
    return CharLengthAt(S, I);
}

bool DelimiterAt(const AnsiString& S, std::size_t I, const AnsiString& Delims) {
    return CharLength(S, I) == 1 && IsDelimiter(static_cast<unsigned char>(S[I]), Delims);
}

// Calls Walk(start) for each word's first byte until it returns false.
template <typename Walk>
void ForEachWord(const AnsiString& S, const AnsiString& Delims, Walk walk) {
    std::size_t i = 0;
    while (i < S.size()) {
        while (i < S.size() && DelimiterAt(S, i, Delims))
            ++i;
        if (i >= S.size())
            return;
        if (!walk(i))
            return;
        while (i < S.size() && !DelimiterAt(S, i, Delims))
            i += CharLength(S, i);
    }
}

// A heap copy of a SID that the system handed out.
PSID CopyOfSid(PSID Sid) {
    DWORD length = GetLengthSid(Sid);
    auto copy = new BYTE[length];
    if (!CopySid(length, copy, Sid)) {
        delete[] copy;
        return nullptr;
    }
    return copy;
}

AnsiString WideToAnsi(LPCWSTR Text, int Length) {
    if (!Text || Length <= 0)
        return AnsiString();
    int bytes = WideCharToMultiByte(CP_ACP, 0, Text, Length, nullptr, 0, nullptr, nullptr);
    AnsiString result(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, Text, Length, result.data(), bytes, nullptr, nullptr);
    return result;
}

// Reads a word of a SID text as a number between 0 and Max; false for anything else.
bool ReadNumber(const AnsiString& Word, long long Max, DWORD& Value) {
    int number = 0;
    try {
        number = StrToInt(Word);
    } catch (const EConvertError&) {
        return false;
    }
    if (number < 0 || number > Max)
        return false;
    Value = static_cast<DWORD>(number);
    return true;
}

bool BuildSid(const AnsiString& Text, PSID& Sid) {
    if (Text.find("S-") == AnsiString::npos)
        return false;
    int words = CountWords(Text, "-");
    if (words < 4)
        return false;
    DWORD authorityByte = 0;
    if (!ReadNumber(NthWord(3, Text, "-"), 255, authorityByte))
        return false;
    SID_IDENTIFIER_AUTHORITY authority{{0, 0, 0, 0, 0, static_cast<BYTE>(authorityByte)}};
    int count = words - 3;
    DWORD subs[kMaxSubAuthorities] = {};
    for (int i = 0; i < count && i < kMaxSubAuthorities; ++i) {
        if (!ReadNumber(NthWord(4 + i, Text, "-"), std::numeric_limits<int>::max(), subs[i])) {
            return false;
        }
    }
    // A count beyond a byte still has to reach the system as too many, not wrap round.
    BYTE countByte = static_cast<BYTE>(count > 255 ? 255 : count);
    PSID built = nullptr;
    if (!AllocateAndInitializeSid(&authority, countByte, subs[0], subs[1], subs[2], subs[3],
                                  subs[4], subs[5], subs[6], subs[7], &built)) {
        return false;
    }
    try {
        Sid = CopyOfSid(built);
    } catch (...) {
        FreeSid(built);
        throw;
    }
    FreeSid(built);
    return Sid != nullptr;
}

} // namespace

// ---- Words --------------------------------------------------------------------------------------

int CountWords(const AnsiString& S, const AnsiString& Delims) {
    int count = 0;
    ForEachWord(S, Delims, [&](std::size_t) {
        ++count;
        return true;
    });
    return count;
}

int WordStartPos(int N, const AnsiString& S, const AnsiString& Delims) {
    if (N <= 0)
        return 0;
    int count = 0;
    int position = 0;
    ForEachWord(S, Delims, [&](std::size_t start) {
        if (++count < N)
            return true;
        position = static_cast<int>(start) + 1;
        return false;
    });
    return position;
}

AnsiString NthWord(int N, const AnsiString& S, const AnsiString& Delims) {
    int position = WordStartPos(N, S, Delims);
    if (position == 0)
        return AnsiString();
    std::size_t start = static_cast<std::size_t>(position - 1);
    std::size_t end = start;
    while (end < S.size() && !DelimiterAt(S, end, Delims))
        end += CharLength(S, end);
    return S.substr(start, end - start);
}

// ---- SIDs ---------------------------------------------------------------------------------------

void FreeSidCopy(PSID Sid) {
    delete[] static_cast<BYTE*>(Sid);
}

bool SidToText(PSID Sid, AnsiString& Text) {
    Text.clear();
    if (IsNT5()) {
        LPWSTR system = nullptr;
        if (!ConvertSidToStringSidW(Sid, &system))
            return false;
        try {
            Text = ApiBufferToString(system);
        } catch (...) {
            LocalFree(system);
            throw;
        }
        LocalFree(system);
        return true;
    }
    if (!IsValidSid(Sid))
        return false;
    BYTE revision = *static_cast<const BYTE*>(Sid);
    PSID_IDENTIFIER_AUTHORITY authority = GetSidIdentifierAuthority(Sid);
    BYTE count = *GetSidSubAuthorityCount(Sid);
    // Written into one buffer: every user row shows a SID.
    char text[2 + 4 + 4 + 255 * 11];
    char* end = text;
    const auto number = [&](DWORD value) {
        end = std::to_chars(end, text + sizeof text, value).ptr;
        *end++ = '-';
    };
    *end++ = 'S';
    *end++ = '-';
    number(revision);
    number(authority->Value[5]);
    for (DWORD i = 0; i < count; ++i)
        number(*GetSidSubAuthority(Sid, i));
    Text.assign(text, static_cast<std::size_t>(end - text) - 1);
    return true;
}

bool TextToSid(const AnsiString& Text, PSID& Sid) {
    Sid = nullptr;
    if (!IsNT5OrLater())
        return BuildSid(Text, Sid);
    WCHAR buffer[kMaxApiName + 1];
    StringToApiBuffer(Text, buffer, kMaxApiName + 1);
    PSID system = nullptr;
    if (!ConvertStringSidToSidW(buffer, &system))
        return false;
    try {
        Sid = CopyOfSid(system);
    } catch (...) {
        LocalFree(system);
        throw;
    }
    LocalFree(system);
    return Sid != nullptr;
}

void SplitAccountName(const AnsiString& Text, AnsiString& Domain, AnsiString& Name) {
    // Without a backslash byte anywhere (not even a second byte) there is one word at most.
    if (Text.find('\\') == AnsiString::npos || CountWords(Text, "\\") < 2) {
        Domain.clear();
        Name = Text;
        return;
    }
    Domain = NthWord(1, Text, "\\");
    Name = NthWord(2, Text, "\\");
}

PSID AccountNameToSid(const AnsiString& Machine, const AnsiString& AccountName,
                      AnsiString& DomainName) {
    AnsiString domainPart, namePart;
    SplitAccountName(AccountName, domainPart, namePart);
    TSidStore* store = GlobalSidStore();
    if (store) {
        if (PSID cached = store->FindByName(namePart, domainPart))
            return CopyOfSid(cached);
    }

    LPCSTR system = Machine.empty() ? nullptr : Machine.c_str();
    char domain[kDomainBufferSize] = {};
    DWORD domainSize = kDomainBufferSize;
    // Room for the largest SID there is, so that one call answers: a fill asks this for every
    // row. A system that still wants more is asked again with the size it gave.
    BYTE sidBuffer[kMaxSidSize];
    DWORD sidSize = kMaxSidSize;
    SID_NAME_USE use;
    PSID result = nullptr;
    BOOL found = LookupAccountNameA(system, AccountName.c_str(), sidBuffer, &sidSize, domain,
                                    &domainSize, &use);
    if (found) {
        result = new BYTE[sidSize];
        std::memcpy(result, sidBuffer, sidSize);
    } else if (GetLastError() == ERROR_INSUFFICIENT_BUFFER && sidSize > kMaxSidSize) {
        result = new BYTE[sidSize];
        domainSize = kDomainBufferSize;
        if (!LookupAccountNameA(system, AccountName.c_str(), result, &sidSize, domain, &domainSize,
                                &use)) {
            FreeSidCopy(result);
            result = nullptr;
        }
    }
    DWORD error = GetLastError();
    // The name may be a SID in its text form.
    bool fromText = error == ERROR_NONE_MAPPED && !result && TextToSid(AccountName, result);
    if (!fromText)
        SetLastError(error);
    DomainName = AnsiString(domain, strnlen(domain, kDomainBufferSize));
    // Owned here until handed out, so that a failure while storing it frees it.
    std::unique_ptr<BYTE[]> owned(static_cast<BYTE*>(result));
    // A bare name is asked of the system every time; its answer is kept once per name, so the
    // store does not grow with every look-up, and replaces an older one that differs (an
    // account deleted and created again under its name), which the qualified name then finds.
    if (result && store)
        store->Put(result, GetLengthSid(result), namePart, DomainName);
    return owned.release();
}

// ---- Domain controller and primary domain ----------------------------------------------------

AnsiString GetPrimaryDCName() {
    LPBYTE buffer = nullptr;
    NET_API_STATUS status = NetGetDCName(nullptr, nullptr, &buffer);
    AnsiString name;
    try {
        CheckNetStatus(status);
        name = ApiBufferToString(buffer);
    } catch (...) {
        if (buffer)
            NetApiBufferFree(buffer);
        throw;
    }
    if (buffer)
        NetApiBufferFree(buffer);
    return name;
}

namespace {

// One piece of Server's security-authority policy: a domain name of the information class
// Info, taken by Name from the returned record.
template <typename Info>
AnsiString QueryPolicyDomainName(const AnsiString& Server, POLICY_INFORMATION_CLASS Class,
                                 LSA_UNICODE_STRING Info::*Name) {
    AnsiString result;
    LSA_UNICODE_STRING serverName = StringToLsaString(Server);
    LSA_OBJECT_ATTRIBUTES attributes;
    std::memset(&attributes, 0, sizeof attributes);
    LSA_HANDLE policy = nullptr;
    Info* info = nullptr;
    // Each release is tried even when an earlier one fails.
    auto release = [&] {
        std::unique_ptr<char16_t[]> name(serverName.Buffer);
        try {
            if (info)
                LsaFreeMemory(info);
        } catch (...) {
            if (policy)
                LsaClose(policy);
            throw;
        }
        if (policy)
            LsaClose(policy);
    };
    try {
        CheckNTStatus(
            LsaOpenPolicy(&serverName, &attributes, POLICY_VIEW_LOCAL_INFORMATION, &policy));
        CheckNTStatus(LsaQueryInformationPolicy(policy, Class, reinterpret_cast<PVOID*>(&info)));
        const LSA_UNICODE_STRING& text = info->*Name;
        result = WideToAnsi(text.Buffer, text.Length / 2);
    } catch (...) {
        release();
        throw;
    }
    release();
    return result;
}

} // namespace

AnsiString GetPrimaryDomainName(const AnsiString& Server) {
    return QueryPolicyDomainName<POLICY_PRIMARY_DOMAIN_INFO>(Server, PolicyPrimaryDomainInformation,
                                                             &POLICY_PRIMARY_DOMAIN_INFO::Name);
}

AnsiString GetAccountDomainName(const AnsiString& Server) {
    return QueryPolicyDomainName<POLICY_ACCOUNT_DOMAIN_INFO>(
        Server, PolicyAccountDomainInformation, &POLICY_ACCOUNT_DOMAIN_INFO::DomainName);
}

AnsiString GetCurrentDomainName() {
    return GetPrimaryDomainName(GetPrimaryDCName());
}

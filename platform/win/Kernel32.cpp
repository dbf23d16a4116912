/*
 * Stands in for the kernel functions, working on the state of the installed host. Module handles
 * are numbers derived from a library's position in the host's list. GetProcAddress answers from
 * the export lists of the other entry points, and gives a do-nothing entry for names a library
 * exports but nothing implements. The last error, the call log, injected faults and tracked memory
 * all live in the host, so every function here reads and writes the same state. Text conversion
 * tries an ASCII shortcut first, then the codec module for the code pages it serves, then cached
 * iconv converters.
 */
#include "platform/win/Kernel32.h"

#include "platform/win/Codecs.h"
#include "platform/win/HostAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <map>
#include <string>
#include <utility>

using win::H;

// ---- Libraries --------------------------------------------------------------------------

namespace {

// Library i gets handle kFirstModule + i * kModuleStep, so the third library (index 2) gets
// 0x10020. LibraryOf inverts this. Handle 0 is below the first, so it stays free as LoadLibraryA's
// failure result.
constexpr HMODULE kFirstModule = 0x10000;
constexpr HMODULE kModuleStep = 0x10;

// Returned for names a library exports but nothing here implements, so the caller still gets a
// non-null address; calling it does nothing.
void UnimplementedEntry() {}

const std::map<std::string, FARPROC>& Implemented()
{
    // Built once, on the first call, and keyed by name alone. When two lists export the same name,
    // the later list in this order wins.
    static const std::map<std::string, FARPROC> table = [] {
        std::map<std::string, FARPROC> t;
        for (auto list : {win::NetApiExports(), win::AdvApiExports(), win::WtsApiExports()}) {
            for (const auto& e : list) t[e.name] = e.proc;
        }
        return t;
    }();
    return table;
}

const host::Library* LibraryOf(HMODULE module)
{
    const auto& libs = H().libraries;
    // Rejects handles below the first one and handles between steps: 0x10025 leaves 0x25 % 0x10 =
    // 5, so it gives null. A handle past the end of the library list is null too.
    if (module < kFirstModule || (module - kFirstModule) % kModuleStep != 0) return nullptr;
    std::size_t index = (module - kFirstModule) / kModuleStep;
    return index < libs.size() ? &libs[index] : nullptr;
}

// Compares ASCII letters without regard to case and every other byte exactly. Lengths must match,
// so a name written with an extension never matches the same name without one.
bool SameLibraryName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR lpLibFileName)
{
    // A null name becomes empty text, which matches only a library listed with an empty name.
    std::string name = lpLibFileName ? lpLibFileName : "";
    H().logCall("LoadLibraryA", {name});
    const auto& libs = H().libraries;
    // The first library whose name matches wins. No reference is counted, so repeated loads of one
    // name give the same handle.
    for (std::size_t i = 0; i < libs.size(); ++i) {
        if (SameLibraryName(libs[i].name, name)) return kFirstModule + i * kModuleStep;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    std::string name = lpProcName ? lpProcName : "";
    const host::Library* lib = LibraryOf(hModule);
    // An unknown handle is logged with an empty library name.
    H().logCall("GetProcAddress", {lib ? lib->name : std::string(), name});
    if (!lib) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A name the library does not list fails even when another library implements it. A listed
    // name is then looked up in the shared table by name alone.
    if (!lib->exports.count(name)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    auto it = Implemented().find(name);
    return it != Implemented().end() ? it->second : win::AsProc(&UnimplementedEntry);
}

BOOL FreeLibrary(HMODULE hLibModule)
{
    const host::Library* lib = LibraryOf(hLibModule);
    H().logCall("FreeLibrary", {lib ? lib->name : std::string()});
    if (!lib) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Nothing was counted at load, so any valid handle succeeds and stays usable afterwards.
    return TRUE;
}

// ---- Version and last error -------------------------------------------------------------

BOOL GetVersionExA(OSVERSIONINFOA* info)
{
    // Asked before almost every text conversion, so the common path stays short.
    host::Host& h = H();
    // Logging is skipped unless calls are recorded, and the fault lookup is skipped unless some
    // fault is set.
    if (h.recordCalls) h.logCall("GetVersionExA");
    if (!h.faults.empty()) {
        if (auto status = h.faultFor("GetVersionExA")) {
            SetLastError(*status);
            return FALSE;
        }
    }
    // Only the exact size of the plain structure is accepted. Null or any other size, larger ones
    // included, fails with ERROR_INSUFFICIENT_BUFFER.
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const auto& m = h.machine;
    info->dwMajorVersion = m.majorVersion;
    info->dwMinorVersion = m.minorVersion;
    info->dwBuildNumber = m.buildNumber;
    // Any family other than NT is reported as the 95 family's platform.
    info->dwPlatformId = m.family == host::OsFamily::NT ? VER_PLATFORM_WIN32_NT : VER_PLATFORM_WIN32_WINDOWS;
    info->szCSDVersion[0] = '\0';  // no service pack
    return TRUE;
}

// One value in the host serves every caller, and each SetLastError replaces it.
void SetLastError(DWORD dwErrCode) { H().lastError = dwErrCode; }
DWORD GetLastError() { return H().lastError; }

// ---- System messages ----------------------------------------------------------------------

namespace {

const std::map<DWORD, const char*>& SystemMessages()
{
    // Keyed by message id. An id missing here makes FormatMessageA fail with
    // ERROR_MR_MID_NOT_FOUND.
    static const std::map<DWORD, const char*> table = {
        {0, "The operation completed successfully."},
        {2, "The system cannot find the file specified."},
        {5, "Access is denied."},
        {6, "The handle is invalid."},
        {8, "Not enough storage is available to process this command."},
        {38, "Reached the end of the file."},
        {53, "The network path was not found."},
        {58, "The specified server cannot perform the requested operation."},
        {87, "The parameter is incorrect."},
        {111, "The file name is too long."},
        {120, "This function is not supported on this system."},
        {122, "The data area passed to a system call is too small."},
        {124, "The system call level is not correct."},
        {126, "The specified module could not be found."},
        {127, "The specified procedure could not be found."},
        {234, "More data is available."},
        {317,
         "The system cannot find message text for message number 0x%1 in the message file for %2."},
        {1113, "No mapping for the Unicode character exists in the target multi-byte code page."},
        {1244, "The operation being requested was not performed because the user has not been authenticated."},
        {1219,
         "Multiple connections to a server or shared resource by the same user, using more than one user "
         "name, are not allowed. Disconnect all previous connections to the server or shared resource and "
         "try again."},
        {1317, "The specified account does not exist."},
        {1326, "The user name or password is incorrect."},
        {1328, "Your account has time restrictions that keep you from signing in right now."},
        {1329, "This user isn't allowed to sign in to this computer."},
        {1330, "The password for this account has expired."},
        {1331, "This user can't sign in because this account is currently disabled."},
        {1332, "No mapping between account names and security IDs was done."},
        {1337, "The security ID structure is invalid."},
        {1376, "The specified local group does not exist."},
        {1377, "The specified account name is not a member of the group."},
        {1378, "The specified account name is already a member of the group."},
        {1379, "The specified local group already exists."},
        {1387,
         "A member could not be added to or removed from the local group because the member does not exist."},
        {1722, "The RPC server is unavailable."},
        {1793, "The user's account has expired."},
        {1907, "The user's password must be changed before signing in."},
        {1909, "The referenced account is currently locked out and may not be logged on to."},
        {2250, "This network connection does not exist."},
        {0x80090325u, "The certificate chain was issued by an authority that is not trusted."},
    };
    return table;
}

}  // namespace

DWORD FormatMessageA(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD, LPSTR lpBuffer, DWORD nSize, void*)
{
    // Source, language and arguments are ignored; only the id selects a text.
    H().logCall("FormatMessageA", {std::to_string(dwMessageId)});
    auto it = SystemMessages().find(dwMessageId);
    // A missing system flag fails the same way as an unknown id.
    if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || it == SystemMessages().end()) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    // Example: id 5 gives "Access is denied." plus "\r\n", which is 19 bytes. The caller's buffer
    // then needs nSize of at least 20, and the result is 19.
    std::string text = std::string(it->second) + "\r\n";
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        if (!lpBuffer) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // lpBuffer is then the address of the pointer that receives a LocalAlloc block.
        auto block = static_cast<char*>(LocalAlloc(LMEM_ZEROINIT, text.size() + 1));
        // The block is tracked under the LocalFree releaser, so the caller must release it with
        // LocalFree.
        std::memcpy(block, text.c_str(), text.size() + 1);
        *reinterpret_cast<char**>(lpBuffer) = block;
        return static_cast<DWORD>(text.size());
    }
    // nSize counts bytes including the terminator. A short buffer gets nothing written.
    if (!lpBuffer || nSize < text.size() + 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpBuffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

// ---- Local memory -------------------------------------------------------------------------

HLOCAL LocalAlloc(UINT, std::size_t uBytes) { return win::AllocTracked(uBytes, host::Releaser::LocalFree); }

HLOCAL LocalFree(HLOCAL hMem)
{
    // LocalFree(null) does nothing and reports success.
    if (!hMem) return nullptr;
    // An unknown or already released block is left alone and handed back, which is the failure
    // result.
    if (!win::FreeTracked(hMem, host::Releaser::LocalFree)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    return nullptr;
}

// ---- Computer name ------------------------------------------------------------------------

BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize)
{
    H().logCall("GetComputerNameA");
    // The injected fault is checked before the sizes, so it wins even when the buffer is null.
    if (auto status = H().faultFor("GetComputerNameA")) {
        SetLastError(*status);
        return FALSE;
    }
    std::string name = win::ToAnsi(H().machine.computerName);
    // On a short or missing buffer, nSize receives the size with the terminator: a name "HOST"
    // sets 5. On success it receives the length without it, 4. A null nSize fails without writing
    // a size.
    if (!nSize || *nSize < name.size() + 1 || !lpBuffer) {
        if (nSize) *nSize = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    std::memcpy(lpBuffer, name.c_str(), name.size() + 1);
    *nSize = static_cast<DWORD>(name.size());
    return TRUE;
}

// ---- Code pages ---------------------------------------------------------------------------

UINT GetACP() { return H().machine.ansiCodePage; }

namespace {

std::string IconvName(UINT codePage)
{
    // Other code pages use iconv's "CP" names, so 932 becomes "CP932". Whether that name opens
    // depends on the iconv in use.
    if (codePage == CP_UTF8) return "UTF-8";
    return "CP" + std::to_string(codePage);
}

// Converters are opened once per direction and code page (opening one is costly) and
// closed at exit.
class ConverterCache {
  public:
    ~ConverterCache()
    {
        for (auto& [key, cd] : open_) {
            // A failed open is cached as (iconv_t)-1 and is not closed.
            if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
        }
    }
    iconv_t get(UINT codePage, bool toWide)
    {
        auto key = std::make_pair(codePage, toWide);
        auto it = open_.find(key);
        if (it != open_.end()) return it->second;
        iconv_t cd = toWide ? iconv_open("UTF-16LE", IconvName(codePage).c_str())
                            : iconv_open(IconvName(codePage).c_str(), "UTF-16LE");
        open_.emplace(key, cd);
        return cd;
    }

  private:
    std::map<std::pair<UINT, bool>, iconv_t> open_;
};

iconv_t Converter(UINT codePage, bool toWide)
{
    // Created on first use and destroyed at program exit, which closes the converters.
    static ConverterCache cache;
    return cache.get(codePage, toWide);
}

// Only CP_ACP is mapped, to the host's code page. Every other value goes through unchanged.
UINT ResolveCodePage(UINT codePage) { return codePage == CP_ACP ? GetACP() : codePage; }

// Runs iconv over the whole input, replacing what cannot be converted: `replace` gives the
// bytes to emit and how many input bytes to skip.
template <typename Replace>
bool ConvertAll(iconv_t cd, const char* in, std::size_t inBytes, std::string& out, Replace replace)
{
    // Cached converters are shared between calls, so their shift state is reset before each use.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    std::size_t left = inBytes;
    char buffer[1024];
    while (left > 0) {
        char* dst = buffer;
        std::size_t room = sizeof buffer;
        std::size_t r = iconv(cd, &src, &left, &dst, &room);
        // Converted bytes are appended after each iconv call, even when it stopped early.
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (r == static_cast<std::size_t>(-1)) {
            // E2BIG only means the local buffer filled up; the loop goes on with an empty buffer.
            if (errno == E2BIG) continue;
            if (errno == EILSEQ || errno == EINVAL) {
                auto [bytes, skip] = replace(src, left);
                out += bytes;
                // The skip is clamped to what is left, so a replacement never moves past the end
                // of the input.
                skip = std::min(skip, left);
                src += skip;
                left -= skip;
                continue;
            }
            // Any other error ends the conversion, leaving what was converted so far in out.
            return false;
        }
    }
    return true;
}

}  // namespace

int MultiByteToWideChar(UINT CodePage, DWORD, LPCSTR src, int srcLen, LPWSTR dst, int dstLen)
{
    UINT cp = ResolveCodePage(CodePage);
    // Flags are ignored. Null input, a negative output size, or a positive size with no output all
    // fail before the code page is looked at.
    if (!src || dstLen < 0 || (dstLen > 0 && !dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Any negative length takes the string up to and including its terminator: "ab" with -1 gives
    // 3 bytes.
    std::size_t bytes = srcLen < 0 ? std::strlen(src) + 1 : static_cast<std::size_t>(srcLen);
    // Names are mostly plain ASCII, which every supported code page keeps as it is.
    if (std::all_of(src, src + bytes, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        if (dstLen == 0) return static_cast<int>(bytes);
        if (bytes > static_cast<std::size_t>(dstLen)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::copy(src, src + bytes, dst);
        return static_cast<int>(bytes);
    }
    // An undecodable byte becomes the code page's default character, as the system does.
    const char16_t fallback = cp == 932 ? u'\x30FB' : u'\xFFFD';
    // Code pages the codec module serves are decoded there with the same fallback; the rest go to
    // iconv.
    if (win::codec::Serves(cp)) {
        const std::u16string wide = win::codec::Decode(cp, std::string_view(src, bytes), fallback);
        const int chars = static_cast<int>(wide.size());
        if (dstLen == 0) return chars;
        if (chars > dstLen) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::copy(wide.begin(), wide.end(), dst);
        return chars;
    }
    iconv_t cd = Converter(cp, true);
    // A code page that iconv cannot open fails with ERROR_INVALID_PARAMETER.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string out;
    // Each rejected byte is skipped on its own. It adds the fallback's two bytes, which make one
    // UTF-16 unit.
    ConvertAll(cd, src, bytes, out, [&](const char*, std::size_t) {
        return std::make_pair(std::string(reinterpret_cast<const char*>(&fallback), 2), std::size_t{1});
    });
    // out holds UTF-16LE bytes, two per unit, so halving it gives the unit count.
    int chars = static_cast<int>(out.size() / 2);
    if (dstLen == 0) return chars;
    if (chars > dstLen) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, out.data(), out.size());
    return chars;
}

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// UTF-16 units of the character at src[0]: 2 only for a high surrogate followed by a low one.
std::size_t UnitsOfCharacter(const char16_t* src, std::size_t left)
{
    // A lone surrogate of either kind counts as one unit.
    return left >= 2 && IsHighSurrogate(src[0]) && IsLowSurrogate(src[1]) ? 2 : 1;
}

// Converts to the code page; what cannot be encoded becomes `replacement`.
std::string Encode(iconv_t cd, const char16_t* src, std::size_t chars, const std::string& replacement,
                   bool& replaced)
{
    std::string out;
    // Input is measured in bytes, two per UTF-16 unit. On a character it cannot encode, the
    // callback looks at up to four bytes so that a surrogate pair is skipped whole. A pair skips 4
    // bytes for one replacement; anything else skips 2.
    ConvertAll(cd, reinterpret_cast<const char*>(src), chars * 2, out, [&](const char* at, std::size_t left) {
        replaced = true;
        char16_t units[2] = {};
        std::memcpy(units, at, std::min<std::size_t>(left, 4));
        return std::make_pair(replacement, 2 * UnitsOfCharacter(units, left / 2));
    });
    return out;
}

// True when the bytes decode to exactly the given characters.
bool DecodesTo(iconv_t back, const std::string& bytes, const char16_t* src, std::size_t chars)
{
    std::string wide;
    bool failed = false;
    // Any byte that does not decode marks the round trip as failed.
    ConvertAll(back, bytes.data(), bytes.size(), wide, [&](const char*, std::size_t) {
        failed = true;
        return std::make_pair(std::string(), std::size_t{1});
    });
    // The round trip holds only when the decoded bytes equal the input units exactly, two bytes
    // per unit.
    return !failed && wide.size() == chars * 2 && std::memcmp(wide.data(), src, wide.size()) == 0;
}

// Without best fit: every character that the code page would give back as another character
// (U+00A5 comes back from 0x5C as a backslash in code page 932) becomes the replacement.
std::string EncodeExactly(iconv_t cd, iconv_t back, const char16_t* src, std::size_t chars,
                          const std::string& replacement, bool& replaced)
{
    bool any = false;
    // First, one pass over the whole text. If nothing was replaced and the result decodes back to
    // the input, it is the answer.
    std::string whole = Encode(cd, src, chars, replacement, any);
    if (!any && DecodesTo(back, whole, src, chars)) return whole;
    std::string out;
    // Otherwise each character is encoded alone, so only the characters that changed are replaced
    // and their neighbours are kept.
    for (std::size_t i = 0; i < chars;) {
        const std::size_t units = UnitsOfCharacter(src + i, chars - i);
        bool lost = false;
        std::string one = Encode(cd, src + i, units, replacement, lost);
        // A character is replaced when it could not be encoded or when it does not come back as
        // itself.
        if (lost || !DecodesTo(back, one, src + i, units)) {
            one = replacement;
            replaced = true;
        }
        out += one;
        i += units;
    }
    return out;
}

}  // namespace

int WideCharToMultiByte(UINT CodePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, BOOL* usedDefault)
{
    UINT cp = ResolveCodePage(CodePage);
    // Parameters are checked before the UTF-8 rules, with the same tests as in
    // MultiByteToWideChar.
    if (!src || dstLen < 0 || (dstLen > 0 && !dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // For UTF-8, any nonzero flag fails with ERROR_INVALID_FLAGS. A default character or a
    // usedDefault pointer, even one that would go unused, fails with ERROR_INVALID_PARAMETER.
    if (cp == CP_UTF8) {
        // UTF-8 encodes every character: it has no default character and nothing to fit.
        if (flags != 0) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        if (defaultChar || usedDefault) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    // Any negative length counts the terminator: u"ab" with -1 gives 3 units.
    std::size_t chars = srcLen < 0 ? std::char_traits<char16_t>::length(src) + 1 : static_cast<std::size_t>(srcLen);
    // Cleared first, so any path that replaces nothing reports FALSE.
    if (usedDefault) *usedDefault = FALSE;
    // ASCII units become single bytes directly, before the code page is checked.
    if (std::all_of(src, src + chars, [](char16_t c) { return c < 0x80; })) {
        if (dstLen == 0) return static_cast<int>(chars);
        if (chars > static_cast<std::size_t>(dstLen)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::transform(src, src + chars, dst, [](char16_t c) { return static_cast<char>(c); });
        return static_cast<int>(chars);
    }
    // The whole default string is the replacement, so a multi-byte default adds several bytes per
    // replaced character. Without a default the replacement is "?".
    const std::string replacement = defaultChar ? std::string(defaultChar) : std::string("?");
    bool replaced = false;
    std::string out;
    if (win::codec::Serves(cp)) {
        out = win::codec::Encode(cp, std::u16string_view(src, chars),
                                 (flags & WC_NO_BEST_FIT_CHARS) != 0, replacement, replaced);
    } else {
        iconv_t cd = Converter(cp, false);
        // The reverse converter is needed only for the round-trip check. Otherwise back is cd, so
        // the test below checks only the open that is used.
        iconv_t back = (flags & WC_NO_BEST_FIT_CHARS) ? Converter(cp, true) : cd;
        if (cd == reinterpret_cast<iconv_t>(-1) || back == reinterpret_cast<iconv_t>(-1)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        out = (flags & WC_NO_BEST_FIT_CHARS)
                  ? EncodeExactly(cd, back, src, chars, replacement, replaced)
                  : Encode(cd, src, chars, replacement, replaced);
    }
    // replaced is set by whichever path converted the text.
    if (usedDefault && replaced) *usedDefault = TRUE;
    // n counts bytes. With dstLen 0 it is the size to allocate, and it includes a terminator only
    // when the input length counted one.
    int n = static_cast<int>(out.size());
    if (dstLen == 0) return n;
    if (n > dstLen) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, out.data(), out.size());
    return n;
}

/*
 * Reads whole configuration files through the POSIX calls and supplies the small ASCII helpers
 * that the smb.conf and krb5.conf readers share. A missing file yields nullopt; any other open or
 * read failure throws UnreadableConfig with strerror's text.
 */
#include "platform/host/machine/ConfigFile.h"

#include "platform/host/machine/DiscoveryError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace host::machine {

std::optional<std::string> ReadConfigFile(const std::string& path)
{
    auto fail = [&](int error) {
        return DiscoveryError(DiscoveryError::Kind::UnreadableConfig,
                              "cannot read " + path + ": " + std::strerror(error));
    };
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw fail(errno);
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried instead of being reported as a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved first because close may overwrite it before the error is built.
            int error = errno;
            close(fd);
            throw fail(error);
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

std::string TrimBlanks(const std::string& text)
{
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    // Example: "  a b \n" gives first 2 and last 4, so substr(2, 3) is "a b"; an all-blank text
    // returns "".
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Only the bytes A to Z change, whatever the locale, so bytes of multibyte characters pass through
// untouched.
std::string LowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string UpperAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

} // namespace host::machine

#pragma once
// Account names on Linux are bytes in the locale's character set. The host keeps names as
// UTF-16, so they are decoded here; bytes that are not valid in that character set are kept
// as lone low surrogates (U+DC80 + byte), which no valid text contains, so an undecodable
// name stays distinct and is never taken for another account.

#include <array>
#include <string>
#include <string_view>

namespace host::nss {

// The character set of the current LC_CTYPE locale (nl_langinfo(CODESET)).
std::string CurrentCharset();

// Decodes names in one character set; opened once for a whole listing.
class NameDecoder {
  public:
    // Throws std::runtime_error when the character set is unknown to iconv.
    explicit NameDecoder(const std::string& charset);
    ~NameDecoder();
    NameDecoder(const NameDecoder&) = delete;
    NameDecoder& operator=(const NameDecoder&) = delete;

    std::u16string operator()(std::string_view bytes) const;

  private:
    // Bytes below 0x80 that decode on their own to the same code point: a name of such bytes
    // alone, as most are, is widened without the converter.
    std::array<bool, 128> plain_{};
    void* cd_;
};

// False when the text holds an escaped byte, i.e. it came from a name the character set
// could not decode.
bool IsExactText(std::u16string_view text);

} // namespace host::nss

#pragma once
// A SAX handler that writes down every event it is given, so that the quick JSON reader can be
// compared with the library's parser event by event.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

class JsonEventLog {
  public:
    using json = nlohmann::json;

    bool null() { return add("null"); }
    bool boolean(bool v) { return add(v ? "true" : "false"); }
    bool number_integer(json::number_integer_t v) { return add("int " + std::to_string(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return add("uint " + std::to_string(v)); }
    bool number_float(json::number_float_t, const json::string_t& text) {
        return add("float " + text);
    }
    bool string(json::string_t& v) { return add("string " + v); }
    bool binary(json::binary_t&) { return add("binary"); }
    bool start_object(std::size_t size) { return add("{ " + std::to_string(size)); }
    bool key(json::string_t& v) { return add("key " + v); }
    bool end_object() { return add("}"); }
    bool start_array(std::size_t size) { return add("[ " + std::to_string(size)); }
    bool end_array() { return add("]"); }
    template <class Exception> bool parse_error(std::size_t, const std::string&, const Exception&) {
        add("error");
        return false;
    }

    std::vector<std::string> events;

  private:
    bool add(std::string event) {
        events.push_back(std::move(event));
        return true;
    }
};

// The events of the library's parser, and whether it accepted the text.
inline bool LibraryEvents(const std::string& text, JsonEventLog& log) {
    return nlohmann::json::sax_parse(text, &log);
}

// The deepest nesting of arrays and objects in the events.
inline std::size_t DepthOf(const JsonEventLog& log) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    for (const std::string& event : log.events) {
        if (event[0] == '{' || event[0] == '[') {
            deepest = std::max(deepest, ++depth);
        } else if (event == "}" || event == "]") {
            --depth;
        }
    }
    return deepest;
}

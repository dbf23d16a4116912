#pragma once
// What a store learnt while reading that the user should know although nothing failed: lock
// states it could not read, members it left out, a bound a server reached. Texts are UTF-8
// and end without a full stop or line break.
//
// The handler (standard error, in the program) hears each distinct text once per process.
// A collector hears every report made while it lives, so a view can show the notices of its
// own fill in its status line, also when a later fill repeats one.

#include <functional>
#include <string>
#include <vector>

namespace Notices {

using Handler = std::function<void(const std::string& Text)>;
Handler SetHandler(Handler fn); // gives the previous one; empty: nothing is said
void Report(const std::string& Text);

} // namespace Notices

class TNoticeCollector {
  public:
    TNoticeCollector();
    ~TNoticeCollector();
    TNoticeCollector(const TNoticeCollector&) = delete;
    TNoticeCollector& operator=(const TNoticeCollector&) = delete;

    // The distinct texts reported since it was made, in order.
    const std::vector<std::string>& Texts() const { return texts_; }
    void Add(const std::string& Text);

  private:
    std::vector<std::string> texts_;
};

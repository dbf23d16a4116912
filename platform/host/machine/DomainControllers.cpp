/*
 * Finds a domain's controllers by querying DNS for the controller SRV name, parsing the answer and
 * ordering the records for trying. FindDomainControllers builds the name and calls QuerySrv.
 * QuerySrv opens a Resolver for a single query and hands the raw answer to ParseSrvAnswer.
 * FindDomainControllers then rejects a lone "." target and orders the rest with OrderSrv. Query
 * errors are rethrown with the domain in the message, keeping their kind.
 */
#include "platform/host/machine/DomainControllers.h"

#include "platform/host/machine/DiscoveryError.h"

#include <algorithm>
#include <arpa/nameser.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <random>
#include <resolv.h>

namespace host::machine {

namespace {

// res_nclose on every path: it frees what res_ninit allocated.
class Resolver {
  public:
    explicit Resolver(const ResolverSettings& settings)
    {
        std::memset(&state_, 0, sizeof state_);
        if (res_ninit(&state_) != 0) {
            throw DiscoveryError(DiscoveryError::Kind::ResolverFailed,
                                 "cannot set up the resolver from /etc/resolv.conf");
        }
        // Settings below 1 are raised to 1, so a zero or negative setting still gives one attempt
        // with a one-second wait.
        state_.retrans = std::max(1, settings.timeoutSeconds);
        state_.retry = std::max(1, settings.attempts);
    }
    ~Resolver() { res_nclose(&state_); }
    // Copies are deleted because each copy's destructor would close the same resolver state again.
    Resolver(const Resolver&) = delete;
    Resolver& operator=(const Resolver&) = delete;
    res_state get() { return &state_; }

  private:
    struct __res_state state_;
};

std::string WithoutTrailingDot(std::string name)
{
    // A lone "." is kept as it is, so FindDomainControllers can still recognise the "service not
    // offered" target.
    if (name.size() > 1 && name.back() == '.') name.pop_back();
    return name;
}

} // namespace

std::string DomainControllerRecord(const std::string& dnsDomain)
{
    return "_ldap._tcp.dc._msdcs." + WithoutTrailingDot(dnsDomain);
}

std::vector<SrvRecord> ParseSrvAnswer(const unsigned char* answer, int length, const std::string& name)
{
    ns_msg message;
    if (ns_initparse(answer, length, &message) != 0) {
        throw DiscoveryError(DiscoveryError::Kind::ResolverFailed,
                             "the DNS answer for " + name + " cannot be parsed");
    }
    std::vector<SrvRecord> records;
    const int count = ns_msg_count(message, ns_s_an);
    for (int i = 0; i < count; ++i) {
        ns_rr rr;
        if (ns_parserr(&message, ns_s_an, i, &rr) != 0) continue;
        // The answer may also carry the CNAMEs that led to the records.
        if (ns_rr_type(rr) != ns_t_srv || ns_rr_rdlen(rr) < 7) continue;
        const unsigned char* data = ns_rr_rdata(rr);
        SrvRecord record;
        record.priority = ns_get16(data);
        record.weight = ns_get16(data + 2);
        record.port = ns_get16(data + 4);
        char target[NS_MAXDNAME];
        // A target that cannot be expanded inside the message drops only that record.
        if (dn_expand(ns_msg_base(message), ns_msg_end(message), data + 6, target,
                      sizeof target) < 0) {
            continue;
        }
        record.target = WithoutTrailingDot(target);
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<SrvRecord> QuerySrv(const std::string& name, const ResolverSettings& settings)
{
    Resolver resolver(settings);
    std::vector<unsigned char> answer(65536);
    // Cleared so that a failure without a system error leaves 0, and the message then adds no
    // strerror text.
    errno = 0;
    int length = res_nquery(resolver.get(), name.c_str(), ns_c_in, ns_t_srv, answer.data(),
                            static_cast<int>(answer.size()));
    if (length < 0) {
        int error = errno;
        // HOST_NOT_FOUND and NO_DATA mean the name has no SRV record. Any other code, such as a
        // timeout or a server failure, is a resolver failure.
        switch (resolver.get()->res_h_errno) {
        case HOST_NOT_FOUND:
        case NO_DATA:
            throw DiscoveryError(DiscoveryError::Kind::NoController,
                                 "DNS has no SRV record " + name);
        default: {
            std::string why = error ? std::string(" (") + std::strerror(error) + ")" : "";
            throw DiscoveryError(
                DiscoveryError::Kind::ResolverFailed,
                "DNS query for the SRV record " + name +
                    " failed: no answer from the name servers of /etc/resolv.conf within " +
                    std::to_string(settings.timeoutSeconds) + " s and " +
                    std::to_string(settings.attempts) + " attempts, or a server failure" + why);
        }
        }
    }
    // res_nquery can report a length larger than the buffer when the answer was truncated;
    // clamping keeps the parse inside the buffer.
    length = std::min(length, static_cast<int>(answer.size()));
    std::vector<SrvRecord> records = ParseSrvAnswer(answer.data(), length, name);
    // An answer holding only CNAMEs or unusable records counts as no record at all.
    if (records.empty()) {
        throw DiscoveryError(DiscoveryError::Kind::NoController, "DNS has no SRV record " + name);
    }
    return records;
}

std::vector<SrvRecord> OrderSrv(std::vector<SrvRecord> records, const WeightPicker& pick)
{
    // Because the sort is stable, records keep their DNS order within one priority.
    std::stable_sort(records.begin(), records.end(),
                     [](const SrvRecord& a, const SrvRecord& b) { return a.priority < b.priority; });
    std::vector<SrvRecord> ordered;
    ordered.reserve(records.size());
    auto group = records.begin();
    while (group != records.end()) {
        auto groupEnd = std::find_if(group, records.end(), [&](const SrvRecord& r) {
            return r.priority != group->priority;
        });
        // Zero weights first, so they get a small chance of being chosen first.
        std::vector<SrvRecord> left(group, groupEnd);
        std::stable_partition(left.begin(), left.end(),
                              [](const SrvRecord& r) { return r.weight == 0; });
        // Worked example: weights 0, 10 and 30 give a total of 40 and a pick in 0..40. A pick of 0
        // takes the zero-weight record, 5 takes the weight-10 record, and 25 takes the weight-30
        // record. The chosen record is then removed, and the remaining records are drawn again
        // with the smaller total.
        while (!left.empty()) {
            std::uint32_t total = 0;
            for (const SrvRecord& r : left) total += r.weight;
            // The clamp keeps a picker that returns more than total within the running sum.
            const std::uint32_t chosen = std::min(pick(total), total);
            std::uint32_t running = 0;
            auto it = left.begin();
            for (; it != left.end(); ++it) {
                running += it->weight;
                if (running >= chosen) break;
            }
            if (it == left.end()) it = std::prev(left.end());
            ordered.push_back(std::move(*it));
            left.erase(it);
        }
        group = groupEnd;
    }
    return ordered;
}

std::vector<SrvRecord> OrderSrv(std::vector<SrvRecord> records)
{
    // Seeded once from random_device on first use and shared by every later call.
    static std::mt19937 engine{std::random_device{}()};
    return OrderSrv(std::move(records), [](std::uint32_t upTo) {
        // The bounds are inclusive, 0..upTo, as WeightPicker requires.
        return std::uniform_int_distribution<std::uint32_t>(0, upTo)(engine);
    });
}

std::vector<SrvRecord> FindDomainControllers(const std::string& dnsDomain,
                                             const ResolverSettings& settings)
{
    const std::string name = DomainControllerRecord(dnsDomain);
    std::vector<SrvRecord> records;
    try {
        records = QuerySrv(name, settings);
    } catch (const DiscoveryError& error) {
        // Only the kind and the text are carried over; the rethrown error has status 0.
        throw DiscoveryError(error.kind(), "no domain controller found for " + dnsDomain + ": " +
                                               error.what());
    }
    // An empty target is treated the same way as ".".
    if (records.size() == 1 && (records[0].target == "." || records[0].target.empty())) {
        throw DiscoveryError(DiscoveryError::Kind::NoController,
                             "DNS says through " + name + " that " + dnsDomain +
                                 " offers no domain controller");
    }
    return OrderSrv(std::move(records));
}

} // namespace host::machine

#pragma once
// A small directory for the responder to serve: two users (taro, hanako) and one global
// group, Staff, whose members are both and a third DN (kSecret) that the users listing does
// not hold. It answers well except where a scenario's twist answers instead.

#include "directory/hostile/Responder.h"

#include <functional>
#include <optional>
#include <string>

namespace hostile {

inline const std::string kBase = "DC=hostile,DC=test";
inline const std::string kUsers = "CN=Users," + kBase;
inline const std::string kStaff = "CN=Staff," + kUsers;
inline const std::string kSecret = "CN=secret," + kUsers; // one the server may refuse to show

// A user entry as the users listing gives it.
std::string User(int id, const std::string& name, unsigned rid);

bool IsUserListing(const Search& q);
bool IsMemberLookUp(const Search& q); // the batched search for member DNs

// A scenario's own answer to a search (false ends the connection), or none where the
// directory answers well.
using Twist = std::function<std::optional<bool>(int fd, const Request&, const Search&, int&)>;
Answer SmallDirectory(Twist twist);

// A host description of the workstation WS01 in the domain HOSTILE, whose controller DC1 is
// the directory at Uri, bound anonymously; Settings are more fields of its "directory"
// object (", \"deadline\": 3").
std::string DescriptionOf(const std::string& uri, const std::string& settings);

} // namespace hostile

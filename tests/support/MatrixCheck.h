#pragma once
// The membership matrix of a whole target, read through the model as the window and the export
// without a window read it, and checked cell by cell against memberships known apart from the
// program: every mark must stand for a membership of the row's own kind, and every membership
// of an account with a row must be marked.

#include "CsvUtil/CsvUtil.h"
#include "support/CsvCells.h"
#include "membership/GroupRows.h"
#include "membership/Matrix.h"
#include "membership/UserRows.h"
#include "platform/win/Narrow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace matrixcheck {

enum class Kind : char { User = 'u', Group = 'g' };
// Each group's members by name (as the program holds names) and kind.
using Memberships = std::map<std::string, std::set<std::pair<std::string, Kind>>>;

struct Target {
    std::vector<TGroupRow> groups;
    std::vector<TUserRow> users;
};

inline Target ReadTarget(TNTUserMan& groupMan, TNTUserMan& memberMan, TNTUserMan& userMan,
                         const AnsiString& domain) {
    Target target;
    target.users = TUserListModel(userMan).ReadRows(domain, "", "", true);
    target.groups = TGroupListModel(groupMan, memberMan).ReadRows(domain, "", "", true, true, "");
    return target;
}

inline std::string MatrixText(TNTUserMan& memberMan, const Target& target, bool excludeUsers) {
    TCsvDataSet dataSet(nullptr);
    LoadMatrixHead(dataSet, target.groups, false);
    TMatrixOptions options;
    options.ExcludeUsers = excludeUsers;
    FillMatrixRows(memberMan, target.groups, target.users, options, dataSet);
    AnsiString text;
    dataSet.GetCsvText(text);
    return text;
}

// Checks one matrix file: the caption names the groups in order, a row per group, then one per
// user unless excluded, and each cell marked exactly when its column's group lists the row's
// account with the row's kind. Gives the number of marks.
inline std::size_t ExpectMarksExplained(const std::string& text, const Target& target,
                                        bool excludeUsers, const Memberships& members) {
    const auto rows = CsvCells(text);
    const std::size_t groups = target.groups.size();
    std::size_t marked = 0;
    EXPECT_EQ(rows.size(), 2 + groups + (excludeUsers ? 0 : target.users.size()));
    if (rows.size() < 2 || rows[1].size() != 2 + groups) {
        ADD_FAILURE() << "no caption of " << groups << " groups";
        return marked;
    }
    for (std::size_t j = 0; j < groups; ++j)
        EXPECT_EQ(rows[1][2 + j], target.groups[j].Name);
    const std::string mark = Narrow("●");
    for (std::size_t r = 2; r < rows.size() && r - 2 < groups + target.users.size(); ++r) {
        const std::size_t k = r - 2;
        const bool isGroup = k < groups;
        const std::string& name = rows[r][0];
        EXPECT_EQ(name, isGroup ? target.groups[k].Name : target.users[k - groups].UserId);
        if (rows[r].size() != 2 + groups) {
            ADD_FAILURE() << "row " << name << " has " << rows[r].size() << " cells";
            continue;
        }
        for (std::size_t j = 0; j < groups; ++j) {
            const std::string& cell = rows[r][2 + j];
            const auto listed = members.find(target.groups[j].Name);
            const bool member = listed != members.end() &&
                                listed->second.count({name, isGroup ? Kind::Group : Kind::User});
            EXPECT_EQ(cell, member ? mark : "")
                << (isGroup ? "group " : "user ") << name << " in " << target.groups[j].Name;
            marked += cell == mark;
        }
    }
    return marked;
}

// Both matrices of the target, with the users and without: each explained, and the one
// without users the other's group rows alone. Gives the two texts.
inline std::pair<std::string, std::string> ExpectBothMatricesExplained(TNTUserMan& memberMan,
                                                                       const Target& target,
                                                                       const Memberships& members) {
    const std::string withUsers = MatrixText(memberMan, target, false);
    const std::string withoutUsers = MatrixText(memberMan, target, true);
    {
        SCOPED_TRACE("users shown");
        EXPECT_GT(ExpectMarksExplained(withUsers, target, false, members), 0u)
            << "a matrix without marks explains nothing";
    }
    {
        SCOPED_TRACE("users excluded");
        ExpectMarksExplained(withoutUsers, target, true, members);
    }
    auto groupRows = CsvCells(withUsers);
    groupRows.resize(std::min(groupRows.size(), 2 + target.groups.size()));
    EXPECT_EQ(CsvCells(withoutUsers), groupRows);
    return {withUsers, withoutUsers};
}

} // namespace matrixcheck

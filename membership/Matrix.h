#pragma once
// The group-membership matrix: one column per exported group, a row per exported group and
// then per user, a mark where the row's account is a member of the column's group. Built in a
// CSV data set and saved through it.

#include "CsvUtil/CsvUtil.h"
#include "accounts/UserMan.h"
#include "membership/Effective.h"
#include "membership/FileEncoding.h"
#include "membership/GroupRows.h"
#include "membership/UserRows.h"

#include <vector>

// Loads the field names (Member, FullName, G0 ...) and the caption row into DataSet. The
// caption starts with "User" when only selected groups go out, with "Member" otherwise.
void LoadMatrixHead(TCsvDataSet& DataSet, const std::vector<TGroupRow>& Groups, bool OnlySelected);

struct TMatrixOptions {
    bool OnlySelected = false; // the groups are a selection ("User" caption)
    bool ExcludeUsers = false; // no user rows; the marks of the group rows stay the same
    // Members of nested groups are marked too, with the indirect mark.
    bool Effective = false;
    TFileEncoding Encoding = TFileEncoding::System;
};

// Reads every group's member list through Members, all before the first row, then appends
// one row per group and, unless users are excluded, one per user. Through a walker of its
// own, or one given, whose lists other files of the same export then read again for free.
void FillMatrixRows(TNTUserMan& Members, const std::vector<TGroupRow>& Groups,
                    const std::vector<TUserRow>& Users, const TMatrixOptions& Options,
                    TCsvDataSet& DataSet);
void FillMatrixRows(TMembershipWalker& Walker, const std::vector<TGroupRow>& Groups,
                    const std::vector<TUserRow>& Users, const TMatrixOptions& Options,
                    TCsvDataSet& DataSet);

// Writes the data set's text in Encoding in place of FileName at once; nothing is written
// when the encoding cannot hold the text.
void SaveMatrixFile(TCsvDataSet& DataSet, TFileEncoding Encoding, const AnsiString& FileName,
                    const AnsiString& ShownName);

// The whole matrix file: head, rows, then the file replaced at once (ShownName: the file as
// messages name it). Nothing is written when a read fails.
void WriteMatrix(TNTUserMan& Members, const std::vector<TGroupRow>& Groups,
                 const std::vector<TUserRow>& Users, const TMatrixOptions& Options,
                 const AnsiString& FileName, const AnsiString& ShownName);
void WriteMatrix(TMembershipWalker& Walker, const std::vector<TGroupRow>& Groups,
                 const std::vector<TUserRow>& Users, const TMatrixOptions& Options,
                 const AnsiString& FileName, const AnsiString& ShownName);

// The membership list: one row per listed group and member, direct or through nested groups
// at any depth (group, its kind, member, the member's kind, full name, how), sorted by group,
// then member, so that two lists of an unchanged target are the same bytes. No column limit.
AnsiString MembershipListText(TNTUserMan& Members, const std::vector<TGroupRow>& Groups,
                              const std::vector<TUserRow>& Users);
AnsiString MembershipListText(TMembershipWalker& Walker, const std::vector<TGroupRow>& Groups,
                              const std::vector<TUserRow>& Users);
void WriteMembershipList(TNTUserMan& Members, const std::vector<TGroupRow>& Groups,
                         const std::vector<TUserRow>& Users, const AnsiString& FileName,
                         const AnsiString& ShownName);

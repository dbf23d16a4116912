#pragma once
// The user rows of a fill: the enabled accounts of the target with their full names,
// descriptions and SIDs, read through an account manager; and the tab-separated user list
// written from them.

#include "accounts/UserMan.h"
#include "membership/FileEncoding.h"

#include <optional>
#include <vector>

struct TUserRow {
    AnsiString Domain; // the target text as given (".", or the typed domain)
    AnsiString UserId;
    AnsiString FullName;
    AnsiString Comment;
    AnsiString Sid; // text form; empty when the SID cannot be found
    bool Disabled = false;
};

class TUserListModel {
  public:
    explicit TUserListModel(TNTUserMan& Manager) : man_(Manager) {}

    // Credentials (always, also empty ones), then domain, then machine: "." is the local
    // computer, any other text the primary domain controller of this computer's domain.
    void SetTarget(const AnsiString& Domain, const AnsiString& UserName,
                   const AnsiString& Password);
    // The target's normal accounts, read once; reports the count as progress.
    std::vector<AnsiString> ReadNames();
    // Selects the account and gives its row; none when SkipDisabled holds and it is disabled.
    // Without WithSid the row's SID stays empty and is not looked up.
    std::optional<TUserRow> ReadRow(const AnsiString& Name, const AnsiString& Domain,
                                    bool SkipDisabled, bool WithSid = true);
    // A whole fill, as the user view makes it: the target, the names, then each row.
    std::vector<TUserRow> ReadRows(const AnsiString& Domain, const AnsiString& UserName,
                                   const AnsiString& Password, bool SkipDisabled,
                                   bool WithSids = true);

  private:
    TNTUserMan& man_;
};

struct TUserListOptions {
    // Disabled accounts are listed: a last column "Disabled" holds "無効" for each of them.
    bool WithDisabled = false;
    TFileEncoding Encoding = TFileEncoding::System;
};

// The user list file's text: a header line, then user id, full name and description per row,
// tab-separated, each line ending in CR LF; in the ANSI code page.
AnsiString UserListText(const std::vector<TUserRow>& Rows, bool WithDisabled = false);
// Writes it in place of FileName at once (ShownName: the file as messages name it).
void WriteUserList(const std::vector<TUserRow>& Rows, const TUserListOptions& Options,
                   const AnsiString& FileName, const AnsiString& ShownName);

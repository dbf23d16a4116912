#pragma once
// Shared routines of the account manager: words of account names, SIDs and their text form,
// account-name look-up through the process-wide SID store, and the domain controller and
// primary domain of the local computer.

#include "platform/rtl/SysUtils.h"
#include "platform/win/WinTypes.h"

// Words are maximal runs of bytes not in Delims; runs of delimiters count as one and leading
// or trailing ones make no empty word. The second byte of a double-byte character (IsLeadByte)
// is never taken for a delimiter. N is 1-based.
int CountWords(const AnsiString& S, const AnsiString& Delims);
// 1-based position of the N-th word's first byte; 0 when there is none or N <= 0.
int WordStartPos(int N, const AnsiString& S, const AnsiString& Delims);
AnsiString NthWord(int N, const AnsiString& S, const AnsiString& Delims);

// SID copies handed out here are allocated with new BYTE[length]; release them with
// FreeSidCopy (which is delete[] static_cast<BYTE*>(Sid)). Null is allowed.
void FreeSidCopy(PSID Sid);

// "S-" text of Sid: the system's conversion on NT 5, built here elsewhere (only the lowest
// identifier-authority byte is shown). False and empty text for an invalid SID.
bool SidToText(PSID Sid, AnsiString& Text);
// A SID copy of an "S-" text, or false and null. Never raises for a malformed text.
bool TextToSid(const AnsiString& Text, PSID& Sid);

// "DOMAIN\name" into its parts; a text of fewer than two words is all name, domain empty.
void SplitAccountName(const AnsiString& Text, AnsiString& Domain, AnsiString& Name);
// The SID copy of an account as seen from Machine (empty: the local computer), or null with
// the look-up's error as the thread's last error. Answers come from the SID store when the
// name was given with the domain the system reported; DomainName then stays as passed,
// otherwise it receives the reported domain.
PSID AccountNameToSid(const AnsiString& Machine, const AnsiString& AccountName,
                      AnsiString& DomainName);

// "\\NAME" of the primary domain controller of the local computer's domain.
AnsiString GetPrimaryDCName();
// The primary-domain name that Server's security authority reports (empty: this computer).
AnsiString GetPrimaryDomainName(const AnsiString& Server);
// The name of the domain that holds Server's own accounts, as its security authority reports
// it: the domain's NetBIOS name on a domain controller, the computer's name elsewhere (empty
// Server: this computer). Local groups qualify their members with this name.
AnsiString GetAccountDomainName(const AnsiString& Server);
// The NetBIOS name of the local computer's domain, asked of its domain controller.
AnsiString GetCurrentDomainName();

// The component part of the unit: the account-manager base, enumerations and list base.
#include "accounts/NTPersistent.h"

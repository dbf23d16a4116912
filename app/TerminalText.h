#pragma once
// Texts for the terminal and the logs of scheduled runs: written in English, shown in Japanese
// under a Japanese locale through the program's own translation file. The window's texts are
// Japanese whatever the locale and do not pass through here.

#include "platform/rtl/Phrase.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <string>

// Loads the Japanese texts when the locale for messages (LC_ALL, LC_MESSAGES, then LANG) is a
// Japanese one, installed on the machine or not.
void LoadTerminalLanguage();
// Loads the Japanese texts from a compiled translation file; false when it cannot be read.
bool LoadTerminalTexts(const QString& file);
bool WantsJapaneseMessages(const char* lcAll, const char* lcMessages, const char* lang);

// The text in the user's language, marked for the translation file where it is written with
// QT_TRANSLATE_NOOP("Terminal", ...); the English text itself when there is no translation.
QString Tr(const char* source);

// A lower layer's phrase in the user's language, its parts as they are.
QString Tr(const TPhrase& phrase);

// One message on its own line, in UTF-8, flushed at once.
void SayOnTerminal(std::FILE* stream, const QString& text);

/*
 * Picks the terminal language and translates texts. The first non-empty locale variable decides
 * whether the Japanese file is loaded. Tr looks texts up in the "Terminal" context and falls back
 * to the English source.
 */
#include "app/TerminalText.h"

#include <QTranslator>

#include <cstdlib>

namespace {

QTranslator* loadedTranslator = nullptr;

} // namespace

bool WantsJapaneseMessages(const char* lcAll, const char* lcMessages, const char* lang) {
    // Only the first non-empty variable counts: with LC_ALL="C" and LANG="ja_JP", the result is
    // false; "ja", "ja_JP.UTF-8" and "ja.eucJP" match, "jav" does not.
    for (const char* name : {lcAll, lcMessages, lang}) {
        if (name != nullptr && *name != '\0')
            return name[0] == 'j' && name[1] == 'a' &&
                   (name[2] == '\0' || name[2] == '_' || name[2] == '.');
    }
    return false;
}

void LoadTerminalLanguage() {
    if (loadedTranslator != nullptr ||
        !WantsJapaneseMessages(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                               std::getenv("LANG")))
        return;
    LoadTerminalTexts(QStringLiteral(":/i18n/usergrouplist_ja.qm"));
}

bool LoadTerminalTexts(const QString& file) {
    // Kept for the whole run: messages are translated up to the last line.
    static QTranslator translator;
    // On failure loadedTranslator keeps its earlier value, so Tr keeps returning English unless a
    // file was loaded before.
    if (!translator.load(file))
        return false;
    loadedTranslator = &translator;
    return true;
}

QString Tr(const char* source) {
    if (loadedTranslator != nullptr) {
        const QString translated = loadedTranslator->translate("Terminal", source);
        if (!translated.isEmpty())
            return translated;
    }
    return QString::fromUtf8(source);
}

QString Tr(const TPhrase& phrase) {
    return QString::fromStdString(FillPattern(Tr(phrase.pattern).toStdString(), phrase.parts));
}

void SayOnTerminal(std::FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

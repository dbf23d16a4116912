/*
 * Turns the program's arguments into a CommandLine and builds the usage text. ParseCommandLine
 * reads the arguments once, left to right, setting fields as it goes; options that take a value
 * consume the next argument. After the walk it checks combinations: named files must have names,
 * export-only options need a file to write, the group view's choices need --matrix or
 * --memberships, and --effective needs --matrix. Help or version lifts those combination checks.
 * Every refusal is a thrown CommandLineError carrying Tr's text, with the option or value put in.
 */
#include "app/CommandLine.h"

#include "app/TerminalText.h"

namespace {

// The refusal in the user's language, with the option or value it is about.
CommandLineError Refusal(const char* source, const std::string& about = {}) {
    QString text = Tr(source);
    // Only messages with a %1 are given an about; the others are never passed through arg.
    if (!about.empty())
        text = text.arg(QString::fromStdString(about));
    return CommandLineError{text.toStdString()};
}

// A lone "-" is one character long, so it is not an option and becomes a host description path;
// "-x" is an option and is refused as unknown.
bool IsOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    bool hostGiven = false;
    bool filterGiven = false;
    bool matrixChoiceGiven = false;
    // A host may be chosen once, whether by --demo, a bare path or an argument after "--". For
    // example "--demo a.json" or "a.json b.json" is refused on the second one.
    auto setHost = [&](HostSource source, const std::string& path) {
        if (hostGiven)
            throw Refusal(QT_TRANSLATE_NOOP(
                "Terminal", "only one of --demo and a host description may be given"));
        hostGiven = true;
        line.source = source;
        line.descriptionPath = path;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves i past the value, so the loop does not read the value again as an argument. The
        // next argument is taken whatever it looks like: "--matrix --effective" names the file
        // "--effective". At the end of the list it refuses, naming the option, e.g. "--matrix
        // needs a value".
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size())
                throw Refusal(QT_TRANSLATE_NOOP("Terminal", "%1 needs a value"), arg);
            return args[++i];
        };
        // Everything after "--" is a host path, even text starting with '-'; a second one is still
        // refused by setHost.
        if (arg == "--") {
            for (++i; i < args.size(); ++i)
                setHost(HostSource::Description, args[i]);
            break;
        }
        if (arg == "-h" || arg == "--help") {
            line.help = true;
        } else if (arg == "--version") {
            line.version = true;
        } else if (arg == "--demo") {
            setHost(HostSource::Demo, {});
        } else if (arg == "--target") {
            // --target, --include-disabled and --encoding set only filterGiven: they also shape
            // the user list, so any file to write satisfies them.
            line.target = value();
            filterGiven = true;
        } else if (arg == "--keyword") {
            line.keyword = value();
            filterGiven = true;
            matrixChoiceGiven = true;
        } else if (arg == "--no-global-groups") {
            line.globalGroups = false;
            filterGiven = true;
            matrixChoiceGiven = true;
        } else if (arg == "--no-local-groups") {
            line.localGroups = false;
            filterGiven = true;
            matrixChoiceGiven = true;
        } else if (arg == "--group") {
            // Repeatable; the names keep their order. onlyGroupsGiven marks that the option was
            // given at all.
            line.onlyGroups.push_back(value());
            line.onlyGroupsGiven = true;
            filterGiven = true;
            matrixChoiceGiven = true;
        } else if (arg == "--exclude-users") {
            line.excludeUsers = true;
            filterGiven = true;
            matrixChoiceGiven = true;
        } else if (arg == "--include-disabled") {
            line.includeDisabled = true;
            filterGiven = true;
        } else if (arg == "--encoding") {
            line.encoding = value();
            // The name must match exactly, so "UTF-8" or "CP932" is refused.
            if (line.encoding != "cp932" && line.encoding != "utf-8" &&
                line.encoding != "utf-8-bom")
                throw Refusal(
                    QT_TRANSLATE_NOOP("Terminal", "unknown encoding %1: cp932, utf-8 or utf-8-bom"),
                    line.encoding);
            filterGiven = true;
        } else if (arg == "--user-list") {
            line.userListFile = value();
        } else if (arg == "--matrix") {
            line.matrixFile = value();
        } else if (arg == "--memberships") {
            line.membershipsFile = value();
        } else if (arg == "--effective") {
            line.effective = true;
        } else if (IsOption(arg)) {
            throw Refusal(QT_TRANSLATE_NOOP("Terminal", "unknown option %1"), arg);
        } else {
            setHost(HostSource::Description, arg);
        }
    }
    // An empty value such as --matrix "" gets past value() and is refused only here, after the
    // whole walk.
    for (const auto* file : {&line.userListFile, &line.matrixFile, &line.membershipsFile}) {
        if (*file && (*file)->empty())
            throw Refusal(QT_TRANSLATE_NOOP("Terminal", "a file to write needs a name"));
    }
    // With --help or --version the checks below are skipped, so "--keyword x --help" parses
    // without error.
    const bool answersAlone = line.help || line.version;
    // For example, "--target ." with no file to write is refused, because the option would have
    // nothing to act on.
    if (filterGiven && !line.Headless() && !answersAlone) {
        throw Refusal(QT_TRANSLATE_NOOP(
            "Terminal", "--target, --keyword, --no-global-groups, --no-local-groups, --group, "
                        "--exclude-users, --include-disabled and --encoding need --user-list, "
                        "--matrix or --memberships"));
    }
    // The group view's choices shape only the matrix and the membership list; without them
    // they would be ignored unseen.
    if (matrixChoiceGiven && !line.matrixFile && !line.membershipsFile && !answersAlone) {
        throw Refusal(QT_TRANSLATE_NOOP(
            "Terminal", "--keyword, --no-global-groups, --no-local-groups, --group and "
                        "--exclude-users need --matrix or --memberships"));
    }
    // --effective only changes the matrix's marks, so --memberships alone does not satisfy it.
    if (line.effective && !line.matrixFile && !answersAlone)
        throw Refusal(QT_TRANSLATE_NOOP("Terminal", "--effective needs --matrix"));
    return line;
}

// Tr gives the text in the user's language, then %1 is replaced by the program name in each place
// it appears.
std::string UsageText(const std::string& program) {
    return Tr(QT_TRANSLATE_NOOP(
                  "Terminal",
                  "Usage: %1 [--demo | HOST.json] [OPTIONS]\n"
                  "\n"
                  "Lists the user accounts and groups of this computer's domain (or of the "
                  "computer\n"
                  "itself) in a window; with --user-list or --matrix it writes the files without "
                  "one.\n"
                  "\n"
                  "Where the accounts come from:\n"
                  "  (nothing)              this computer and the domain it belongs to\n"
                  "  --demo                 the built-in demo host\n"
                  "  HOST.json              a host description\n"
                  "\n"
                  "Writing the files without a window (no display needed):\n"
                  "  --user-list FILE       the user list as tab-separated text (the TXT出力 "
                  "button)\n"
                  "  --matrix FILE          the group-membership matrix as CSV "
                  "(グループメンバ対応表作成)\n"
                  "  --effective            mark members of nested groups too, with ○ (●: direct)\n"
                  "                         (入れ子のメンバーも含める)\n"
                  "  --memberships FILE     one CSV row per group and member, nested ones "
                  "included,\n"
                  "                         with how each belongs; no limit on the number of "
                  "groups\n"
                  "  --target TEXT          the target field's text: \".\" is this computer's own\n"
                  "                         accounts, which need no domain; default: the domain\n"
                  "                         found at start, as the window shows it\n"
                  "  --keyword TEXT         only groups whose name contains TEXT (case-sensitive)\n"
                  "  --no-global-groups     leave out the global groups\n"
                  "  --no-local-groups      leave out the local groups\n"
                  "  --group NAME           export only the groups of this name (repeat for more, "
                  "in\n"
                  "                         the order of the columns), in place of selecting rows\n"
                  "                         with 選択したグループのみ; a name not in the list is a "
                  "bad option\n"
                  "  --exclude-users        no user rows in the matrix (ユーザを除外)\n"
                  "                         (--keyword to --exclude-users shape the matrix and "
                  "the\n"
                  "                         membership list: they need --matrix or --memberships)\n"
                  "  --include-disabled     list disabled accounts too: the user list marks them "
                  "無効\n"
                  "                         in a last column, the other files give them rows\n"
                  "                         (ログイン無効アカウントを含めない cleared)\n"
                  "  --encoding ENCODING    cp932, utf-8 or utf-8-bom for every file; default: "
                  "the\n"
                  "                         system's code page (cp932, or utf-8 under a UTF-8 "
                  "locale\n"
                  "                         on this computer), without a byte-order mark\n"
                  "  --version              the version, and the commit it was built from\n"
                  "  -h, --help             this text\n"
                  "\n"
                  "Exit status:\n"
                  "  0  done\n"
                  "  1  another failure: the host description cannot be read, the locale is not\n"
                  "     installed, no display for the window\n"
                  "  2  bad options\n"
                  "  3  not a domain member: no domain is configured on this computer, or the "
                  "host\n"
                  "     description says so (--target . needs none)\n"
                  "  4  a system call failed\n"
                  "  5  a file could not be written\n"
                  "  6  the domain's directory cannot be read: no Kerberos ticket, no controller "
                  "answers\n"
                  "     or one stopped answering, the logon is refused, or its certificate is not "
                  "trusted\n"
                  "\n"
                  "Messages go to standard error in the locale's language (Japanese or English), "
                  "the\n"
                  "window's dialogs included; progress too, on a terminal.\n"))
        .arg(QString::fromStdString(program))
        .toStdString();
}

/*
 * Turns argv into either an exit status or leave to go on. The parser is given only the options
 * that the program's description accepts; then conflicting combinations are refused, help and
 * version are answered, and last the results are stored. Toolkit options end up in one
 * process-wide ToolkitArguments, which toolkit_argc and toolkit_argv expose, so read_command_line
 * has to run before those two are used. The setup options go to the caller's ProgramArguments
 * instead, which is written only once every check has passed.
 */
#include "commandline/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

namespace {

// The options that Qt's application object and its platform plugins read from argv. They are
// spelled with one dash, as Qt spells them; the first two are shown in the help. -style is not
// among them: the display server sets its own.
struct ToolkitOption {
    // Held without its dash: the parser wants the bare name, and the dash is put back when the
    // words for Qt are built.
    const char* name;
    const char* valueName;   // nullptr: a flag
    const char* description; // nullptr: listed only by name, after the options
};

// The order here is also the order in which the options reach Qt, whatever order the user typed
// them in. A row with a description appears in the help's option list; one without is named by
// OtherToolkitOptions.
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", "name", "Uses Qt's platform plugin <name> (xcb, wayland, offscreen, ...)."},
    {"display", "display", "Opens the windows on the X display <display> (xcb)."},
    {"platformpluginpath", "path", nullptr},
    {"platformtheme", "name", nullptr},
    {"plugin", "name", nullptr},
    {"qwindowgeometry", "geometry", nullptr},
    {"qwindowicon", "file", nullptr},
    {"qwindowtitle", "title", nullptr},
    {"geometry", "geometry", nullptr},
    {"title", "title", nullptr},
    {"icon", "file", nullptr},
    {"name", "name", nullptr},
    {"session", "id", nullptr},
    {"stylesheet", "file", nullptr},
    {"reverse", nullptr, nullptr},
    {"widgetcount", nullptr, nullptr},
};

// Qt keeps references to the count and the array: both live as long as the program.
class ToolkitArguments {
public:
    // Gives the toolkit a valid argv, a program name and a count of 1, even when no command line
    // has been read.
    ToolkitArguments() { Set({"ondara"}); }
    // A copy's pointers would still lead into the strings of the object it was copied from.
    ToolkitArguments(const ToolkitArguments&) = delete;
    ToolkitArguments& operator=(const ToolkitArguments&) = delete;

    // Replaces the words and rebuilds the pointers into them. Pointers handed out earlier go
    // stale, so this has to happen before the toolkit's application object takes them.
    void Set(std::vector<std::string> words) {
        mWords = std::move(words);
        mPointers.clear();
        // Taken only once the strings are in their final place: a short string keeps its
        // characters inside itself, so moving it would change their address.
        for (std::string& word : mWords)
            mPointers.push_back(word.data());
        // argv ends with a null pointer that the count leaves out: {"ondara", "-platform", "xcb"}
        // gives four pointers and a count of 3.
        mPointers.push_back(nullptr);
        mCount = static_cast<int>(mWords.size());
    }
    // A reference, because Qt lowers the count when it takes out options it has used; it may then
    // be smaller than mWords.
    int& Count() { return mCount; }
    char** Pointers() { return mPointers.data(); }

private:
    std::vector<std::string> mWords;
    std::vector<char*> mPointers;
    int mCount = 0;
};

ToolkitArguments& Toolkit() {
    static ToolkitArguments arguments;
    return arguments;
}

void Write(FILE* file, const QString& text) {
    // The temporary byte array lives until the end of the full expression, so its pointer holds
    // for the whole of fputs.
    std::fputs(text.toLocal8Bit().constData(), file);
}

// An error must stay on its one line and say what it says, whatever the user typed: controls
// (C1's U+009B starts a terminal command as ESC does), line separators, and characters that
// show nothing or turn the text around become '?'.
QString OneLine(QString text) {
    // Works on its own copy and swaps one code unit for one '?', so the length stays the same: a
    // tab or a newline, both below 0x20, each become a single '?'. Characters beyond U+FFFF are
    // stored as surrogate pairs, which fall in none of these ranges and pass unchanged.
    for (QChar& c : text) {
        const char16_t code = c.unicode();
        if (code < 0x20 || (code >= 0x7f && code <= 0x9f) || code == 0x061c || code == 0x180e ||
            (code >= 0x200b && code <= 0x200f) || (code >= 0x2028 && code <= 0x202e) ||
            (code >= 0x2060 && code <= 0x2064) || (code >= 0x2066 && code <= 0x206f) ||
            code == 0xfeff || (code >= 0xfff9 && code <= 0xfffb))
            c = QLatin1Char('?');
    }
    return text;
}

// The toolkit's options that the help only names, wrapped to the width of the rest.
QString OtherToolkitOptions() {
    QString text = QStringLiteral("Qt's other options are passed on to it as well:");
    int column = static_cast<int>(text.size());
    for (const ToolkitOption& option : kToolkitOptions) {
        if (option.description != nullptr)
            continue;
        QString word = QLatin1Char('-') + QLatin1String(option.name);
        if (option.valueName != nullptr)
            word += QStringLiteral(" <") + QLatin1String(option.valueName) + QLatin1Char('>');
        word += QLatin1Char(',');
        // The 1 is the space before the word. The intro is 47 wide and "-platformpluginpath
        // <path>," is 27, so it fits at 75; "-platformtheme <name>," would reach 98 and starts a
        // new line. There the break's own space counts as column 1, and the word ends at 24.
        if (column + 1 + word.size() > 79) {
            text += QStringLiteral("\n ");
            column = 1;
        }
        text += QLatin1Char(' ') + word;
        column += 1 + static_cast<int>(word.size());
    }
    // Takes off the last word's comma, so that the full stop can stand in its place.
    text.chop(1);
    return text + QStringLiteral(".\n");
}

} // namespace

std::optional<int> read_command_line(int argc, const char* const* argv,
                                     const ProgramDescription& program, FILE* out, FILE* err) {
    // With no request to fill, the setup options are off here even if the description accepts
    // them, and are then refused as unknown.
    return read_command_line(argc, argv, program, nullptr, out, err);
}

std::optional<int> read_command_line(int argc, const char* const* argv,
                                     const ProgramDescription& program, ProgramArguments* request,
                                     FILE* out, FILE* err) {
    // Decides everything about setups below: which options exist, which checks run and whether
    // *request is written. A null request is therefore never dereferenced.
    const bool setups = program.setupOptions == SetupOptions::Accepted && request != nullptr;
    const QString name = QString::fromUtf8(program.name);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The parser takes the first entry for the program's name and skips it, so the list must not
    // be empty, even when argc is 0.
    if (arguments.isEmpty())
        arguments << name;

    QCommandLineParser parser;
    // Qt's own options have one dash and long names (-platform xcb): every option is read so.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QString::fromUtf8(program.summary));
    // Declared as ordinary options: parsing merely records them, and the answer is written further
    // down, to out, with a returned status instead of an exit.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and exits."));
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version and exits."));
    parser.addOption(help);
    parser.addOption(version);
    // The batch run's options, each with the file it writes.
    const QCommandLineOption batch(QStringLiteral("batch"),
                                   QStringLiteral("Runs the setup <setup> (a file or a preset's "
                                                  "name) without a window, then writes what the "
                                                  "options below ask for."),
                                   QStringLiteral("setup"));
    const QCommandLineOption tables(QStringLiteral("tables"),
                                    QStringLiteral("The tables the batch run runs (0: none)."),
                                    QStringLiteral("n"));
    const QCommandLineOption zoom(QStringLiteral("zoom"),
                                  QStringLiteral("The picture's zoom, 1 to 16, instead of the "
                                                 "setup's."),
                                  QStringLiteral("z"));
    const QCommandLineOption every(QStringLiteral("every"),
                                   QStringLiteral("The movie's tables per frame (5)."),
                                   QStringLiteral("k"));
    // One row drives an output's option, its checks and its storage: field says which string of
    // BatchArguments receives the file name. A new output needs a row here and a member there.
    struct Output {
        const char* name;
        const char* description;
        std::string BatchArguments::*field;
    };
    static constexpr Output kOutputs[] = {
        {"picture", "Writes the frame the window would show (format by extension).",
         &BatchArguments::picture},
        {"values", "Writes the values, NumPy .npy (float32, rows by columns).",
         &BatchArguments::values},
        {"velocities", "Writes the velocities as .npy.", &BatchArguments::velocities},
        {"tension", "Writes the tension of every cell as .npy.", &BatchArguments::tension},
        {"friction", "Writes the friction of every cell as .npy.", &BatchArguments::friction},
        {"save", "Writes the setup with its waves.", &BatchArguments::save},
        {"movie", "Writes a movie of every k-th table as the window shows it (.mp4, .webm).",
         &BatchArguments::movie},
        {"probes", "Writes the setup's probes after every table, as CSV.", &BatchArguments::probes},
        {"intensity", "Writes the mean of value squared over the last tables as .npy.",
         &BatchArguments::intensity},
    };
    const QCommandLineOption average(QStringLiteral("average"),
                                     QStringLiteral("The tables the intensity averages (1 to "
                                                    "1000000000; 200)."),
                                     QStringLiteral("m"));
    // Stays empty unless setups are accepted, so the loops over it below then do nothing. The row
    // pointers remain valid because kOutputs is static.
    std::vector<std::pair<const Output*, QCommandLineOption>> outputs;
    const QCommandLineOption presets(
        QStringLiteral("presets"),
        QStringLiteral("Lists the presets: each one's name, a tab and its file."));
    if (setups) {
        // This only describes the files in the help; whether a given file is accepted is decided
        // after parsing.
        parser.addPositionalArgument(QStringLiteral("files"),
                                     QStringLiteral("Setup files to open, each in a window."),
                                     QStringLiteral("[file...]"));
        parser.addOption(batch);
        parser.addOption(tables);
        parser.addOption(zoom);
        parser.addOption(every);
        parser.addOption(average);
        for (const Output& output : kOutputs) {
            outputs.emplace_back(&output, QCommandLineOption(QLatin1String(output.name),
                                                             QString::fromUtf8(output.description),
                                                             QStringLiteral("file")));
            parser.addOption(outputs.back().second);
        }
        parser.addOption(presets);
    }
    // Pairs each row with its option, so that the values can later be asked for by option and
    // written out under the row's name.
    std::vector<std::pair<const ToolkitOption*, QCommandLineOption>> toolkit;
    if (program.toolkitOptions == ToolkitOptions::Accepted) {
        for (const ToolkitOption& entry : kToolkitOptions) {
            // An empty value name makes the option a flag: -reverse stands alone, while -platform
            // takes the next word as its value.
            QCommandLineOption option(QLatin1String(entry.name),
                                      entry.description ? QString::fromUtf8(entry.description)
                                                        : QString(),
                                      entry.valueName ? QLatin1String(entry.valueName) : QString());
            // Hidden options are still parsed; they are merely left out of the list that helpText
            // builds.
            if (entry.description == nullptr)
                option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
            toolkit.emplace_back(&entry, option);
        }
    }

    // Shared way out for each error: one line on err and status 2. Only the error passes through
    // OneLine, since it is the part that can quote what the user typed.
    auto refuse = [&](const QString& error) {
        Write(err, name + QStringLiteral(": ") + OneLine(error) + QStringLiteral(" Try '") + name +
                       QStringLiteral(" --help'.\n"));
        return 2;
    };
    // Errors and conflicts are dealt with before help and version, so "--help --nonsense" ends
    // with status 2 and shows no help.
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    if (!parser.positionalArguments().isEmpty() &&
        (!setups || parser.isSet(batch) || parser.isSet(presets)))
        return refuse(QStringLiteral("Unexpected argument '%1'.")
                          .arg(parser.positionalArguments().constFirst()));
    if (setups) {
        // --tables is tested here so that the message names --presets. The other batch options,
        // given with --presets alone, are caught by the loops below as needing --batch.
        if (parser.isSet(presets) && (parser.isSet(batch) || parser.isSet(tables)))
            return refuse(QStringLiteral("'--presets' takes no other option."));
        if (!parser.isSet(batch)) {
            for (const QCommandLineOption* option : {&tables, &zoom, &every, &average})
                if (parser.isSet(*option))
                    return refuse(
                        QStringLiteral("'--%1' needs '--batch'.").arg(option->names().first()));
            for (const auto& [output, option] : outputs)
                if (parser.isSet(option))
                    return refuse(
                        QStringLiteral("'--%1' needs '--batch'.").arg(QLatin1String(output->name)));
        } else if (!parser.isSet(tables)) {
            // The number of tables has no default: a batch run that is to run none must say
            // "--tables 0".
            return refuse(QStringLiteral("'--batch' needs '--tables'."));
        }
        // value() returns only the last of several values, so a repeated option would silently
        // lose the earlier ones.
        for (const QCommandLineOption* single : {&batch, &tables, &zoom, &every, &average})
            if (parser.values(*single).size() > 1)
                return refuse(
                    QStringLiteral("'--%1' is given twice.").arg(single->names().first()));
        for (const auto& [output, option] : outputs)
            if (parser.values(option).size() > 1)
                return refuse(
                    QStringLiteral("'--%1' is given twice.").arg(QLatin1String(output->name)));
    }
    // Help wins when both it and the version are asked for. Either one returns before the
    // toolkit's words or *request are touched.
    if (parser.isSet(help)) {
        // Qt's usage line names the executable only once an application object exists.
        QString text = parser.helpText();
        // Replaces Qt's first line and keeps the rest from its newline on. For a program "ondara"
        // that takes setups, the line reads "Usage: ondara [options] [file...]".
        text = QStringLiteral("Usage: ") + name + QStringLiteral(" [options]") +
               (setups ? QStringLiteral(" [file...]") : QString()) +
               text.mid(text.indexOf(QLatin1Char('\n')));
        if (!toolkit.empty())
            text += QLatin1Char('\n') + OtherToolkitOptions();
        Write(out, text);
        return 0;
    }
    if (parser.isSet(version)) {
        Write(out,
              name + QLatin1Char(' ') + QString::fromUtf8(program.version) + QLatin1Char('\n'));
        return 0;
    }

    // Rewritten as Qt reads them, whichever spelling the user chose (--platform=xcb).
    std::vector<std::string> words = {program.name};
    // Follows the table's order: "--title A --platform=xcb" becomes "-platform xcb -title A" after
    // the program's name. Options that were not given add nothing.
    for (const auto& [entry, option] : toolkit) {
        if (!parser.isSet(option))
            continue;
        const std::string flag = std::string("-") + entry->name;
        // A flag is passed on once, however often it was typed.
        if (entry->valueName == nullptr) {
            words.push_back(flag);
            continue;
        }
        // Unlike the setup options, these may be repeated: each value goes to Qt with its own
        // flag, in the order given, and Qt decides which one counts.
        for (const QString& value : parser.values(option)) {
            words.push_back(flag);
            words.push_back(value.toLocal8Bit().toStdString());
        }
    }
    Toolkit().Set(std::move(words));

    if (setups) {
        // Each conversion below sets read anew, and each check looks first at whether its option
        // was given, so a result left by another option is never judged. Without --batch, the
        // empty --tables text fails to convert, and that is ignored.
        bool read = false;
        const qlonglong count = parser.value(tables).toLongLong(&read);
        if (parser.isSet(batch) && (!read || count < 0))
            return refuse(QStringLiteral("'--tables' needs a whole number of 0 or more, not '%1'.")
                              .arg(parser.value(tables)));
        // 0 lies outside the accepted 1 to 16, so it can stand for "not given". "17" is refused by
        // the range, "2x" because read turns false.
        const int pictureZoom = parser.isSet(zoom) ? parser.value(zoom).toInt(&read) : 0;
        if (parser.isSet(zoom) && (!read || pictureZoom < 1 || pictureZoom > 16))
            return refuse(QStringLiteral("'--zoom' needs a whole number from 1 to 16, not '%1'.")
                              .arg(parser.value(zoom)));
        const int movieEvery = parser.isSet(every) ? parser.value(every).toInt(&read) : 0;
        if (parser.isSet(every) && (!read || movieEvery < 1))
            return refuse(QStringLiteral("'--every' needs a whole number of 1 or more, not '%1'.")
                              .arg(parser.value(every)));
        // This 200 is the default that counts in a batch run, as it overwrites the one in
        // BatchArguments; the two should stay equal, and so should the help text.
        const int averaged = parser.isSet(average) ? parser.value(average).toInt(&read) : 200;
        if (parser.isSet(average) && (!read || averaged < 1 || averaged > 1000000000))
            return refuse(
                QStringLiteral("'--average' needs a whole number from 1 to 1000000000, not '%1'.")
                    .arg(parser.value(average)));
        *request = ProgramArguments{};
        // The request was reset just before, so a second call does not add to the files of the
        // first. A refusal returns earlier and leaves the caller's request as it was.
        request->presets = parser.isSet(presets);
        for (const QString& file : parser.positionalArguments())
            request->files.push_back(file.toLocal8Bit().toStdString());
        // With --batch the file list is empty, because files beside it were refused above; a
        // request holds files or a batch run, not both.
        if (parser.isSet(batch)) {
            BatchArguments run;
            run.setup = parser.value(batch).toLocal8Bit().toStdString();
            run.tables = count;
            run.zoom = pictureZoom;
            run.every = movieEvery;
            run.average = averaged;
            // An option that was not given has an empty value, which is how BatchArguments marks
            // an output as not asked for.
            for (const auto& [output, option] : outputs)
                run.*(output->field) = parser.value(option).toLocal8Bit().toStdString();
            request->batch = std::move(run);
        }
    }
    // No status means go on. It differs from 0, which tells main to stop after the help or the
    // version.
    return std::nullopt;
}

// Refers to the stored count itself, so what the toolkit changes through it shows up in later
// calls.
int& toolkit_argc() {
    return Toolkit().Count();
}

// Ask for this after read_command_line: storing new words may move the array, which would leave an
// earlier result dangling.
char** toolkit_argv() {
    return Toolkit().Pointers();
}

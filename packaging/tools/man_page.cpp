// Writes a program's manual page from its --help text, at build time, so that the page cannot
// say other than the program does:
//   vorlink_man_page --name NAME --version V --date YYYY-MM-DD --output FILE [--sections FILE]
//                    (PROGRAM | --help-text FILE)
// The help text is read as our programs write it:
//   Usage: PROGRAM SYNOPSIS          (more synopsis on indented lines)
//   One line saying what it is.      (the NAME line)
//   More paragraphs, blank-line separated; indented lines are kept as they stand.
//   Options:                         (any "Heading:" line opens a section of entries)
//     -x, --long <ARG>   What it does, wrapped on
//                        deeper indented lines.
// The sections no help text holds (FILES, ENVIRONMENT, SEE ALSO) come from the --sections file,
// already in roff, and close the page.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

struct Entry {
    QString head;
    QStringList text;
};

struct Section {
    QString title;
    QList<Entry> entries;
};

struct Help {
    QString synopsis;
    QString summary;
    QList<QStringList> paragraphs;
    QList<Section> sections;
};

qsizetype indentOf(const QString &line)
{
    qsizetype i = 0;
    while (i < line.size() && line.at(i) == QLatin1Char(' '))
        ++i;
    return i;
}

// "Options:" and the like: a short title of its own, followed by indented entries that begin
// with a dash. A sentence ending in a colon before an indented example is not one.
bool isHeading(const QStringList &lines, qsizetype at)
{
    static const QRegularExpression heading(QStringLiteral("^[A-Z][A-Za-z ]{0,30}:$"));
    if (!heading.match(lines.at(at)).hasMatch())
        return false;
    for (qsizetype i = at + 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.isEmpty())
            continue;
        const qsizetype indent = indentOf(line);
        return indent > 0 && line.at(indent) == QLatin1Char('-');
    }
    return false;
}

std::optional<Help> parseHelp(const QString &text, const QString &name, QString *error)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        line.replace(QLatin1Char('\t'), QStringLiteral("        "));
        while (line.endsWith(QLatin1Char(' ')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    qsizetype i = 0;
    while (i < lines.size() && lines.at(i).isEmpty())
        ++i;

    // The usage line names the program as it was started (a build folder's path, say): the page
    // names it as it is installed.
    static const QRegularExpression usage(QStringLiteral("^[Uu]sage:\\s+\\S+\\s*(.*)$"));
    const auto first = usage.match(i < lines.size() ? lines.at(i) : QString());
    if (!first.hasMatch()) {
        *error = QStringLiteral("the help text does not begin with a \"Usage:\" line");
        return std::nullopt;
    }
    Help help;
    QStringList synopsis{first.captured(1)};
    for (++i; i < lines.size() && !lines.at(i).isEmpty() && indentOf(lines.at(i)) > 0; ++i)
        synopsis.append(lines.at(i).trimmed());
    help.synopsis = synopsis.join(QLatin1Char(' ')).trimmed();

    Section *section = nullptr;
    qsizetype entryIndent = -1;
    QStringList paragraph;
    auto endParagraph = [&] {
        if (!paragraph.isEmpty())
            help.paragraphs.append(paragraph);
        paragraph.clear();
    };
    for (; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.isEmpty()) {
            endParagraph();
            continue;
        }
        const qsizetype indent = indentOf(line);
        if (indent == 0 && isHeading(lines, i)) {
            endParagraph();
            help.sections.append(Section{line.chopped(1), {}});
            section = &help.sections.last();
            entryIndent = -1;
            continue;
        }
        if (section && indent > 0) {
            if (entryIndent < 0 && line.at(indent) == QLatin1Char('-'))
                entryIndent = indent;
            if (indent == entryIndent) {
                // The names, then two or more blanks, then what the entry does.
                const QString body = line.mid(indent);
                static const QRegularExpression gap(QStringLiteral(" {2,}"));
                const auto split = gap.match(body);
                Entry entry;
                entry.head = split.hasMatch() ? body.left(split.capturedStart()) : body;
                if (split.hasMatch())
                    entry.text.append(body.mid(split.capturedEnd()));
                section->entries.append(entry);
                continue;
            }
            if (entryIndent >= 0 && indent > entryIndent) {
                section->entries.last().text.append(line.trimmed());
                continue;
            }
            *error = QStringLiteral("a line of the section \"%1\" is not an entry: %2").arg(section->title, line);
            return std::nullopt;
        }
        // Plain text after a section belongs to the description again.
        section = nullptr;
        if (help.summary.isEmpty())
            help.summary = line.trimmed();
        paragraph.append(line);
    }
    endParagraph();
    if (help.summary.isEmpty()) {
        *error = QStringLiteral("the help text says nothing of what %1 is").arg(name);
        return std::nullopt;
    }
    return help;
}

// Text as roff reads it: a backslash is an escape, a hyphen a minus sign where options are
// typed, and a dot or quote at the start of a line a request. Everything outside ASCII is
// spelt as its code point, so that the page reads the same in any locale.
QString escaped(const QString &text)
{
    QString out;
    const auto codePoints = text.toUcs4();
    for (const char32_t c : codePoints) {
        if (c == U'\\')
            out += QStringLiteral("\\e");
        else if (c == U'-')
            out += QStringLiteral("\\-");
        else if (c < 0x80)
            out += QChar(char16_t(c));
        else
            out += QStringLiteral("\\[u") + QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')) + QLatin1Char(']');
    }
    return out;
}

QString textLine(const QString &text)
{
    const QString line = escaped(text);
    if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\'')))
        return QStringLiteral("\\&") + line;
    return line;
}

// Options in bold, the values they take (FILE, <N>, IP) in italics, the rest as it stands.
QString styled(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("^([\\[(|,]*)(.*?)([\\]),|.]*)$"));
    static const QRegularExpression metavariable(QStringLiteral("^(<[^>]+>|[A-Z][A-Z0-9_]*(\\.[a-z0-9]+)?)$"));
    QStringList out;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &w : words) {
        const auto m = word.match(w);
        QString core = m.captured(2);
        QString styledCore;
        if (core.startsWith(QLatin1Char('-'))) {
            styledCore = QStringLiteral("\\fB") + escaped(core) + QStringLiteral("\\fR");
        } else if (metavariable.match(core).hasMatch()) {
            if (core.startsWith(QLatin1Char('<')))
                core = core.mid(1).chopped(1);
            styledCore = QStringLiteral("\\fI") + escaped(core) + QStringLiteral("\\fR");
        } else {
            styledCore = escaped(core);
        }
        out.append(escaped(m.captured(1)) + styledCore + escaped(m.captured(3)));
    }
    return out.join(QLatin1Char(' '));
}

void writeParagraph(QString &roff, const QStringList &lines)
{
    bool literal = false;
    for (const QString &line : lines) {
        const bool indented = indentOf(line) > 0;
        if (indented && !literal)
            roff += QStringLiteral(".RS 2\n.nf\n");
        else if (!indented && literal)
            roff += QStringLiteral(".fi\n.RE\n");
        literal = indented;
        roff += textLine(line.trimmed()) + QLatin1Char('\n');
    }
    if (literal)
        roff += QStringLiteral(".fi\n.RE\n");
}

QString roffPage(const Help &help, const QString &name, const QString &version, const QString &date,
                 const QString &sections)
{
    QString summary = help.summary;
    if (summary.endsWith(QLatin1Char('.')))
        summary.chop(1);

    QString roff;
    roff += QStringLiteral(".\\\" Made from the output of \"%1 --help\" when the program is built: change the\n"
                           ".\\\" help text, or packaging/man/%1.roff for the sections after OPTIONS.\n")
                .arg(name);
    roff += QStringLiteral(".TH \"%1\" 1 \"%2\" \"VorLink Desktop %3\" \"User Commands\"\n")
                .arg(escaped(name.toUpper()), date, escaped(version));
    // No hyphenation and a ragged right edge: option names must stay whole to be copied.
    roff += QStringLiteral(".nh\n.ad l\n");
    roff += QStringLiteral(".SH NAME\n") + escaped(name) + QStringLiteral(" \\- ") + escaped(summary) + QLatin1Char('\n');
    roff += QStringLiteral(".SH SYNOPSIS\n\\fB") + escaped(name) + QStringLiteral("\\fR ") + styled(help.synopsis) + QLatin1Char('\n');
    roff += QStringLiteral(".SH DESCRIPTION\n");
    for (qsizetype p = 0; p < help.paragraphs.size(); ++p) {
        if (p > 0)
            roff += QStringLiteral(".PP\n");
        writeParagraph(roff, help.paragraphs.at(p));
    }
    for (const Section &section : help.sections) {
        roff += QStringLiteral(".SH ") + escaped(section.title.toUpper()) + QLatin1Char('\n');
        for (const Entry &entry : section.entries) {
            roff += QStringLiteral(".TP\n") + styled(entry.head) + QLatin1Char('\n');
            if (!entry.text.isEmpty())
                roff += textLine(entry.text.join(QLatin1Char(' '))) + QLatin1Char('\n');
        }
    }
    roff += sections;
    if (!roff.endsWith(QLatin1Char('\n')))
        roff += QLatin1Char('\n');
    return roff;
}

int fail(const QString &why)
{
    std::fprintf(stderr, "vorlink_man_page: %s\n", qPrintable(why));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption nameOption(QStringLiteral("name"), QStringLiteral("The program's installed name."), QStringLiteral("NAME"));
    const QCommandLineOption versionOption(QStringLiteral("version"), QStringLiteral("The version the page is of."), QStringLiteral("V"));
    const QCommandLineOption dateOption(QStringLiteral("date"), QStringLiteral("The date of that version."), QStringLiteral("DATE"));
    const QCommandLineOption outputOption(QStringLiteral("output"), QStringLiteral("The page to write."), QStringLiteral("FILE"));
    const QCommandLineOption sectionsOption(QStringLiteral("sections"), QStringLiteral("Roff sections that close the page."), QStringLiteral("FILE"));
    const QCommandLineOption helpTextOption(QStringLiteral("help-text"), QStringLiteral("Read the help text from FILE instead of running a program."), QStringLiteral("FILE"));
    parser.addOptions({nameOption, versionOption, dateOption, outputOption, sectionsOption, helpTextOption});
    parser.addPositionalArgument(QStringLiteral("program"), QStringLiteral("The program whose --help is read."));
    parser.process(app);

    const QString name = parser.value(nameOption);
    if (name.isEmpty() || !parser.isSet(versionOption) || !parser.isSet(dateOption) || !parser.isSet(outputOption))
        return fail(QStringLiteral("--name, --version, --date and --output are needed"));

    QString helpText;
    if (parser.isSet(helpTextOption)) {
        QFile file(parser.value(helpTextOption));
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1").arg(file.fileName()));
        helpText = QString::fromUtf8(file.readAll());
    } else {
        if (parser.positionalArguments().size() != 1)
            return fail(QStringLiteral("give the program, or --help-text FILE"));
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(parser.positionalArguments().constFirst(), {QStringLiteral("--help")});
        if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
            return fail(QStringLiteral("\"%1 --help\" failed: %2").arg(program.program(), program.errorString()));
        helpText = QString::fromLocal8Bit(program.readAllStandardOutput());
    }

    QString sections;
    if (parser.isSet(sectionsOption)) {
        QFile file(parser.value(sectionsOption));
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1").arg(file.fileName()));
        sections = QString::fromUtf8(file.readAll());
    }

    QString error;
    const auto help = parseHelp(helpText, name, &error);
    if (!help)
        return fail(QStringLiteral("%1: %2").arg(name, error));

    QFile out(parser.value(outputOption));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(QStringLiteral("cannot write %1").arg(out.fileName()));
    out.write(roffPage(*help, name, parser.value(versionOption), parser.value(dateOption), sections).toUtf8());
    if (!out.flush())
        return fail(QStringLiteral("cannot write %1").arg(out.fileName()));
    return 0;
}

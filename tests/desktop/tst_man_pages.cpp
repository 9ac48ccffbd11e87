// The manual pages as `man` shows them: each installed page names exactly the options its
// program's --help names, reads without a warning from groff (what lintian reports), and the
// page writer turns help texts into pages whatever characters they hold.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Outcome of one child process; exitCode stays -1 when the program cannot start or does not end
// normally, so a check against 0 fails in both cases.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run result;
    // When the program cannot start, err carries "cannot start <program>: <reason>" and out stays
    // empty, so a caller that prints err shows why.
    if (!process.waitForStarted()) {
        result.err = QStringLiteral("cannot start %1: %2").arg(program, process.errorString());
        return result;
    }
    process.waitForFinished(120000);
    // A crash reports -1 instead of whatever exitCode() holds, so a crashed program can never pass
    // as exit code 0.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// `man` as a user's terminal would run it, but with plain text out and no pager.
QProcessEnvironment manEnvironment(int width)
{
    // LC_ALL fixes the language and a UTF-8 output for every user, MANWIDTH fixes where lines
    // wrap, and MANPAGER=cat keeps man from waiting on an interactive pager.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("MANWIDTH"), QString::number(width));
    env.insert(QStringLiteral("MANPAGER"), QStringLiteral("cat"));
    // Without MAN_KEEP_FORMATTING, man strips bold and underline from output that is not a
    // terminal, leaving plain text that compares line by line.
    env.remove(QStringLiteral("MAN_KEEP_FORMATTING"));
    return env;
}

// "-l" makes man read this exact file, gzipped or not, instead of searching the manual path; 80
// columns matches a common terminal, and helpBecomesPage passes 200 so no expected line gets
// wrapped.
Run render(const QString &page, int width = 80)
{
    return run(QStringLiteral("man"), {QStringLiteral("-l"), page}, manEnvironment(width));
}

// The lines under a section title of a rendered page, up to the next title.
QString section(const QString &rendered, const QString &title)
{
    // In man's plain output headings start at column 0 and body text is indented, so any non-empty
    // line that starts with a non-space is a title; the page's head and foot lines also start at
    // column 0 and so end a section too.
    QStringList out;
    bool inside = false;
    const QStringList lines = rendered.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const bool isTitle = !line.isEmpty() && !line.at(0).isSpace();
        // Each title switches collection on or off, so a title that appears twice has both parts
        // joined, and a missing title gives an empty string; empty lines inside a section are
        // kept.
        if (isTitle)
            inside = line == title;
        else if (inside)
            out.append(line);
    }
    return out.join(QLatin1Char('\n'));
}

// Every option a text names: a dash or two and a name, not inside a word ("push-to-talk").
QSet<QString> optionsIn(const QString &text)
{
    // The lookbehind rejects a dash right after a letter, digit, underscore or dash, so
    // "push-to-talk" gives nothing; "-h, --help" gives "-h" and "--help", and "-1" gives nothing
    // because a letter must follow the dashes.
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--?[A-Za-z][A-Za-z0-9-]*"));
    QSet<QString> found;
    for (auto it = option.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured());
    return found;
}

// Sorted and joined with spaces so QCOMPARE ignores set order and prints both lists readably when
// they differ.
QString listed(QSet<QString> options)
{
    QStringList sorted(options.begin(), options.end());
    sorted.sort();
    return sorted.join(QLatin1Char(' '));
}

// Drops man's indentation so rendered lines compare with the rows' texts whatever the indent
// width.
QStringList trimmedLines(const QString &text)
{
    QStringList out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        out.append(line.trimmed());
    return out;
}

} // namespace

class TestManPages : public QObject {
    Q_OBJECT

private slots:
    void pageFollowsHelp_data();
    void pageFollowsHelp();
    void helpBecomesPage_data();
    void helpBecomesPage();
    void unusableHelpIsRefused_data();
    void unusableHelpIsRefused();

private:
    // Shared by the rows of helpBecomesPage and unusableHelpIsRefused; each row overwrites the
    // same file names, and the folder goes with the test object.
    QTemporaryDir m_dir;
};

// One row per installed program; name and synopsis are compared after the section's lines are
// trimmed and joined with single spaces, so where man wraps them does not matter.
void TestManPages::pageFollowsHelp_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("synopsis");
    QTest::addColumn<QStringList>("quoted"); // options of other programs the page quotes
    QTest::newRow("vorlink") << QStringLiteral(CONSOLE_EXE) << QStringLiteral("vorlink.1.gz")
                             << QStringLiteral("vorlink - VorLink Desktop: the push-to-talk console")
                             << QStringLiteral("vorlink [options]") << QStringList();
    QTest::newRow("vorlink-talk") << QStringLiteral(TALK_EXE) << QStringLiteral("vorlink-talk.1.gz")
                                  << QStringLiteral("vorlink-talk - A talk client without windows: joins one talk group of a talk server")
                                  << QStringLiteral("vorlink-talk --server IP --tcp-port N --udp-port N --aid N --uid N --gid N [options]")
                                  << QStringList();
    // Its --help shows the path it was started by; the page names it as installed.
    QTest::newRow("vorlink-sim") << QStringLiteral(SIM_EXE) << QStringLiteral("vorlink-sim.1.gz")
                                 << QStringLiteral("vorlink-sim - The simulated PoC service: web API, map pages, GPS logs and recordings")
                                 << QStringLiteral("vorlink-sim [options]")
                                 << QStringList{QStringLiteral("--user")}; // systemctl --user start vorlink-sim
}

void TestManPages::pageFollowsHelp()
{
    QFETCH(QString, program);
    QFETCH(QString, page);
    QFETCH(QString, name);
    QFETCH(QString, synopsis);
    QFETCH(QStringList, quoted);
    // MAN_DIR is a string literal joined with "/" at compile time.
    const QString path = QStringLiteral(MAN_DIR "/") + page;
    QVERIFY2(QFile::exists(path), qPrintable(path));

    const Run help = run(program, {QStringLiteral("--help")});
    // The program's --help must succeed before its options are taken as the reference.
    QCOMPARE(help.exitCode, 0);
    const Run shown = render(path);
    // man must both succeed and print nothing on stderr, since a broken page can still render.
    QVERIFY2(shown.exitCode == 0 && shown.err.isEmpty(), qPrintable(shown.err));

    // For example "vorlink - VorLink Desktop:" and "the push-to-talk console" on two indented
    // lines become the single line of the row; trimmed() then drops the spaces that empty edge
    // lines add.
    QCOMPARE(trimmedLines(section(shown.out, QStringLiteral("NAME"))).join(QLatin1Char(' ')).trimmed(), name);
    QCOMPARE(trimmedLines(section(shown.out, QStringLiteral("SYNOPSIS"))).join(QLatin1Char(' ')).trimmed(), synopsis);

    // Every option of the program has its entry, and the page names no option the program
    // does not have (an option removed from --help and left in a hand-written section).
    const QSet<QString> helpOptions = optionsIn(help.out);
    // Guards against a --help text the pattern cannot read: with no options found on either side,
    // the comparisons below would pass on two empty sets.
    QVERIFY(helpOptions.contains(QStringLiteral("--help")));
    const QSet<QString> listedOptions = optionsIn(section(shown.out, QStringLiteral("OPTIONS")));
    // The OPTIONS section must hold exactly the options of --help, no more and no fewer.
    QCOMPARE(listed(listedOptions), listed(helpOptions));
    // Options anywhere on the page minus those of --help must be exactly the quoted ones: for
    // vorlink-sim that leaves only "--user"; any other extra fails.
    QCOMPARE(listed(optionsIn(shown.out) - helpOptions), listed(QSet<QString>(quoted.begin(), quoted.end())));

    // What lintian runs the page through; groff says nothing of a sound page.
    const Run checked = run(QStringLiteral("man"),
                            {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"), QStringLiteral("-l"),
                             QStringLiteral("-Tutf8"), QStringLiteral("-Z"), path},
                            manEnvironment(80));
    QCOMPARE(checked.exitCode, 0);
    // Compared with an empty string so a failure prints the warnings themselves.
    QCOMPARE(checked.err, QString());
}

// help is the --help text given to the page writer, sections is roff added to the page, and
// expected must appear among the trimmed rendered lines in this order, with other lines allowed
// between.
void TestManPages::helpBecomesPage_data()
{
    QTest::addColumn<QString>("help");
    QTest::addColumn<QString>("sections");
    QTest::addColumn<QStringList>("expected"); // lines of the rendered page, in this order

    // The path before the program's name is dropped from the synopsis, and the first description
    // line becomes the NAME text without its final period.
    QTest::newRow("program path in the usage")
        << QStringLiteral("Usage: ./build/bin/tool [options] FILE\nA tool for tests.\n\nOptions:\n  -h, --help  Show this help.\n")
        << QString()
        << QStringList{QStringLiteral("NAME"), QStringLiteral("tool - A tool for tests"), QStringLiteral("SYNOPSIS"),
                       QStringLiteral("tool [options] FILE"), QStringLiteral("OPTIONS"), QStringLiteral("-h, --help"),
                       QStringLiteral("Show this help.")};
    // The usage's continuation line is joined to its first line with a single space.
    QTest::newRow("synopsis on more lines")
        << QStringLiteral("usage: tool --a N\n            [--b FILE.wav]\nA tool.\n")
        << QString() << QStringList{QStringLiteral("SYNOPSIS"), QStringLiteral("tool --a N [--b FILE.wav]"), QStringLiteral("DESCRIPTION")};
    // "<N>" shows as "N", and the continuation of an option's text joins its first line.
    QTest::newRow("wrapped option text")
        << QStringLiteral("Usage: tool [options]\nA tool.\n\nOptions:\n  --long <N>  The first half\n              and the second.\n"
                          "  --next-one  Next.\n")
        << QString()
        << QStringList{QStringLiteral("OPTIONS"), QStringLiteral("--long N"), QStringLiteral("The first half and the second."),
                       QStringLiteral("--next-one"), QStringLiteral("Next.")};
    // Lines starting with "." or "'" and backslashes would be read as roff requests and escapes;
    // each must come out as written.
    QTest::newRow("roff's own characters")
        << QStringLiteral("Usage: tool\nA tool.\n\n.a line that begins with a dot\n\n'and one with a quote\n\n"
                          "a back\\slash, \\fB and -minus\n")
        << QString()
        << QStringList{QStringLiteral(".a line that begins with a dot"), QStringLiteral("'and one with a quote"),
                       QStringLiteral("a back\\slash, \\fB and -minus")};
    // Characters of two, three and four UTF-8 bytes must pass through the writer and man
    // unchanged.
    QTest::newRow("outside ASCII")
        << QStringLiteral("Usage: tool\nA tool: \u8BB2\u8BDD, caf\u00E9, \U0001F4FB.\n")
        << QString() << QStringList{QStringLiteral("tool - A tool: \u8BB2\u8BDD, caf\u00E9, \U0001F4FB")};
    // Indented lines of the description keep their own lines instead of being filled into one
    // paragraph.
    QTest::newRow("indented lines in the description")
        << QStringLiteral("Usage: tool\nA tool.\n\nCommands, one per line:\n  ptt-down, ptt-up\n  quit\nThe end.\n")
        << QString()
        << QStringList{QStringLiteral("Commands, one per line:"), QStringLiteral("ptt-down, ptt-up"), QStringLiteral("quit"),
                       QStringLiteral("The end.")};
    // Only "Options:" starts the OPTIONS section; "Commands:" and its indented line stay in
    // DESCRIPTION, before OPTIONS.
    QTest::newRow("a colon before an example is not a section")
        << QStringLiteral("Usage: tool\nA tool.\n\nCommands:\n  quit\n\nOptions:\n  --example  X.\n")
        << QString()
        << QStringList{QStringLiteral("DESCRIPTION"), QStringLiteral("Commands:"), QStringLiteral("quit"), QStringLiteral("OPTIONS"),
                       QStringLiteral("--example"), QStringLiteral("X.")};
    // Text after the options block is moved into DESCRIPTION, ahead of OPTIONS.
    QTest::newRow("text after the options")
        << QStringLiteral("Usage: tool\nA tool.\n\nOptions:\n  --example  X.\n\nThe words after.\n")
        << QString()
        << QStringList{QStringLiteral("DESCRIPTION"), QStringLiteral("A tool."), QStringLiteral("The words after."),
                       QStringLiteral("OPTIONS"), QStringLiteral("--example")};
    // The given roff comes after OPTIONS; its italic markup disappears in the plain rendering.
    QTest::newRow("hand-written sections close the page")
        << QStringLiteral("Usage: tool\nA tool.\n\nOptions:\n  --example  X.\n")
        << QStringLiteral(".SH FILES\n.TP\n\\fI/etc/tool.ini\\fR\nThe settings.\n")
        << QStringList{QStringLiteral("OPTIONS"), QStringLiteral("--example"), QStringLiteral("FILES"), QStringLiteral("/etc/tool.ini"),
                       QStringLiteral("The settings.")};
}

void TestManPages::helpBecomesPage()
{
    QFETCH(QString, help);
    QFETCH(QString, sections);
    QFETCH(QStringList, expected);
    QVERIFY(m_dir.isValid());
    const QDir dir(m_dir.path());
    QFile helpFile(dir.filePath(QStringLiteral("help.txt")));
    QVERIFY(helpFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    helpFile.write(help.toUtf8());
    helpFile.close();
    QFile sectionsFile(dir.filePath(QStringLiteral("sections.roff")));
    QVERIFY(sectionsFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // An empty sections string still writes an empty file, so the writer always gets --sections in
    // this test.
    sectionsFile.write(sections.toUtf8());
    sectionsFile.close();

    const QString page = dir.filePath(QStringLiteral("tool.1"));
    const Run made = run(QStringLiteral(MAN_TOOL),
                         {QStringLiteral("--name"), QStringLiteral("tool"), QStringLiteral("--version"), QStringLiteral("1.2.3"),
                          QStringLiteral("--date"), QStringLiteral("2026-01-31"), QStringLiteral("--sections"), sectionsFile.fileName(),
                          QStringLiteral("--output"), page, QStringLiteral("--help-text"), helpFile.fileName()});
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));

    const Run shown = render(page, 200);
    QVERIFY2(shown.exitCode == 0 && shown.err.isEmpty(), qPrintable(shown.err));
    const QStringList lines = trimmedLines(shown.out);
    // Each search starts past the last match, so the expected lines must appear in order, and a
    // line listed twice must appear twice.
    qsizetype from = 0;
    for (const QString &line : expected) {
        const qsizetype at = lines.indexOf(line, from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("\"%1\" not in order in:\n%2").arg(line, shown.out)));
        from = at + 1;
    }
    // The title line and the foot line carry the name, the version and its date.
    const QString head = lines.constFirst();
    QVERIFY2(head.startsWith(QStringLiteral("TOOL(1)")) && head.contains(QStringLiteral("User Commands")), qPrintable(head));
    // The rendering ends with empty lines, so the foot is the last non-empty line: the version
    // string, the --date value, then "TOOL(1)".
    QStringList nonEmpty = lines;
    nonEmpty.removeAll(QString());
    const QString foot = nonEmpty.constLast();
    QVERIFY2(foot.startsWith(QStringLiteral("VorLink Desktop 1.2.3")) && foot.contains(QStringLiteral("2026-01-31"))
                 && foot.endsWith(QStringLiteral("TOOL(1)")),
             qPrintable(foot));
}

// error is the writer's whole stderr text, prefixed with its own name and the page name.
void TestManPages::unusableHelpIsRefused_data()
{
    QTest::addColumn<QString>("help");
    QTest::addColumn<QString>("error");
    QTest::newRow("no usage line") << QStringLiteral("A tool.\n\nOptions:\n  --example  X.\n")
                                   << QStringLiteral("vorlink_man_page: tool: the help text does not begin with a \"Usage:\" line\n");
    QTest::newRow("no description") << QStringLiteral("Usage: tool\n\nOptions:\n  --example  X.\n")
                                    << QStringLiteral("vorlink_man_page: tool: the help text says nothing of what tool is\n");
    QTest::newRow("a stray line among the options")
        << QStringLiteral("Usage: tool\nA tool.\n\nOptions:\n  --example  X.\n odd\n")
        << QStringLiteral("vorlink_man_page: tool: a line of the section \"Options\" is not an entry:  odd\n");
}

void TestManPages::unusableHelpIsRefused()
{
    QFETCH(QString, help);
    QFETCH(QString, error);
    QVERIFY(m_dir.isValid());
    const QDir dir(m_dir.path());
    QFile helpFile(dir.filePath(QStringLiteral("bad-help.txt")));
    QVERIFY(helpFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    helpFile.write(help.toUtf8());
    helpFile.close();
    const QString page = dir.filePath(QStringLiteral("bad.1"));
    // Removing the page first makes the final check prove that this row wrote nothing, not that no
    // earlier run did.
    QFile::remove(page);

    const Run made = run(QStringLiteral(MAN_TOOL),
                         {QStringLiteral("--name"), QStringLiteral("tool"), QStringLiteral("--version"), QStringLiteral("1"),
                          QStringLiteral("--date"), QStringLiteral("2026-01-31"), QStringLiteral("--output"), page,
                          QStringLiteral("--help-text"), helpFile.fileName()});
    // Exactly 1, so a crash (-1) or another failure code does not pass.
    QCOMPARE(made.exitCode, 1);
    QCOMPARE(made.err, error);
    // A build stops at the fault instead of installing a half page.
    QVERIFY(!QFile::exists(page));
}

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestManPages)
#include "tst_man_pages.moc"

// The robust ranking figures of a run and the summary lines said after it.

#include "NullSink.h"
#include "engine/AnalysisRun.h"
#include "engine/io/FileIO.h"
#include "engine/results/RobustRanking.h"
#include "engine/results/RunSummary.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fstream>

using namespace velmora;

namespace {

// Builds a ranking row by hand. The two normed figures are per 1000, so 3 key tokens in 4 tokens
// give 750.0. A file without types or tokens gets 0.0 instead of a division by zero.
RankedRow ranked(const char* name, Count keyTypes, Count keyTokens, Count allTypes, Count allTokens)
{
    RankedRow r;
    r.baseName = name;
    r.path = std::string("/c/") + name;
    r.keyTypes = keyTypes;
    r.keyTokens = keyTokens;
    r.allTypes = allTypes;
    r.allTokens = allTokens;
    r.normKeyTypes = allTypes ? double(keyTypes) / double(allTypes) * 1000 : 0.0;
    r.normKeyTokens = allTokens ? double(keyTokens) / double(allTokens) * 1000 : 0.0;
    return r;
}

// Takes path and token total from the row itself, so that the counts and the ranking cannot
// disagree about a file. Each pair holds an index into the record's keywords and the number of
// hits: {0, 2} is the first keyword twice.
FileKeywordCounts counted(const RankedRow& r, std::vector<std::pair<std::uint32_t, Count>> keywords)
{
    return {r.path, r.allTokens, std::move(keywords)};
}

QStringList qt(const std::vector<std::string>& lines)
{
    QStringList out;
    for (const std::string& l : lines)
        out << QString::fromStdString(l);
    return out;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table first, and the
// slot of the same name then runs once per row, reading its columns with QFETCH by name and type.
class TestRunSummary : public QObject
{
    Q_OBJECT

private slots:
    void robustFile();
    void sampleSize_data();
    void sampleSize();
    void lengthBias_data();
    void lengthBias();
    void summaryLines_data();
    void summaryLines();
    void tokensPerSize();
    void suspectFiles();
    void listedWords();
};

// The file of the robust figures, worked by hand: a holds cat twice and dog
// once in 4 tokens, b cat once in 6, c nothing.
void TestRunSummary::robustFile()
{
    RunRecord record;
    // The order matters: the counts below refer to cat as 0 and dog as 1.
    record.keywords = {{"cat", 3, Count(3), Count(3)}, {"dog", 1, Count(1), Count(1)}};
    // The third file has no tokens at all, which exercises the empty cells of the text as well as
    // the zero norms.
    record.ranking = {ranked("a.txt", 2, 3, 3, 4), ranked("b.txt", 1, 1, 2, 6), ranked("c.txt", 0, 0, 0, 0)};
    const std::vector<FileKeywordCounts> counts = {counted(record.ranking[0], {{0, 2}, {1, 1}}),
                                                   counted(record.ranking[1], {{0, 1}}),
                                                   counted(record.ranking[2], {})};
    RobustFigures f = robustFigures(record, counts);
    // The common sample size is the smallest positive token total. Of 4, 6 and 0 tokens the zero
    // is passed over, leaving 4.
    QCOMPARE(f.sampleSize, std::optional<Count>(4));
    // n = N: every keyword type is seen; b: 1 - (1 - 4/6).
    QCOMPARE(QString::fromStdString(robustRankingText(f)),
             QString("File\tAllTokens\tKeyTypes\tRarefiedKeyTypes\tNormKeyTokens\tTop3Share\n"
                     "a.txt\t4\t2\t2.0\t750.0\t1.0\n"
                     "b.txt\t6\t1\t0.6666666666666666\t166.66666666666666\t1.0\n"
                     "c.txt\t0\t0\t\t0.0\t\n"));
    // A sample size given by the caller replaces the derived one. With 5, the first file has just
    // 4 tokens and so no rarefied figure, while the second expects 5/6 of its single keyword type.
    f = robustFigures(record, counts, 5);
    // mid(1, 2) drops the heading and takes the first two files. The empty cell between two tabs
    // stands for the missing rarefied figure.
    QCOMPARE(QString::fromStdString(robustRankingText(f)).split('\n').mid(1, 2),
             QStringList({"a.txt\t4\t2\t\t750.0\t1.0", "b.txt\t6\t1\t0.8333333333333334\t166.66666666666666\t1.0"}));
    // Files beyond the counts (a stopped count) keep the ranking's figures only.
    f = robustFigures(record, {counts[0]});
    // A row is made for each ranked file, not for each counted one, so one set of counts still
    // yields three rows.
    QCOMPARE(f.rows.size(), std::size_t(3));
    QVERIFY(f.rows[0].rarefied && f.rows[0].top3);
    QVERIFY(!f.rows[1].rarefied && !f.rows[1].top3);
    QCOMPARE(f.rows[1].normKeyTokens, record.ranking[1].normKeyTokens);
}

void TestRunSummary::sampleSize_data()
{
    QTest::addColumn<bool>("listFormat");
    QTest::addColumn<QList<qlonglong>>("tokens");
    QTest::addColumn<qlonglong>("expected"); // -1: none
    // The 0 would be the minimum if empty files took part; skipping it makes 3 the answer.
    QTest::newRow("smallest positive") << false << QList<qlonglong>{9, 0, 3, 7} << 3LL;
    QTest::newRow("no tokens anywhere") << false << QList<qlonglong>{0, 0} << -1LL;
    // The totals are positive here, yet no sample size is derived: list-format targets have no
    // rarefied figures.
    QTest::newRow("list-format targets") << true << QList<qlonglong>{9, 3} << -1LL;
}

void TestRunSummary::sampleSize()
{
    QFETCH(bool, listFormat);
    QFETCH(QList<qlonglong>, tokens);
    QFETCH(qlonglong, expected);
    RunRecord record;
    record.job.useTarCorpusList = listFormat;
    std::vector<FileKeywordCounts> counts;
    for (qlonglong t : tokens) {
        // A file with tokens holds exactly one keyword token, an empty file none. The row and the
        // counts set below have to tell the same story.
        record.ranking.push_back(ranked("f", t > 0 ? 1 : 0, t > 0 ? 1 : 0, t, t));
        counts.push_back(counted(record.ranking.back(), {}));
        if (t > 0)
            counts.back().keywords = {{0, 1}};
    }
    const RobustFigures f = robustFigures(record, counts);
    // A negative expectation becomes an empty optional, since the data table has no way to hold
    // one as a plain number.
    QCOMPARE(f.sampleSize, expected < 0 ? std::nullopt : std::optional<Count>(expected));
    // A rarefied figure needs both a common sample size and a file at least that long. With size
    // 3, the files of 9, 3 and 7 tokens have one and the empty file has none.
    for (const RobustRow& r : f.rows)
        QCOMPARE(bool(r.rarefied), expected >= 0 && r.allTokens >= expected);
}

void TestRunSummary::lengthBias_data()
{
    // NormKeyTypes per file against its tokens; NormKeyTokens stays flat.
    QTest::addColumn<QList<double>>("normKeyTypes");
    QTest::addColumn<QString>("warning");
    // The files grow by 100 tokens each, so their length ranks are simply 1, 2, 3, 4. Values
    // falling steadily against that give rho -1.
    QTest::newRow("shorter files higher")
        << QList<double>{40, 30, 20, 10}
        << "Length bias: NormKeyTypes mostly follows file length (Spearman's rho with AllTokens -1.00), so shorter "
           "files rank higher; compare Rarefied key types in Ranking Details";
    // The value ranks are 1, 2, 4, 3, so the squared differences add up to 2 and rho is 1 - 6 * 2
    // / (4 * 15) = 0.8.
    QTest::newRow("longer files higher")
        << QList<double>{10, 20, 40, 30}
        << "Length bias: NormKeyTypes mostly follows file length (Spearman's rho with AllTokens 0.80), so longer "
           "files rank higher; compare Rarefied key types in Ranking Details";
    // Sum of squared rank differences 10 of 5 files: rho 0.5 exactly.
    QTest::newRow("rho 0.5 warns")
        << QList<double>{30, 20, 10, 50, 40}
        << "Length bias: NormKeyTypes mostly follows file length (Spearman's rho with AllTokens 0.50), so longer "
           "files rank higher; compare Rarefied key types in Ranking Details";
    // Value ranks 4, 1, 2, 3, 5 give squared differences 9 + 1 + 1 + 1 + 0 = 12, so rho is 1 - 72
    // / 120 = 0.4. Together with the row above this pins the limit between 0.4 and 0.5, with 0.5
    // itself included.
    QTest::newRow("rho 0.4 does not") << QList<double>{40, 10, 20, 30, 50} << "";
    // Ranks 2, 4, 1, 3 give squared differences that add up to 10, so rho is 1 - 60 / 60 = 0.
    QTest::newRow("unrelated") << QList<double>{20, 40, 10, 30} << "";
    // Equal values have no rank order, so rho is undefined and must not turn into a warning.
    QTest::newRow("all equal: no rho") << QList<double>{5, 5, 5, 5} << "";
}

void TestRunSummary::lengthBias()
{
    QFETCH(QList<double>, normKeyTypes);
    QFETCH(QString, warning);
    RunRecord record;
    Count tokens = 100;
    for (double v : normKeyTypes) {
        RankedRow r = ranked("f", 1, 1, 10, tokens);
        // The figures worked out by ranked() are overwritten, so that the table alone decides how
        // the files rank.
        r.normKeyTypes = v;
        r.normKeyTokens = 1.0;
        record.ranking.push_back(r);
        tokens += 100;
    }
    // No counts are passed: the warning rests on the ranking's own figures and token totals.
    const RobustFigures f = robustFigures(record, {});
    const std::string text = lengthBiasWarning(f, RankingFigure::NormKeyTypes, "Rarefied key types in Ranking Details");
    QCOMPARE(QString::fromStdString(text), warning);
    QCOMPARE(lengthBiasWarning(f, RankingFigure::NormKeyTokens, "x"), std::string()); // no rho: all equal
}

void TestRunSummary::summaryLines_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("cutoff");
    QTest::addColumn<QString>("sort");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<int>("candidates"); // -1: none
    QTest::addColumn<int>("listed");     // -1: none
    QTest::addColumn<QStringList>("expected");
    // These follow from the ranking set up in summaryLines(): c.txt has no tokens, while b.txt and
    // c.txt have no keywords. A file without tokens is therefore counted in both lines.
    const QStringList files = {"1 target files without tokens", "2 target files without keywords"};
    QTest::newRow("reference mode, cut")
        << 0 << 2 << "effect_size" << true << 7 << -1
        << (QStringList{"Keywords: 2 of 7 kept (cut-off 2, by Effect, largest first)"} + files);
    QTest::newRow("reference mode, ascending keyword")
        << 0 << 5 << "keyword" << false << 2 << -1
        << (QStringList{"Keywords: 2 of 2 kept (cut-off 5, by Keyword, smallest first)"} + files);
    // Without the number that passed: fewer kept than the cut-off means all of them.
    QTest::newRow("reference mode, under the cut-off")
        << 0 << 5 << "keyness" << true << -1 << -1
        << (QStringList{"Keywords: 2 of 2 kept (cut-off 5, by Keyness, largest first)"} + files);
    // Two kept at a cut-off of two does not tell how many passed, so the line leaves out the "of"
    // part rather than claim that nothing was cut.
    QTest::newRow("reference mode, at the cut-off")
        << 0 << 2 << "freq" << true << -1 << -1
        << (QStringList{"Keywords: 2 kept (cut-off 2, by Freq, largest first)"} + files);
    // A cut-off of -1 keeps everything, and then neither the order nor the number that passed is
    // mentioned.
    QTest::newRow("reference mode, all kept")
        << 0 << -1 << "freq" << true << 2 << -1 << (QStringList{"Keywords: 2"} + files);
    // Here the candidates are the list words, and the cut-off of 1000 has no place in the line.
    QTest::newRow("keyword-list mode") << 1 << 1000 << "effect_size" << true << 12 << -1
                                       << (QStringList{"Keywords: 2 of 12 list words found in the target"} + files);
    // Without candidates in the record, the number of list words comes from the facts instead.
    QTest::newRow("keyword-list mode, words listed")
        << 1 << 1000 << "effect_size" << true << -1 << 9
        << (QStringList{"Keywords: 2 of 9 list words found in the target"} + files);
}

void TestRunSummary::summaryLines()
{
    QFETCH(int, mode);
    QFETCH(int, cutoff);
    QFETCH(QString, sort);
    QFETCH(bool, reverse);
    QFETCH(int, candidates);
    QFETCH(int, listed);
    QFETCH(QStringList, expected);
    RunRecord record;
    record.job.tabIndex = mode;
    record.job.cutoff = cutoff;
    record.job.sort_section = sort.toStdString();
    record.job.reverse_order = reverse;
    // Left unset for -1, because an absent number and a number of 0 are different inputs to the
    // summary.
    if (candidates >= 0)
        record.candidates = std::size_t(candidates);
    // These two keywords are the 2 in each expected first line.
    record.keywords = {{"cat", 3, Count(3), Count(3)}, {"dog", 1, Count(1), Count(1)}};
    record.ranking = {ranked("a.txt", 2, 3, 3, 4), ranked("b.txt", 0, 0, 2, 6), ranked("c.txt", 0, 0, 0, 0)};
    SummaryFacts facts;
    if (listed >= 0)
        facts.listed = std::size_t(listed);
    // With no warning facts set, the lines end after the two about files.
    QCOMPARE(qt(runSummaryLines(record, facts)), expected);

    // Then, in this order, the warnings that apply.
    facts.lengthBias = "Length bias: ...";
    facts.tokenDefinitionWarnings = {"The token definition contains a line break"};
    facts.tooFewTokens = true;
    // The paths carry a directory to show that the message names the file alone. The suspects keep
    // the order given here.
    facts.suspects = {{"/x/ru.koi8r.txt", LikelyEncoding::Koi8r}, {"/x/en.utf16be.txt", LikelyEncoding::Utf16be}};
    const QStringList warnings = {"Length bias: ...", "The token definition contains a line break",
                                  "Fewer than one token per 1000 bytes of the target files: the token "
                                  "definition may be wrong",
                                  "Probably decoded wrongly: ru.koi8r.txt (likely KOI8-R)",
                                  "Probably decoded wrongly: en.utf16be.txt (likely UTF-16BE)"};
    QCOMPARE(qt(runSummaryLines(record, facts)), expected + warnings);
}

// Fewer than one token per 1000 bytes of the ranked raw files on disk.
void TestRunSummary::tokensPerSize()
{
    QTemporaryDir dir;
    // The limit is taken from the file's size on disk, so a real file is needed.
    const std::string path = dir.filePath("a.txt").toStdString();
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before its size is asked for.
    std::ofstream(path, std::ios::binary) << std::string(4000, 'x');
    RunRecord record;
    RankedRow row = ranked("a.txt", 0, 0, 1, 4);
    // ranked() fills in a made-up path, which has to be replaced by that of the file just written.
    row.path = path;
    record.ranking = {row};
    QVERIFY(!tokensPerSizeLow(record)); // 4 tokens in 4000 bytes
    // Exactly one token per 1000 bytes passed above; 3 tokens in 4000 bytes fall below it.
    record.ranking[0].allTokens = 3;
    QVERIFY(tokensPerSizeLow(record));
    // The same low count no longer matters once the targets are list-format files, whose size says
    // nothing about running text.
    record.job.useTarCorpusList = true;
    QVERIFY(!tokensPerSizeLow(record));
}

// Every wrongly decoded fixture once, under its likely encoding; the rightly
// decoded ones never; reference files before targets; list-format files
// are not text.
void TestRunSummary::suspectFiles()
{
    const QString dir = VELMORA_TEST_DATA_DIR "/encoding/";
    const QStringList clean = {"en.utf8.txt",        "de.utf8.txt",           "fr.utf8.txt",
                               "es.utf8.txt",        "ru.utf8.txt",           "el.utf8.txt",
                               "en.utf16le-bom.txt", "de.utf16le-bom.txt",    "fr.utf16le-bom.txt",
                               "es.utf16le-bom.txt", "ru.utf16le-bom.txt",    "de.utf16le.txt",
                               "de.cp1252.txt",      "fr-oresund.cp1252.txt", "es-ultima.cp1252.txt"};
    // Each entry is a file name, a space and the encoding's name. The encoding may hold further
    // spaces, so entries are split at the first space alone. The order is the order in which the
    // files are listed and expected back.
    const QStringList wrong = {"en.utf16be-bom.txt UTF-16BE",
                               "fr.utf16be-bom.txt UTF-16BE",
                               "ru.utf16be-bom.txt UTF-16BE",
                               "de.utf16be-bom.txt UTF-16BE",
                               "fr.cp1252.txt Windows-1252",
                               "es.cp1252.txt Windows-1252",
                               "de-spring.cp1252.txt Windows-1252",
                               "ru-echo.cp1251.txt Windows-1251",
                               "ru.cp1251.txt Windows-1251",
                               "ru.koi8r.txt KOI8-R",
                               "el.cp1253.txt a single-byte code page other than Windows-1252",
                               "en.utf16le.txt UTF-16LE without signature",
                               "ru.utf16le.txt UTF-16LE without signature",
                               "en.utf16be.txt UTF-16BE without signature",
                               "ru.utf16be.txt UTF-16BE without signature",
                               "fr.utf16be.txt UTF-16BE without signature"};
    AnalysisJob job;
    // Both reference files are also among the targets, so the job lists them more than once under
    // two roles.
    job.refFilenames = {(dir + "ru.koi8r.txt").toStdString(), (dir + "en.utf8.txt").toStdString()};
    for (const QString& name : clean)
        job.tarFilenames.push_back((dir + name).toStdString());
    for (const QString& entry : wrong) {
        job.tarFilenames.push_back((dir + entry.section(' ', 0, 0)).toStdString());
        job.tarFilenames.push_back((dir + entry.section(' ', 0, 0)).toStdString()); // listed twice
    }
    job.tarFilenames.push_back((dir + "gone.txt").toStdString()); // left to the run
    // Brings the suspects into the form of the entries above, base name and encoding, so that
    // lists can be compared directly.
    auto shown = [](const std::vector<SuspectFile>& suspects) {
        QStringList out;
        for (const SuspectFile& s : suspects)
            out << QString::fromStdString(std::string(FileIO::baseName(s.path)) + " " +
                                          std::string(likelyEncodingName(s.encoding)));
        return out;
    };
    QStringList expected = wrong;
    // This file is met first as a reference file, so it moves to the front and does not appear
    // again at its place among the targets.
    expected.move(expected.indexOf("ru.koi8r.txt KOI8-R"), 0);
    QCOMPARE(shown(suspectEncodings(job)), expected);

    // The same from what a run found while it read the files (the run reads
    // the existing ones), and what it found is not read again.
    {
        QTemporaryDir out;
        AnalysisJob ran = job;
        ran.tarFilenames.pop_back(); // gone.txt would end the run
        ran.threshold = "0.0";
        // The outputs go to a temporary directory, which is removed at the end of this block.
        ran.loggerKeywordsFile = out.filePath("k.txt").toStdString();
        ran.loggerFileKeywordsFile = out.filePath("fk.txt").toStdString();
        ran.loggerStatsFile = out.filePath("s.txt").toStdString();
        NullSink sink;
        AnalysisRun run(ran, sink);
        // Has to come before run(), as the checks are made while the run reads the files.
        run.checkEncodings(true);
        run.run();
        // 15 rightly and 16 wrongly decoded files make 31 checks, though the job lists 49 paths:
        // repeats and the two reference files add nothing.
        QCOMPARE(run.encodingChecks().size(), std::size_t(clean.size() + wrong.size())); // every file once
        // The job passed here still lists gone.txt, for which the run has no finding, and the
        // result stays the same.
        QCOMPARE(shown(suspectEncodings(job, nullptr, &run.encodingChecks())), expected);
        // Both findings contradict the files on purpose. If a file were read again, its true state
        // would show in the result.
        const EncodingChecks known = {{(dir + "en.utf8.txt").toStdString(), LikelyEncoding::Koi8r},
                                      {(dir + "ru.koi8r.txt").toStdString(), std::nullopt}};
        // The planted finding comes first, as that file is a reference file, and ru.koi8r.txt is
        // left out. The next suspect has no known finding and is still detected from its bytes.
        QCOMPARE(shown(suspectEncodings(ran, nullptr, &known)).mid(0, 2),
                 (QStringList{"en.utf8.txt KOI8-R", "en.utf16be-bom.txt UTF-16BE"}));
    }

    // With list-format targets just the reference files are looked at.
    job.useTarCorpusList = true;
    QCOMPARE(shown(suspectEncodings(job)), QStringList{"ru.koi8r.txt KOI8-R"});
    job.useRefCorpusList = true;
    QCOMPARE(shown(suspectEncodings(job)), QStringList());
    // Both list flags are still set, so the suspect below can come from the keyword files alone.
    job.tabIndex = 1; // keyword files are always raw
    job.keywordFilenames = {(dir + "el.cp1253.txt").toStdString()};
    QCOMPARE(shown(suspectEncodings(job)),
             QStringList{"el.cp1253.txt a single-byte code page other than Windows-1252"});
}

// The words of the keyword files as the run reads them: tokenised, folded.
void TestRunSummary::listedWords()
{
    QTemporaryDir dir;
    AnalysisJob job;
    job.tabIndex = 1;
    for (const char* text : {"A a", "b A"}) {
        // The file is named after the current length of the list, so the two files are "0" and
        // "1".
        job.keywordFilenames.push_back(dir.filePath(QString::number(job.keywordFilenames.size())).toStdString());
        std::ofstream(job.keywordFilenames.back(), std::ios::binary) << text;
    }
    // Counts different words across both files, with case ignored by default: A, a, b and A come
    // down to a and b.
    QCOMPARE(listedKeywords(job), std::optional<std::size_t>(2));
    // With case kept, A and a are two words, which makes three with b.
    job.ignoreCase = false;
    QCOMPARE(listedKeywords(job), std::optional<std::size_t>(3));
    // One unreadable file leaves the whole number unknown, rather than giving a count of the
    // readable ones.
    job.keywordFilenames.push_back(dir.filePath("gone").toStdString());
    QCOMPARE(listedKeywords(job), std::nullopt);
    job.tabIndex = 0;
    // The missing file is taken out again, so that the mode is what leaves the number empty.
    job.keywordFilenames.pop_back();
    QCOMPARE(listedKeywords(job), std::nullopt);
}

QTEST_APPLESS_MAIN(TestRunSummary)
#include "tst_runsummary.moc"

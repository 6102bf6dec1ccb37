/*
 * Runs UpdateChecker against a local HTTPS server with certificates made for the run, and tests
 * its static helpers directly. For the network tests, check() starts one checker on its own
 * thread, turns an event loop until the thread ends and returns the received signals as a Result.
 * initTestCase() sets up certificates, server and common routes; init() then gives every row its
 * own cache folder and an empty request list. A run is judged by the traces it leaves: the
 * signals, the requests that reached the server and the cache file.
 */
#include "support/HttpsTestServer.h"
#include "update/LocalTime.h"
#include "update/UpdateChecker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using Json = UpdateChecker::Json;
// Lets Qt Test store a whole Route in a data column, as the tables for the size limit and for
// shortened texts do.
Q_DECLARE_METATYPE(HttpsTestServer::Route)

namespace {

// What one check left behind. text holds the running version after "none" and the message after
// "failed"; manifest is filled for "update" alone.
struct Result
{
    // A list and not a single value, so that a second signal from the same check makes the
    // comparison fail.
    QStringList kinds; // one entry per signal received
    QVariantMap manifest;
    QString text;
    qint64 elapsedMs = 0;
};

// Gives an empty array when the file cannot be opened, so a test that wants the file to be absent
// asks QFile::exists() instead.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is emptied first, so a test may write the same path again, as bundledRoots() does. The
// folder has to exist already.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Makes a cache text as if it had been stored ageSeconds ago; a negative age puts it in the
// future. dataJson goes in as it is, without parsing, which lets callers plant broken data.
QByteArray cacheText(qint64 ageSeconds, bool beta, const QByteArray& dataJson)
{
    const QString at = velmora::localtime::to_iso(velmora::localtime::now_micros() -
                                                  ageSeconds * velmora::localtime::kMicrosPerSecond);
    return "{\n  \"cached_at\": \"" + at.toUtf8() + "\",\n  \"is_beta_check\": " + (beta ? "true" : "false") +
           ",\n  \"data\": " + dataJson + "\n}";
}

// Carries forms that change on the way into the cache: 1.5e3 is stored as 1500.0, while the
// escapes in note are decoded on reading and written as escapes again.
const QByteArray kUpdateManifest =
    R"({"version":"1.5.0","release_date":"May 5, 2026","platforms":{"linux":{"url":"https://dl.example/Velmora-1.5.0-linux-x64.flatpak","size":1.5e3,"build":1},"windows_portable":{"url":"https://dl.example/w.zip"}},"note":"caf\u00e9 \ud83d\ude00","release_notes_url":"https://dl.example/notes"})";

const QByteArray kNoUpdateManifest = R"({"version":"1.4.0","platforms":{"linux":{"url":"https://dl.example/l"}}})";

const QString kTooLarge =
    QStringLiteral("Data error: Invalid response from update server.\nThe response is larger than 1 MiB.");

// A manifest padded with trailing blanks to exactly `size` bytes.
QByteArray padded(const QByteArray& manifest, qint64 size)
{
    // Blanks after the closing brace are legal JSON, so the content stays the same and nothing but
    // the size is tested. size must not be below the manifest's own length.
    return manifest + QByteArray(size - manifest.size(), ' ');
}

// A body in the "deflate" content coding (a zlib stream).
QByteArray deflated(const QByteArray& data)
{
    return qCompress(data, 9).mid(4); // Qt puts the length in front
}

} // namespace

class TestUpdateChecker : public QObject
{
    Q_OBJECT

private:
    TestPki pki;
    HttpsTestServer server;
    QTemporaryDir cacheRoot;
    int caseNumber = 0;
    QString cacheDir;

    QString cacheFile() const { return QDir(cacheDir).filePath(QStringLiteral("update_cache.json")); }

    // Runs one check from start to end and blocks until its thread has finished. useCache decides
    // about reading the cache; a fetched manifest is stored either way, as updateFound() shows
    // with false.
    Result check(const QUrl& url, bool useCache = true, bool beta = false, double timeout = 5.0,
                 std::optional<QList<QSslCertificate>> roots = std::nullopt,
                 double deadline = UpdateChecker::default_overall_deadline)
    {
        // No value stands for the test CA. An empty list is something else: the checker then gets
        // no roots at all, which untrustedCertificate() uses.
        if (!roots)
            roots = QList<QSslCertificate>{pki.ca};
        Result r;
        UpdateChecker checker(QStringLiteral("1.4.0"), beta, cacheDir, timeout, useCache, url, roots);
        checker.setOverallDeadline(deadline);
        // The context object this lives in the test's thread, so a signal sent from the checker's
        // thread is queued and the lambda runs here. That is why r needs no lock, and why an event
        // loop must turn for anything to arrive.
        connect(&checker, &UpdateChecker::updateAvailable, this, [&r](const QVariantMap& m) {
            r.kinds << QStringLiteral("update");
            r.manifest = m;
        });
        connect(&checker, &UpdateChecker::noUpdateAvailable, this, [&r](const QString& v) {
            r.kinds << QStringLiteral("none");
            r.text = v;
        });
        connect(&checker, &UpdateChecker::checkFailed, this, [&r](const QString& m) {
            r.kinds << QStringLiteral("failed");
            r.text = m;
        });
        QEventLoop loop;
        // Queued, so that quit() is carried out by this thread's loop, after the signals posted
        // before it.
        connect(&checker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        // Upper bound for a thread that does not finish. kinds then stays empty unless a signal
        // came, and the caller's comparison fails. The timer is tied to loop and is dropped with
        // it.
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        // Started after the connections are made, so no signal can be missed.
        checker.start();
        loop.exec();
        QCoreApplication::processEvents();
        r.elapsedMs = clock.elapsed();
        return r;
    }

private slots:
    void initTestCase();
    void init();

    void updateFound();
    void noUpdate();
    void buildOnlyUpdate();
    void redirectFollowed();
    void downgradeNotFollowed();
    void httpNotFound();
    void connectionRefused();
    void untrustedCertificate();
    void readTimeout();
    void connectTimeout();
    void destroyedWhileRunning();
    void invalidJsonNothingCached_data();
    void invalidJsonNothingCached();
    void bodyNotText();
    void malformedPlatformsStillCached();
    void freshCacheUsed_data();
    void freshCacheUsed();
    void cacheIgnored_data();
    void cacheIgnored();
    void noCacheReadWhenDisabled();
    void responseSizeLimit_data();
    void responseSizeLimit();
    void overallDeadline();
    void failureWithGoodStatus_data();
    void failureWithGoodStatus();
    void serverTextShortened_data();
    void serverTextShortened();
    void cacheNotARegularSmallFile_data();
    void cacheNotARegularSmallFile();
    void cacheNeverWrittenLargerThanLimit();

    void judge_data();
    void judge();
    void coerceBuild_data();
    void coerceBuild();
    void platformKey_data();
    void platformKey();
    void runningPlatformIsLinux();
    void bundledCaFile();
    void bundledRoots();
    void isoTimes_data();
    void isoTimes();
};

void TestUpdateChecker::initTestCase()
{
    // The tests talk to 127.0.0.1 only, never through a proxy.
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(v);
    // A second guard beside the removed variables: it exempts the local addresses from any proxy.
    qputenv("no_proxy", "127.0.0.1,localhost");
    QVERIFY(cacheRoot.isValid());
    QVERIFY(pki.dir.isValid());
    QVERIFY2(pki.generate(), qPrintable(pki.error));
    QVERIFY(server.start(pki));
    // A route gives status, reason, body and extra headers. Among these four the last flag is true
    // for /hang.json alone, which takes a request and sends no answer.
    server.routes.insert("/update.json", {200, "OK", kUpdateManifest, {}, false});
    server.routes.insert("/none.json", {200, "OK", kNoUpdateManifest, {}, false});
    server.routes.insert("/moved.json", {301, "Moved Permanently", "", "Location: /update.json\r\n", false});
    server.routes.insert("/hang.json", {200, "OK", "", {}, true});
}

// Qt Test calls this before every function and row. The folder is named here but not created: the
// checker has to do that when it writes, and a test that plants a cache calls mkpath() itself.
// Routes stay in place between tests.
void TestUpdateChecker::init()
{
    // A fresh cache folder for every test function and data row.
    cacheDir = cacheRoot.filePath(QStringLiteral("case%1/cache").arg(++caseNumber));
    // Tests compare the number of requests, so the count has to start from zero.
    server.requests.clear();
}

void TestUpdateChecker::updateFound()
{
    const Result r = check(server.url("/update.json"), false);
    QCOMPARE(r.kinds, QStringList{"update"});
    QCOMPARE(r.manifest.value("version").toString(), QStringLiteral("1.5.0"));
    QCOMPARE(r.manifest.value("note").toString(), QStringLiteral("caf\u00e9 \U0001F600"));
    QCOMPARE(r.manifest.value("platforms").toMap().value("linux").toMap().value("size").toDouble(), 1500.0);

    QCOMPARE(server.requests.size(), 1);
    const QList<QByteArray> lines = server.requests.first().split('\n');
    // The request was split at line feeds, so its lines still end in a carriage return, as the
    // User-Agent comparison shows.
    QVERIFY(lines.first().startsWith("GET /update.json HTTP/1.1"));
    QVERIFY(lines.contains("User-Agent: Velmora/1.4.0\r"));

    // The cache file: the fetch time, the flag and the manifest as received,
    // members in order, non-ASCII escaped, reals rewritten, no final newline.
    const QByteArray cache = readAll(cacheFile());
    // The raw string has the delimiter re because the pattern itself contains a bracket followed
    // by a quote, which would end a plain raw string. The fraction is optional, since a time on a
    // whole second is written without one.
    static const char* pattern =
        R"re(^\{\n  "cached_at": "(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{6})?)",\n  "is_beta_check": false,\n  "data": )re";
    static const QRegularExpression head(QString::fromLatin1(pattern));
    const QRegularExpressionMatch m = head.match(QString::fromUtf8(cache));
    QVERIFY2(m.hasMatch(), cache.constData());
    const auto at = velmora::localtime::parse_iso(m.captured(1));
    QVERIFY(at);
    QVERIFY(qAbs(velmora::localtime::now_micros() - *at) < 60 * velmora::localtime::kMicrosPerSecond);
    // capturedLength() counts UTF-16 units but is used as a byte offset. The two agree because the
    // matched head is pure ASCII.
    const QByteArray data = cache.mid(m.capturedLength());
    // The members stand one level deeper than in a document of their own, as the object sits
    // inside "data". The last brace closes the cache object, and nothing follows it.
    const QByteArray expected = R"({
    "version": "1.5.0",
    "release_date": "May 5, 2026",
    "platforms": {
      "linux": {
        "url": "https://dl.example/Velmora-1.5.0-linux-x64.flatpak",
        "size": 1500.0,
        "build": 1
      },
      "windows_portable": {
        "url": "https://dl.example/w.zip"
      }
    },
    "note": "caf\u00e9 \ud83d\ude00",
    "release_notes_url": "https://dl.example/notes"
  }
})";
    QCOMPARE(data, expected);
}

void TestUpdateChecker::noUpdate()
{
    // The route's version equals the running one and it names no build, which counts as build 1,
    // so nothing is newer.
    const Result r = check(server.url("/none.json"), false);
    QCOMPARE(r.kinds, QStringList{"none"});
    QCOMPARE(r.text, QStringLiteral("1.4.0"));
}

void TestUpdateChecker::buildOnlyUpdate()
{
    // 1.4 equals the running 1.4.0, so the build decides: the text "2" is read as 2 and is above
    // 1. The manifest handed out keeps the text as received.
    server.routes.insert("/build.json",
                         {200, "OK", R"({"version":"1.4","platforms":{"linux":{"build":"2"}}})", {}, false});
    const Result r = check(server.url("/build.json"), false);
    QCOMPARE(r.kinds, QStringList{"update"});
    QCOMPARE(r.manifest.value("platforms").toMap().value("linux").toMap().value("build").toString(),
             QStringLiteral("2"));
}

void TestUpdateChecker::redirectFollowed()
{
    const Result r = check(server.url("/moved.json"), false);
    QCOMPARE(r.kinds, QStringList{"update"});
    QCOMPARE(server.requests.size(), 2);
}

// An HTTPS address must not lead on to plain HTTP. The target is a listening server that counts
// connections, so zero there shows that the redirect was refused and not merely that it failed.
void TestUpdateChecker::downgradeNotFollowed()
{
    SilentTcpServer plain;
    QVERIFY(plain.start());
    server.routes.insert("/downgrade.json",
                         {302, "Found", "",
                          QStringLiteral("Location: http://127.0.0.1:%1/update.json\r\n").arg(plain.port()).toLatin1(),
                          false});
    const Result r = check(server.url("/downgrade.json"), false, false, 1.0);
    QCOMPARE(r.kinds, QStringList{"failed"});
    QVERIFY2(r.text.startsWith(QLatin1String("Unexpected error while checking for updates:\n")), qPrintable(r.text));
    QCOMPARE(plain.connections, 0);
    QCOMPARE(server.requests.size(), 1);
}

void TestUpdateChecker::httpNotFound()
{
    const Result r = check(server.url("/missing.json"), false);
    QCOMPARE(r.kinds, QStringList{"failed"});
    QCOMPARE(r.text, QStringLiteral("Server error: HTTP 404 - Not Found"));
    // An error answer must leave no cache behind, or a later check could work with it.
    QVERIFY(!QFile::exists(cacheFile()));
}

void TestUpdateChecker::connectionRefused()
{
    quint16 port = 0;
    {
        // Port 0 lets the system choose a free one. The inner block closes the probe, after which
        // nothing listens on the port and a connection is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const Result r = check(QUrl(QStringLiteral("https://127.0.0.1:%1/x.json").arg(port)), false);
    QCOMPARE(r.kinds, QStringList{"failed"});
    const QStringList lines = r.text.split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("Network error: Unable to connect to update server."));
    QVERIFY2(lines[1].contains(QLatin1String("refused"), Qt::CaseInsensitive), qPrintable(r.text));
}

// The server's certificate comes from pki.ca, and the checker is told to trust another CA. The
// handshake fails before a request is sent, hence the empty request list.
void TestUpdateChecker::untrustedCertificate()
{
    const Result r = check(server.url("/update.json"), false, false, 5.0, QList<QSslCertificate>{pki.otherCa});
    QCOMPARE(r.kinds, QStringList{"failed"});
    QVERIFY2(r.text.startsWith(QLatin1String("Network error: Unable to connect to update server.\n")),
             qPrintable(r.text));
    // The fixed line with its line break takes 51 characters, so this demands a detail after it.
    QVERIFY(r.text.size() > 52);
    QVERIFY(server.requests.isEmpty());

    // With no roots at all nothing is trusted either.
    const Result none = check(server.url("/update.json"), false, false, 5.0, QList<QSslCertificate>{});
    QCOMPARE(none.kinds, QStringList{"failed"});
    QVERIFY(none.text.startsWith(QLatin1String("Network error: Unable to connect to update server.\n")));
}

void TestUpdateChecker::readTimeout()
{
    // Connected and asked, but no answer: not a connection failure.
    const Result r = check(server.url("/hang.json"), false, false, 0.5);
    QCOMPARE(r.kinds, QStringList{"failed"});
    QVERIFY2(r.text.startsWith(QLatin1String("Unexpected error while checking for updates:\n")), qPrintable(r.text));
    QVERIFY2(r.text.contains(QLatin1String("0.5 seconds")), qPrintable(r.text));
    // Below the 5 seconds that check() uses by default, so the shorter time-out must have taken
    // effect.
    QVERIFY(r.elapsedMs < 4000);
    // The request got through, which sets this case apart from connectTimeout() and its "Network
    // error" text.
    QCOMPARE(server.requests.size(), 1);
}

// The counterpart of readTimeout(): the same 0.5 s run out, but as encryption is not set up yet,
// the message speaks of the connection.
void TestUpdateChecker::connectTimeout()
{
    // The handshake never completes: still connecting when time runs out.
    SilentTcpServer silent;
    QVERIFY(silent.start());
    const Result r = check(QUrl(QStringLiteral("https://127.0.0.1:%1/x.json").arg(silent.port())), false, false, 0.5);
    QCOMPARE(r.kinds, QStringList{"failed"});
    QVERIFY2(r.text.startsWith(QLatin1String("Network error: Unable to connect to update server.\n")),
             qPrintable(r.text));
    QVERIFY(r.elapsedMs < 4000);
}

void TestUpdateChecker::destroyedWhileRunning()
{
    // The owner goes away mid-request: the thread is interrupted and waited
    // for, promptly, and reports nothing.
    QStringList kinds;
    QElapsedTimer clock;
    {
        // The time-out of 30 s is far above the 3 s allowed below, so a prompt end cannot come
        // from the time-out.
        UpdateChecker checker(QStringLiteral("1.4.0"), false, cacheDir, 30.0, false, server.url("/hang.json"),
                              QList<QSslCertificate>{pki.ca});
        connect(&checker, &UpdateChecker::updateAvailable, this, [&kinds] { kinds << "update"; });
        connect(&checker, &UpdateChecker::noUpdateAvailable, this, [&kinds] { kinds << "none"; });
        connect(&checker, &UpdateChecker::checkFailed, this, [&kinds] { kinds << "failed"; });
        checker.start();
        // Waits until the request has arrived, so that the checker is destroyed in the middle of a
        // transfer and not before it.
        QTRY_COMPARE(server.requests.size(), 1);
        QVERIFY(checker.isRunning());
        // Started as the last step of the block, so the clock measures the destructor.
        clock.start();
    }
    QVERIFY(clock.elapsed() < 3000);
    // Turns the event loop, so a signal queued before the end would still be delivered and
    // counted.
    QTest::qWait(100);
    QVERIFY(kinds.isEmpty());
}

void TestUpdateChecker::invalidJsonNothingCached_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("position");
    QTest::newRow("empty body") << QByteArray() << "line 1, column 1";
    QTest::newRow("truncated") << QByteArray("{\"version\": \"1.5.0\",\n") << "line 2, column 1";
    QTest::newRow("html page") << QByteArray("<html>down</html>") << "line 1, column 1";
}

void TestUpdateChecker::invalidJsonNothingCached()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, position);
    server.routes.insert("/bad.json", {200, "OK", body, {}, false});
    const Result r = check(server.url("/bad.json"), false);
    QCOMPARE(r.kinds, QStringList{"failed"});
    QVERIFY2(r.text.startsWith(QLatin1String("Data error: Invalid response from update server.\n")),
             qPrintable(r.text));
    QVERIFY2(r.text.contains(position), qPrintable(r.text));
    QVERIFY(!QFile::exists(cacheFile()));
}

void TestUpdateChecker::bodyNotText()
{
    // The three bytes are not valid UTF-8, and as the body starts with a brace there is no byte
    // order mark to choose another encoding. The failure comes from decoding, before any parsing,
    // and therefore is not a "Data error".
    server.routes.insert("/binary.json", {200, "OK", QByteArray("{\"version\": \"\xFF\xFE\xFD\"}"), {}, false});
    const Result r = check(server.url("/binary.json"), false);
    QCOMPARE(r.kinds, QStringList{"failed"});
    QVERIFY2(r.text.startsWith(QLatin1String("Unexpected error while checking for updates:\n")), qPrintable(r.text));
    QVERIFY(!QFile::exists(cacheFile()));
}

// A manifest that parses is stored whatever the judgement on it. The check fails on the null
// platforms, yet the file is there.
void TestUpdateChecker::malformedPlatformsStillCached()
{
    server.routes.insert("/nullplatforms.json", {200, "OK", R"({"version":"1.3.9","platforms":null})", {}, false});
    const Result r = check(server.url("/nullplatforms.json"), false);
    QCOMPARE(r.kinds, QStringList{"failed"});
    QVERIFY2(r.text.startsWith(QLatin1String("Error processing version data: ")), qPrintable(r.text));
    QVERIFY(readAll(cacheFile()).endsWith("\"data\": {\n    \"version\": \"1.3.9\",\n    \"platforms\": null\n  }\n}"));
}

// Ages that must count as fresh. The last row is five hours ahead, so a time in the future is
// accepted as well.
void TestUpdateChecker::freshCacheUsed_data()
{
    QTest::addColumn<qint64>("ageSeconds");
    QTest::addColumn<bool>("beta");
    QTest::newRow("59 minutes") << qint64(59 * 60) << false;
    QTest::newRow("just fetched, beta") << qint64(0) << true;
    QTest::newRow("in the future") << qint64(-3600 * 5) << false;
}

void TestUpdateChecker::freshCacheUsed()
{
    QFETCH(qint64, ageSeconds);
    QFETCH(bool, beta);
    QVERIFY(QDir().mkpath(cacheDir));
    // Built here and not in the data function: all rows of a table are made before the first one
    // runs, and the age would grow meanwhile.
    const QByteArray text = cacheText(ageSeconds, beta, kUpdateManifest);
    writeFile(cacheFile(), text);
    // The server would say "no update": the cached manifest must decide.
    const Result r = check(server.url("/none.json"), true, beta);
    QCOMPARE(r.kinds, QStringList{"update"});
    QCOMPARE(r.manifest.value("version").toString(), QStringLiteral("1.5.0"));
    // No request at all: the answer came from the file, which the next comparison shows was not
    // rewritten.
    QVERIFY(server.requests.isEmpty());
    QCOMPARE(readAll(cacheFile()), text);
}

// Caches that must be passed over in favour of a fetch. Where the content is intact it holds
// version 1.5.0, so using it by mistake would show as "update".
void TestUpdateChecker::cacheIgnored_data()
{
    QTest::addColumn<QByteArray>("cache");
    QTest::addColumn<bool>("beta");
    // 3601 s is refused here and 3540 s is accepted in freshCacheUsed(), so the age limit lies
    // between them.
    QTest::newRow("stale by one second") << cacheText(3601, false, kUpdateManifest) << false;
    QTest::newRow("written by a beta check") << cacheText(60, true, kUpdateManifest) << false;
    QTest::newRow("written by a regular check") << cacheText(60, false, kUpdateManifest) << true;
    QTest::newRow("opening brace only") << QByteArray("{") << false;
    QTest::newRow("cached_at yesterday")
        << QByteArray("{\"cached_at\": \"yesterday\", \"is_beta_check\": false, \"data\": " + kUpdateManifest + "}")
        << false;
    // A local time with a zone added is refused by parse_iso(), even though the moment itself
    // would be fresh.
    QTest::newRow("cached_at with zone") << QByteArray("{\"cached_at\": \"" + velmora::localtime::now_iso().toUtf8() +
                                                       "+00:00\", \"is_beta_check\": false, \"data\": " +
                                                       kUpdateManifest + "}")
                                         << false;
    // Cuts the whole member out together with the comma before it, so the remaining text is still
    // valid JSON.
    QTest::newRow("no data") << cacheText(60, false, "{}").replace(",\n  \"data\": {}", "") << false;
    QTest::newRow("empty data") << cacheText(60, false, "{}") << false;
    QTest::newRow("not an object") << QByteArray("[1, 2]") << false;
    QTest::newRow("invalid utf-8") << cacheText(60, false, "{\"version\": \"\xC3\x28\"}") << false;
}

void TestUpdateChecker::cacheIgnored()
{
    QFETCH(QByteArray, cache);
    QFETCH(bool, beta);
    QVERIFY(QDir().mkpath(cacheDir));
    writeFile(cacheFile(), cache);
    const Result r = check(server.url("/none.json"), true, beta);
    QCOMPARE(r.kinds, QStringList{"none"});
    QCOMPARE(server.requests.size(), 1);
    // Rewritten from the fetch, with this check's flag.
    const QByteArray rewritten = readAll(cacheFile());
    // The flag comes from the running check and not from the old file, otherwise the next check of
    // the same kind would ignore the cache again.
    QVERIFY(rewritten.contains(beta ? "\"is_beta_check\": true" : "\"is_beta_check\": false"));
    QVERIFY(rewritten.endsWith("\"version\": \"1.4.0\",\n    \"platforms\": {\n      \"linux\": {\n        \"url\": "
                               "\"https://dl.example/l\"\n      }\n    }\n  }\n}"));
}

// The planted cache is fresh and newer, so "none" shows that it was not read. The last comparison
// shows that it was still replaced by the fetched manifest.
void TestUpdateChecker::noCacheReadWhenDisabled()
{
    QVERIFY(QDir().mkpath(cacheDir));
    writeFile(cacheFile(), cacheText(0, false, kUpdateManifest));
    const Result r = check(server.url("/none.json"), false);
    QCOMPARE(r.kinds, QStringList{"none"});
    QCOMPARE(server.requests.size(), 1);
    QVERIFY(readAll(cacheFile()).contains("\"version\": \"1.4.0\""));
}

void TestUpdateChecker::responseSizeLimit_data()
{
    QTest::addColumn<HttpsTestServer::Route>("route");
    QTest::addColumn<QString>("expected"); // "none" or the failure message
    constexpr qint64 MiB = 1024 * 1024;
    HttpsTestServer::Route r;
    // A body exactly at the limit is still allowed; one byte more in the rows below is not.
    r.body = padded(kNoUpdateManifest, MiB);
    QTest::newRow("exactly 1 MiB") << r << "none";
    // Without a Content-Length the checker cannot refuse in advance and has to count what arrives.
    r.sendLength = false;
    QTest::newRow("exactly 1 MiB, no length") << r << "none";

    r = {};
    r.body = padded(kNoUpdateManifest, MiB + 1);
    QTest::newRow("1 MiB and one byte") << r << kTooLarge;
    r.sendLength = false;
    QTest::newRow("1 MiB and one byte, no length") << r << kTooLarge;

    r = {};
    r.body = kNoUpdateManifest;
    r.streamBytes = 64 * MiB;
    QTest::newRow("64 MiB announced") << r << kTooLarge;
    r.sendLength = false;
    // -1 makes the server send without end, so the checker must break off by itself. sendLength is
    // off because there is no length to announce.
    r.streamBytes = -1;
    QTest::newRow("endless, no length") << r << kTooLarge;

    // The limit is on the body as decoded, not as sent.
    r = {};
    // Compressed, this is far below 1 MiB, so a limit on received bytes would let it through.
    // After decoding it has 2 MiB.
    r.body = deflated(padded(kNoUpdateManifest, 2 * MiB));
    r.extraHeaders = "Content-Encoding: deflate\r\n";
    QTest::newRow("2 MiB compressed to a few KB") << r << kTooLarge;
    r.body = deflated(padded(kNoUpdateManifest, MiB));
    QTest::newRow("1 MiB compressed") << r << "none";

    // A failing status still reads as one.
    r = {};
    // The status decides here: an oversized body must not turn a 404 into a message about size.
    r.status = 404;
    r.reason = "Not Found";
    r.sendLength = false;
    r.streamBytes = -1;
    QTest::newRow("404, endless") << r << "Server error: HTTP 404 - Not Found";
}

void TestUpdateChecker::responseSizeLimit()
{
    QFETCH(HttpsTestServer::Route, route);
    QFETCH(QString, expected);
    server.routes.insert("/big.json", route);
    const Result r = check(server.url("/big.json"), false);
    if (expected == QLatin1String("none")) {
        QCOMPARE(r.kinds, QStringList{"none"});
        QVERIFY(QFile::exists(cacheFile()));
    } else {
        QCOMPARE(r.kinds, QStringList{"failed"});
        QCOMPARE(r.text, expected);
        QVERIFY(!QFile::exists(cacheFile()));
    }
    // For the endless rows this shows that reading stops at the limit and not at some later
    // time-out.
    QVERIFY2(r.elapsedMs < 5000, qPrintable(QString::number(r.elapsedMs)));
}

void TestUpdateChecker::overallDeadline()
{
    // A byte every 300 ms keeps the 1-second transfer time-out from firing;
    // the whole answer would take about 20 s.
    HttpsTestServer::Route slow;
    slow.body = kNoUpdateManifest;
    slow.dripMs = 300;
    server.routes.insert("/slow.json", slow);
    // Of the two limits, 1.0 s without data and 1.5 s in all, the second has to strike, after
    // about five bytes.
    const Result r = check(server.url("/slow.json"), false, false, 1.0, std::nullopt, 1.5);
    QCOMPARE(r.kinds, QStringList{"failed"});
    QCOMPARE(r.text,
             QStringLiteral("Unexpected error while checking for updates:\n"
                            "Read timed out: the update server did not complete its answer within 1.5 seconds."));
    // The lower bound leaves 100 ms for timer inaccuracy and shows that the 1-second limit did not
    // end the transfer.
    QVERIFY2(r.elapsedMs >= 1400 && r.elapsedMs < 4000, qPrintable(QString::number(r.elapsedMs)));
    QVERIFY(!QFile::exists(cacheFile()));
}

// The status is 200 in all rows, but the body cannot be accepted once its content coding is
// undone. Such a check must fail and not pass on a partial body.
void TestUpdateChecker::failureWithGoodStatus_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("coding");
    QTest::addColumn<QStringList>("expected"); // the message is one of these, or starts with it and goes on
    const QString unexpected = QStringLiteral("Unexpected error while checking for updates:\n");
    // A complete gzip header followed by plain text, so the error comes while inflating. The
    // length is passed explicitly because of the zero bytes; minus 1 leaves out the terminating
    // one.
    static const char corruptGzip[] = "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03 this is not deflate data at all";
    QTest::newRow("corrupt gzip") << QByteArray(corruptGzip, sizeof corruptGzip - 1) << QByteArray("gzip")
                                  << QStringList{unexpected};
    QTest::newRow("corrupt deflate") << QByteArray("not a zlib stream") << QByteArray("deflate")
                                     << QStringList{unexpected};
    // Inflates 1000-fold. Qt's own check usually stops it first; when the
    // data comes in small pieces the size limit may.
    QTest::newRow("decompression bomb") << deflated(QByteArray(64 * 1024 * 1024, '\0')) << QByteArray("deflate")
                                        << QStringList{unexpected, kTooLarge};
}

void TestUpdateChecker::failureWithGoodStatus()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, coding);
    QFETCH(QStringList, expected);
    server.routes.insert("/coded.json", {200, "OK", body, "Content-Encoding: " + coding + "\r\n", false});
    const Result r = check(server.url("/coded.json"), false);
    QCOMPARE(r.kinds, QStringList{"failed"});
    // An expected text that ends in a line break is a prefix and must be followed by some detail.
    // Any other, such as kTooLarge, has to match in full.
    const bool matches = std::any_of(expected.begin(), expected.end(), [&r](const QString& e) {
        return r.text == e || (e.endsWith(QLatin1Char('\n')) && r.text.startsWith(e) && r.text.size() > e.size());
    });
    QVERIFY2(matches, qPrintable(r.text));
    QVERIFY(!QFile::exists(cacheFile()));
}

// Text from the server is cut to 200 characters plus an ellipsis before it enters a message.
// Exactly 200 passes unchanged, 300 does not.
void TestUpdateChecker::serverTextShortened_data()
{
    QTest::addColumn<HttpsTestServer::Route>("route");
    QTest::addColumn<QString>("expected");
    const QByteArray r200(200, 'r');
    QTest::newRow("reason phrase of 200")
        << HttpsTestServer::Route{503, r200, "", {}, false} << "Server error: HTTP 503 - " + QString(r200);
    QTest::newRow("reason phrase of 300") << HttpsTestServer::Route{503, QByteArray(300, 'r'), "", {}, false}
                                          << "Server error: HTTP 503 - " + QString(r200) + QChar(0x2026);
    // Two characters and 298 more make 300. The cut applies to the text between the quotes, which
    // leaves "1." and 198 x, and the closing quote follows the ellipsis.
    const QString v = QStringLiteral("1.") + QString(298, QLatin1Char('x'));
    QTest::newRow("version of 300")
        << HttpsTestServer::Route{200, "OK", R"({"version":")" + v.toUtf8() + R"("})", {}, false}
        << "Invalid version format: Invalid version: '" + v.left(200) + QChar(0x2026) + "'";
    // The text before the 5000 v is 13 characters long, so the input ends at 5013 and the error is
    // at column 5014. The quoted token starts with the opening quote, so 199 v complete the 200
    // characters.
    QTest::newRow("unterminated string of 5000")
        << HttpsTestServer::Route{200, "OK", "{\"version\": \"" + QByteArray(5000, 'v'), {}, false}
        << "Data error: Invalid response from update server.\n[json.exception.parse_error.101] parse error at line 1, "
           "column 5014: syntax error while parsing value - invalid string: missing closing quote; last read: '\"" +
               QString(199, QLatin1Char('v')) + QChar(0x2026) + "'";
    // A 1 with 400 zeros is beyond the largest double, about 1.8e308. In the message the 1 and 199
    // zeros fill the 200 characters.
    QTest::newRow("number too large")
        << HttpsTestServer::Route{200, "OK", "{\"version\": 1" + QByteArray(400, '0') + "}", {}, false}
        << "Data error: Invalid response from update server.\n[json.exception.out_of_range.406] number overflow "
           "parsing '1" +
               QString(199, QLatin1Char('0')) + QChar(0x2026) + "'";
}

void TestUpdateChecker::serverTextShortened()
{
    QFETCH(HttpsTestServer::Route, route);
    QFETCH(QString, expected);
    server.routes.insert("/text.json", route);
    const Result r = check(server.url("/text.json"), false);
    QCOMPARE(r.kinds, QStringList{"failed"});
    QCOMPARE(r.text, expected);
}

void TestUpdateChecker::cacheNotARegularSmallFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("larger than 1 MiB") << "large";
    QTest::newRow("folder") << "folder";
#if defined(Q_OS_UNIX)
    // A FIFO without a writer blocks a plain open for reading, so a checker that simply opened the
    // path would hang.
    QTest::newRow("fifo") << "fifo";
#endif
}

// Sets up its own checker and does not use check(), since a hang is one of the possible outcomes
// and needs clean-up before the thread can end.
void TestUpdateChecker::cacheNotARegularSmallFile()
{
    QFETCH(QString, kind);
    QVERIFY(QDir().mkpath(cacheDir));
    const QString path = cacheFile();
    if (kind == QLatin1String("large")) {
        // Fresh and valid, and it would announce an update: only its size is wrong.
        writeFile(path, padded(cacheText(0, false, kUpdateManifest), UpdateChecker::max_manifest_bytes + 1));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else {
#if defined(Q_OS_UNIX)
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
    }

    UpdateChecker checker(QStringLiteral("1.4.0"), false, cacheDir, 5.0, true, server.url("/none.json"),
                          QList<QSslCertificate>{pki.ca});
    QStringList kinds;
    connect(&checker, &UpdateChecker::updateAvailable, this, [&kinds] { kinds << "update"; });
    connect(&checker, &UpdateChecker::noUpdateAvailable, this, [&kinds] { kinds << "none"; });
    connect(&checker, &UpdateChecker::checkFailed, this, [&kinds] { kinds << "failed"; });
    checker.start();
    // Returns false after 8 s and does not end the test, so the FIFO can be released before the
    // result is verified.
    const bool finished = QTest::qWaitFor([&checker] { return checker.isFinished(); }, 8000);
#if defined(Q_OS_UNIX)
    if (!finished && kind == QLatin1String("fifo")) {
        // Release a reader stuck on the FIFO so that the checker can end.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        // Opening for writing without blocking works only while there is a reader, so a negative
        // result can simply mean that nobody waits. Closing again gives the reader its end of
        // file.
        if (fd >= 0)
            ::close(fd);
    }
#endif
    QVERIFY2(finished, "the check did not end");
    // isFinished() can turn true before a queued signal has been handled, so the rest is delivered
    // before kinds is compared.
    QCoreApplication::processEvents();
    QCOMPARE(kinds, QStringList{"none"});
    QCOMPARE(server.requests.size(), 1);
}

void TestUpdateChecker::cacheNeverWrittenLargerThanLimit()
{
    // 400,000 "é" fit the limit as UTF-8 (800 KB) but not as \u00e9 escapes (2.4 MB).
    const QByteArray note = QString(400000, QChar(0xE9)).toUtf8();
    server.routes.insert("/wide.json", {200, "OK", R"({"version":"1.4.0","note":")" + note + R"("})", {}, false});
    QVERIFY(QDir().mkpath(cacheDir));
    // This older cache is fresh and announces 1.5.0. It has to be removed when the new text is too
    // large to store, or the next check would report an update that the server does not offer.
    writeFile(cacheFile(), cacheText(0, false, kUpdateManifest)); // an earlier, smaller one
    const Result r = check(server.url("/wide.json"), false);
    QCOMPARE(r.kinds, QStringList{"none"});
    QVERIFY(!QFile::exists(cacheFile()));

    // A silent check then fetches again instead of trusting the old cache.
    const Result again = check(server.url("/wide.json"), true);
    QCOMPARE(again.kinds, QStringList{"none"});
    // Both calls belong to one test, so the request list was not cleared between them: one fetch
    // each.
    QCOMPARE(server.requests.size(), 2);
}

// The running build counts as 1, so a build matters from 2 upwards and only when the versions are
// equal. An entry that is empty, null or zero means no download for this platform, whereas a
// filled value of the wrong type is an error.
void TestUpdateChecker::judge_data()
{
    QTest::addColumn<QString>("manifest");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("outcome"); // "update", "none" or the start of the failure message

    QTest::newRow("same version, build 2") << R"({"version":"1.4.0","platforms":{"linux":{"build":2}}})"
                                           << "1.4.0"
                                           << "update";
    QTest::newRow("same version, build '2'") << R"({"version":"1.4.0","platforms":{"linux":{"build":"2"}}})"
                                             << "1.4.0"
                                             << "update";
    QTest::newRow("same version, build ' 2 '") << R"({"version":"1.4.0","platforms":{"linux":{"build":" 2 "}}})"
                                               << "1.4.0"
                                               << "update";
    QTest::newRow("same version, build 2.9") << R"({"version":"1.4.0","platforms":{"linux":{"build":2.9}}})"
                                             << "1.4.0"
                                             << "update";
    QTest::newRow("same version, build 1") << R"({"version":"1.4.0","platforms":{"linux":{"build":1}}})"
                                           << "1.4.0"
                                           << "none";
    QTest::newRow("same version, build 'two'") << R"({"version":"1.4.0","platforms":{"linux":{"build":"two"}}})"
                                               << "1.4.0"
                                               << "none";
    QTest::newRow("same version, build true") << R"({"version":"1.4.0","platforms":{"linux":{"build":true}}})"
                                              << "1.4.0"
                                              << "none";
    QTest::newRow("same version, no build") << R"({"version":"1.4.0","platforms":{"linux":{"url":"u"}}})"
                                            << "1.4.0"
                                            << "none";
    QTest::newRow("1.4 equals 1.4.0, build 2") << R"({"version":"1.4","platforms":{"linux":{"build":2}}})"
                                               << "1.4.0"
                                               << "update";
    // A newer version is not reported when there is nothing to download for the platform.
    QTest::newRow("newer, no platforms") << R"({"version":"1.5.0"})"
                                         << "1.4.0"
                                         << "none";
    QTest::newRow("newer, empty entry") << R"({"version":"1.5.0","platforms":{"linux":{}}})"
                                        << "1.4.0"
                                        << "none";
    QTest::newRow("newer, null entry") << R"({"version":"1.5.0","platforms":{"linux":null}})"
                                       << "1.4.0"
                                       << "none";
    // 0 and the empty string are treated like null, as an absent entry, although neither is an
    // object.
    QTest::newRow("newer, zero entry") << R"({"version":"1.5.0","platforms":{"linux":0}})"
                                       << "1.4.0"
                                       << "none";
    QTest::newRow("newer, empty string entry") << R"({"version":"1.5.0","platforms":{"linux":""}})"
                                               << "1.4.0"
                                               << "none";
    QTest::newRow("newer, only other platforms") << R"({"version":"1.5.0","platforms":{"macos_intel":{"url":"u"}}})"
                                                 << "1.4.0"
                                                 << "none";
    QTest::newRow("newer, entry") << R"({"version":"1.5.0","platforms":{"linux":{"url":"u"}}})"
                                  << "1.4.0"
                                  << "update";
    QTest::newRow("beta above current") << R"({"version":"1.5.0b1","platforms":{"linux":{"url":"u"}}})"
                                        << "1.4.0"
                                        << "update";
    QTest::newRow("beta below release") << R"({"version":"1.5.0b1","platforms":{"linux":{"url":"u"}}})"
                                        << "1.5.0"
                                        << "none";
    // The version is older, so build 99 does not count.
    QTest::newRow("older, high build") << R"({"version":"1.3.9","platforms":{"linux":{"build":99}}})"
                                       << "1.4.0"
                                       << "none";
    // Entries for other platforms are not looked at, so a malformed one does not matter.
    QTest::newRow("other platform malformed")
        << R"({"version":"1.5.0","platforms":{"windows_portable":"x","linux":{"url":"u"}}})"
        << "1.4.0"
        << "update";
    QTest::newRow("empty version") << R"({"version":"","platforms":{"linux":{"url":"u"}}})"
                                   << "1.4.0"
                                   << "Invalid version data from server.";
    QTest::newRow("missing version") << R"({"platforms":{"linux":{"url":"u"}}})"
                                     << "1.4.0"
                                     << "Invalid version data from server.";
    QTest::newRow("null version") << R"({"version":null})"
                                  << "1.4.0"
                                  << "Invalid version data from server.";
    // 0 counts as an empty version and gets the fixed message. 1.5 further down is not empty but
    // no text either, and ends as a processing error.
    QTest::newRow("zero version") << R"({"version":0})"
                                  << "1.4.0"
                                  << "Invalid version data from server.";
    QTest::newRow("invalid remote") << R"({"version":"1.x"})"
                                    << "1.4.0"
                                    << "Invalid version format: Invalid version: '1.x'";
    QTest::newRow("invalid current") << R"({"version":"1.5.0"})"
                                     << "1.4.0-final!"
                                     << "Invalid version format: Invalid version: '1.4.0-final!'";
    QTest::newRow("number version") << R"({"version":1.5})"
                                    << "1.4.0"
                                    << "Error processing version data: ";
    // Version 1.3.9 alone would mean no update. The error shows that platforms is looked at even
    // then.
    QTest::newRow("null platforms") << R"({"version":"1.3.9","platforms":null})"
                                    << "1.4.0"
                                    << "Error processing version data: ";
    QTest::newRow("list platforms") << R"({"version":"1.5.0","platforms":[]})"
                                    << "1.4.0"
                                    << "Error processing version data: ";
    QTest::newRow("string entry") << R"({"version":"1.3.9","platforms":{"linux":"https://x"}})"
                                  << "1.4.0"
                                  << "Error processing version data: ";
    QTest::newRow("list entry") << R"({"version":"1.5.0","platforms":{"linux":[1]}})"
                                << "1.4.0"
                                << "Error processing version data: ";
    QTest::newRow("manifest a list") << R"([{"version":"1.5.0"}])"
                                     << "1.4.0"
                                     << "Error processing version data: ";
}

void TestUpdateChecker::judge()
{
    QFETCH(QString, manifest);
    QFETCH(QString, current);
    QFETCH(QString, outcome);
    // judge() is called without a thread, server or cache folder, and the platform key is passed
    // in, so the table does not depend on the system it runs on.
    const auto v = UpdateChecker::judge(Json::parse(manifest.toStdString()), current, QStringLiteral("linux"));
    if (outcome == QLatin1String("update")) {
        QCOMPARE(int(v.outcome), int(UpdateChecker::Outcome::UpdateAvailable));
    } else if (outcome == QLatin1String("none")) {
        QCOMPARE(int(v.outcome), int(UpdateChecker::Outcome::NoUpdate));
    } else {
        QCOMPARE(int(v.outcome), int(UpdateChecker::Outcome::Failed));
        QVERIFY2(v.message.startsWith(outcome), qPrintable(v.message));
        // An expected text ending in a colon and a blank leaves the detail open but demands that
        // there is one. The other messages must match in full.
        if (outcome.endsWith(QLatin1String(": ")))
            QVERIFY(v.message.size() > outcome.size());
        else
            QCOMPARE(v.message, outcome);
    }
}

// Whatever is not a number, a boolean or the text of an integer becomes 1. That equals the running
// build, so an unreadable value does not announce an update.
void TestUpdateChecker::coerceBuild_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<qint64>("build");
    QTest::newRow("integer") << "5" << qint64(5);
    QTest::newRow("negative integer") << "-3" << qint64(-3);
    QTest::newRow("real cut") << "2.9" << qint64(2);
    // Cutting goes toward zero: rounding down would give -3.
    QTest::newRow("negative real cut toward zero") << "-2.9" << qint64(-2);
    QTest::newRow("true") << "true" << qint64(1);
    QTest::newRow("false") << "false" << qint64(0);
    QTest::newRow("string") << "\"7\"" << qint64(7);
    // In the JSON text this is a blank, -3 and an escaped line break. White space on both sides is
    // removed and the sign is kept.
    QTest::newRow("string padded signed") << "\" -3\\n\"" << qint64(-3);
    QTest::newRow("string plus") << "\"+4\"" << qint64(4);
    // The text 4.0 is not an integer and gives 1, although the real number 2.9 above is cut to 2.
    QTest::newRow("string real") << "\"4.0\"" << qint64(1);
    QTest::newRow("string word") << "\"two\"" << qint64(1);
    QTest::newRow("string empty") << "\"\"" << qint64(1);
    QTest::newRow("string sign only") << "\"-\"" << qint64(1);
    QTest::newRow("null") << "null" << qint64(1);
    QTest::newRow("list") << "[2]" << qint64(1);
    QTest::newRow("object") << "{\"b\": 2}" << qint64(1);
}

void TestUpdateChecker::coerceBuild()
{
    QFETCH(QString, json);
    QFETCH(qint64, build);
    QCOMPARE(UpdateChecker::_coerce_build(Json::parse(json.toStdString())), build);
}

void TestUpdateChecker::platformKey_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("file"); // placed in the executable's folder
    QTest::addColumn<QString>("key");
    QTest::newRow("windows uninstaller") << "Windows"
                                         << "AMD64"
                                         << "unins000.exe"
                                         << "windows_installer";
    // Created in upper case, so on a file system that distinguishes case the search itself has to
    // ignore it.
    QTest::newRow("windows uninstaller upper") << "Windows"
                                               << "AMD64"
                                               << "UNINS000.EXE"
                                               << "windows_installer";
    // The name begins like the uninstaller's but is no match, so the program counts as portable.
    QTest::newRow("windows other exe") << "Windows"
                                       << "AMD64"
                                       << "uninstall.txt"
                                       << "windows_portable";
    QTest::newRow("windows nothing") << "Windows"
                                     << "AMD64"
                                     << ""
                                     << "windows_portable";
    QTest::newRow("mac arm64") << "Darwin"
                               << "arm64"
                               << ""
                               << "macos_silicon";
    QTest::newRow("mac aarch64") << "Darwin"
                                 << "AArch64"
                                 << ""
                                 << "macos_silicon";
    QTest::newRow("mac x86_64") << "Darwin"
                                << "x86_64"
                                << ""
                                << "macos_intel";
    QTest::newRow("linux") << "Linux"
                           << "aarch64"
                           << ""
                           << "linux";
    // An unknown system falls back to windows_portable.
    QTest::newRow("other") << "FreeBSD"
                           << "amd64"
                           << ""
                           << "windows_portable";
}

void TestUpdateChecker::platformKey()
{
    QFETCH(QString, system);
    QFETCH(QString, machine);
    QFETCH(QString, file);
    QFETCH(QString, key);
    QTemporaryDir exeDir;
    if (!file.isEmpty())
        writeFile(exeDir.filePath(file), "x");
    QCOMPARE(UpdateChecker::platform_key_for(system, machine, exeDir.path()), key);
}

void TestUpdateChecker::runningPlatformIsLinux()
{
#ifdef Q_OS_LINUX
    QCOMPARE(UpdateChecker::_get_platform_name(), QStringLiteral("linux"));
    QVERIFY(!UpdateChecker::detect_windows_distribution_type().has_value());
#else
    QSKIP("Linux only");
#endif
}

// Lays out an application bundle by hand; the search is given the executable's folder and must
// look in Resources beside it. The files are added one after the other to show the order of
// preference: an empty result with neither, then cacert.pem, then the one in certifi, which wins
// over the first.
void TestUpdateChecker::bundledCaFile()
{
    QTemporaryDir bundle;
    const QString exeDir = bundle.filePath("Velmora.app/Contents/MacOS");
    const QString resources = bundle.filePath("Velmora.app/Contents/Resources");
    QVERIFY(QDir().mkpath(exeDir));
    QVERIFY(QDir().mkpath(resources + "/certifi"));
    QCOMPARE(UpdateChecker::find_bundled_ca_file(exeDir), QString());
    writeFile(resources + "/cacert.pem", "pem");
    QCOMPARE(UpdateChecker::find_bundled_ca_file(exeDir), QDir::cleanPath(resources + "/cacert.pem"));
    writeFile(resources + "/certifi/cacert.pem", "pem");
    QCOMPARE(UpdateChecker::find_bundled_ca_file(exeDir), QDir::cleanPath(resources + "/certifi/cacert.pem"));
}

void TestUpdateChecker::bundledRoots()
{
    QTemporaryDir bundle;
    const QString exeDir = bundle.filePath("Velmora.app/Contents/MacOS");
    const QString resources = bundle.filePath("Velmora.app/Contents/Resources");
    QVERIFY(QDir().mkpath(exeDir));
    QVERIFY(QDir().mkpath(resources));
    QVERIFY(!UpdateChecker::load_bundled_roots(exeDir)); // no file: the system's roots

    // A file that holds no certificate must not leave nothing trusted.
    writeFile(resources + "/cacert.pem",
              "-----BEGIN CERTIFICATE-----\nnot base64 at all!\n-----END CERTIFICATE-----\n");
    QVERIFY(!UpdateChecker::load_bundled_roots(exeDir));
    writeFile(resources + "/cacert.pem", QByteArray(4096, '\x7f'));
    QVERIFY(!UpdateChecker::load_bundled_roots(exeDir));

    // Two certificates in one file are both loaded, in file order.
    writeFile(resources + "/cacert.pem", pki.ca.toPem() + pki.otherCa.toPem());
    const auto roots = UpdateChecker::load_bundled_roots(exeDir);
    QVERIFY(roots);
    // The extra brackets keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(*roots, (QList<QSslCertificate>{pki.ca, pki.otherCa}));
}

// canonical is what to_iso() writes for the parsed time: six digits of fraction or none, and
// missing parts filled with zeros. Texts with a zone are refused, even when the zone is just Z.
void TestUpdateChecker::isoTimes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("canonical");
    QTest::newRow("seconds") << "2026-12-15T02:10:43" << true << "2026-12-15T02:10:43";
    QTest::newRow("microseconds") << "2026-12-15T02:10:43.000123" << true << "2026-12-15T02:10:43.000123";
    // The fraction .5 is half a second, so it becomes 500000 microseconds and not 5.
    QTest::newRow("short fraction") << "2026-12-15T02:10:43.5" << true << "2026-12-15T02:10:43.500000";
    QTest::newRow("zero fraction dropped") << "2026-12-15T02:10:43.000000" << true << "2026-12-15T02:10:43";
    QTest::newRow("space separator") << "2026-12-15 02:10" << true << "2026-12-15T02:10:00";
    QTest::newRow("date only") << "2026-12-15" << true << "2026-12-15T00:00:00";
    QTest::newRow("leap day") << "2024-02-29T23:59:59" << true << "2024-02-29T23:59:59";
    QTest::newRow("word") << "yesterday" << false << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("impossible date") << "2026-02-30T00:00:00" << false << "";
    // Hours run from 0 to 23, so 24:00 is not taken as the start of the next day.
    QTest::newRow("hour 24") << "2026-12-15T24:00:00" << false << "";
    QTest::newRow("zone offset") << "2026-12-15T02:10:43+01:00" << false << "";
    QTest::newRow("zulu") << "2026-12-15T02:10:43Z" << false << "";
}

void TestUpdateChecker::isoTimes()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, canonical);
    const auto t = velmora::localtime::parse_iso(text);
    QCOMPARE(t.has_value(), valid);
    if (valid)
        QCOMPARE(velmora::localtime::to_iso(*t), canonical);
}

// Creates a QCoreApplication, which the event loops here need, without requiring a display.
QTEST_GUILESS_MAIN(TestUpdateChecker)
#include "tst_update_checker.moc"

/*
 * Runs a window's update checks against an HTTPS server inside the test and checks which dialogs
 * open, what they say, how many requests arrive and which update settings change. A manual check
 * shows a busy dialog and reports its outcome, while a silent one speaks up only for an update.
 * The tests share one server and the static update settings, so init() resets both before each
 * test. A test therefore sets its manifest, endpoint or dates first, starts a check, and waits for
 * it with settle() before it counts anything.
 */
#include "app/MainWindow.h"
#include "config/Global.h"
#include "support/HttpsTestServer.h"
#include "support/ModalDialogs.h"
#include "update/LocalTime.h"
#include "update/NoUpdateDialog.h"
#include "update/UpdateChecker.h"
#include "update/UpdateDialog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

namespace {

const QByteArray kUpdate150 = R"({"version":"1.5.0","platforms":{"linux":{"url":"https://dl.example/v150"}}})";
const QByteArray kUpdate151 = R"({"version":"1.5.1","platforms":{"linux":{"url":"https://dl.example/v151"}}})";
// Equals the running version, 1.4.0, so it offers nothing newer; the two manifests above do.
const QByteArray kNoUpdate = R"({"version":"1.4.0","platforms":{"linux":{"url":"https://dl.example/v140"}}})";

// Records every dialog the window runs modally, in order, and answers it.
struct SeenDialogs
{
    // One entry per dialog, in order of opening. The format is filled in for message boxes only
    // and stays AutoText for the other kinds.
    struct Seen
    {
        QString kind; // "update", "none", "box"
        QString title;
        QString text; // box text, up-to-date text, or the offered version
        qint64 atMs = 0;
        Qt::TextFormat format = Qt::AutoText; // of a box
    };
    QList<Seen> seen;
    // Looked up anew for each update dialog, so a test can change the answer between two checks.
    // The default presses Remind.
    std::function<void(UpdateDialog*)> onUpdate = [](UpdateDialog* d) { d->pushButtonRemind->click(); };
    velmora::test::ModalDialogs dialogs;

    // The handlers capture this object, so it must stay in place and outlive the checks it
    // watches. Each one records the dialog before answering it, since the answer ends the dialog.
    SeenDialogs()
    {
        dialogs
            .on<UpdateDialog>([this](UpdateDialog* d) {
                seen.append({"update", d->windowTitle(), d->manifest.value("version").toString(), dialogs.elapsedMs()});
                onUpdate(d);
            })
            .on<NoUpdateDialog>([this](NoUpdateDialog* n) {
                seen.append({"none", n->windowTitle(), n->messageLabel->text(), dialogs.elapsedMs()});
                n->pushButtonOk->click();
            })
            .on<QMessageBox>([this](QMessageBox* b) {
                seen.append({"box", b->windowTitle(), b->text(), dialogs.elapsedMs(), b->textFormat()});
                b->done(QMessageBox::Ok);
            });
    }
};

} // namespace

// Window tests with one certificate set and one server for the whole class. Each window gets its
// own cache folder, so an answer cached in one test cannot satisfy a check in another.
class TestWindowUpdates : public QObject
{
    Q_OBJECT

    TestPki pki;
    HttpsTestServer server;
    QTemporaryDir cacheRoot;
    int caseNumber = 0;

    // Besides replacing the manifest, this points the endpoint back at the test server, which
    // undoes an override left by an earlier test. A test that needs another endpoint must set it
    // after this call. The test's own CA goes along because the server's certificate comes from
    // the same pki.
    void serve(const QByteArray& manifest)
    {
        server.routes.insert("/latest.json", {200, "OK", manifest, {}, false});
        UpdateChecker::setEndpointOverride(UpdateChecker::Endpoint{server.url("/latest.json"), server.url("/beta.json"),
                                                                   QList<QSslCertificate>{pki.ca}});
    }

    // A window whose update cache lies in a folder of this test.
    std::unique_ptr<MainWindow> makeWindow()
    {
        auto w = std::make_unique<MainWindow>();
        // The counter goes up first, so the first window uses "case1", the next "case2". The
        // folder is set before any check can read or write it.
        w->updateCacheDir = cacheRoot.filePath(QStringLiteral("case%1").arg(++caseNumber));
        return w;
    }

    // Waits until the window's newest check has finished and been handled.
    static bool settle(MainWindow& w)
    {
        // A non-null update_checker marks a check in progress. Waiting in qWait keeps events
        // running, so replies arrive and dialogs get answered meanwhile. After 10 seconds the loop
        // gives up and the result is false.
        QElapsedTimer t;
        t.start();
        while (w.update_checker && t.elapsed() < 10000)
            QTest::qWait(20);
        // Gives work still queued at the end of the check, such as deferred deletion, a chance to
        // run.
        QTest::qWait(50);
        return !w.update_checker;
    }

private slots:
    void initTestCase();
    void init();

    void shouldCheck_data();
    void shouldCheck();
    void manualNoUpdateShowsBusyThenDialog();
    void manualFailureShowsBox();
    void failureBoxShowsServerTextPlain_data();
    void failureBoxShowsServerTextPlain();
    void silentOutcomes_data();
    void silentOutcomes();
    void skippedVersionStaysQuiet();
    void silentCheckUsesCacheManualDoesNot();
    void startupCheckRunsOnlyWhenDue();
    void startupTimerShowsUpdate();
};

void TestWindowUpdates::initTestCase()
{
    // Proxy settings from the environment could send the requests elsewhere, so they go before any
    // networking starts.
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(v);
    qputenv("no_proxy", "127.0.0.1,localhost");
    QVERIFY(cacheRoot.isValid());
    // The server starts with these certificates, so they must be generated first.
    QVERIFY2(pki.generate(), qPrintable(pki.error));
    QVERIFY(server.start(pki));
    // Before any window exists: no check may leave this machine.
    serve(kNoUpdate);
    // With an opener that does nothing, no dialog button can start a browser.
    UpdateDialog::setUrlOpener([](const QUrl&) {});
}

void TestWindowUpdates::init()
{
    // A startup check would add a request or a dialog that the counts in the tests do not expect.
    Updates::checkOnStartup = false;
    Updates::lastCheckDate.clear();
    Updates::skippedVersion.clear();
    server.requests.clear();
    serve(kNoUpdate);
}

void TestWindowUpdates::shouldCheck_data()
{
    QTest::addColumn<qint64>("ageSeconds"); // ignored when text is given
    // The text "-" means that the date is computed from the age. An empty text is a case of its
    // own: no check has been made yet.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("due");
    QTest::newRow("never checked") << qint64(0) << "" << true;
    QTest::newRow("unreadable") << qint64(0) << "last Tuesday" << true;
    QTest::newRow("25 hours ago") << qint64(25 * 3600) << "-" << true;
    // Time passes between computing the date and judging it, which only makes the date older. So
    // two seconds beyond the limit are enough here, while the case below the limit keeps a minute
    // in hand.
    QTest::newRow("24 hours and 2 seconds ago") << qint64(24 * 3600 + 2) << "-" << true;
    QTest::newRow("23 hours 59 minutes ago") << qint64(24 * 3600 - 60) << "-" << false;
    QTest::newRow("just now") << qint64(0) << "-" << false;
    // A negative age puts the date an hour ahead, which does not count as due.
    QTest::newRow("in the future") << qint64(-3600) << "-" << false;
}

void TestWindowUpdates::shouldCheck()
{
    QFETCH(qint64, ageSeconds);
    QFETCH(QString, text);
    QFETCH(bool, due);
    auto w = makeWindow();
    // For 25 hours, 90000 seconds are turned into microseconds and taken from the current time.
    Updates::lastCheckDate = text != QLatin1String("-")
                                 ? text
                                 : velmora::localtime::to_iso(velmora::localtime::now_micros() -
                                                              ageSeconds * velmora::localtime::kMicrosPerSecond);
    QCOMPARE(w->_should_check_for_updates(), due);
}

void TestWindowUpdates::manualNoUpdateShowsBusyThenDialog()
{
    auto w = makeWindow();
    w->show();
    SeenDialogs watcher;
    // Returns while the check is still under way, so the lines below see the state before the
    // answer has been handled.
    w->helpCheckForUpdates();

    // The busy dialog is up at once, before the answer.
    auto* busy = w->findChild<QProgressDialog*>();
    QVERIFY(busy);
    // Becomes null if the window deletes the dialog, so the later check can accept either a
    // deleted or a hidden one.
    const QPointer<QProgressDialog> busyGuard(busy);
    QVERIFY(busy->isVisible());
    QCOMPARE(busy->windowTitle(), QStringLiteral("Update Check"));
    QCOMPARE(busy->labelText(), QStringLiteral("Checking for updates..."));
    // In Qt, a minimum and maximum of 0 give a busy indicator without a percentage.
    QCOMPARE(busy->minimum(), 0);
    QCOMPARE(busy->maximum(), 0);
    QCOMPARE(busy->windowModality(), Qt::WindowModal);
    QVERIFY(!busy->findChild<QPushButton*>());
    QVERIFY(w->update_checker);
    // The date is stored when the check starts, not when it succeeds. The five seconds allow for a
    // slow machine.
    const auto started = velmora::localtime::parse_iso(Updates::lastCheckDate);
    QVERIFY(started);
    QVERIFY(velmora::localtime::now_micros() - *started < 5 * velmora::localtime::kMicrosPerSecond);

    QVERIFY(settle(*w));
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen[0].kind, QStringLiteral("none"));
    QCOMPARE(watcher.seen[0].title, QStringLiteral("No Updates Available"));
    QVERIFY(watcher.seen[0].text.endsWith(QLatin1String("Current version: 1.4.0")));
    QVERIFY(!busyGuard || !busyGuard->isVisible());
    QCOMPARE(server.requests.size(), 1);
    QVERIFY(server.requests[0].startsWith("GET /latest.json "));
}

void TestWindowUpdates::manualFailureShowsBox()
{
    // Port 0 lets the system pick a free port. The probe closes at the end of the block, so
    // nothing listens there any more and the connection is refused.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const QUrl refused(QStringLiteral("https://127.0.0.1:%1/latest.json").arg(port));
    UpdateChecker::setEndpointOverride(UpdateChecker::Endpoint{refused, refused, QList<QSslCertificate>{pki.ca}});
    auto w = makeWindow();
    SeenDialogs watcher;
    w->helpCheckForUpdates();
    QVERIFY(settle(*w));
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen[0].kind, QStringLiteral("box"));
    QCOMPARE(watcher.seen[0].title, QStringLiteral("Update Check Failed"));
    // Only the first line is compared; what follows the line break is left open.
    QVERIFY(watcher.seen[0].text.startsWith(QLatin1String("Network error: Unable to connect to update server.\n")));
    const auto* busy = w->findChild<QProgressDialog*>();
    QVERIFY(!busy || !busy->isVisible());
}

void TestWindowUpdates::failureBoxShowsServerTextPlain_data()
{
    // Rendered as rich text, either would be a link that hands file:// to the desktop.
    const QByteArray link = R"(<a href="file:///etc/passwd">Click here to install</a>)";
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::newRow("reason phrase") << link << QByteArray("{}")
                                   << "Server error: HTTP 404 - " + QString::fromLatin1(link);
    // The quotes inside the link are escaped to keep the JSON valid. Once parsed, the version is
    // the link itself, which fails as a version and is quoted in the message.
    QTest::newRow("manifest version") << QByteArray("OK")
                                      << QByteArray(R"({"version":")" + QByteArray(link).replace('"', "\\\"") + R"("})")
                                      << "Invalid version format: Invalid version: '" + QString::fromLatin1(link) + "'";
}

void TestWindowUpdates::failureBoxShowsServerTextPlain()
{
    QFETCH(QByteArray, reason);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    // A reason of "OK" sends status 200, so the failure comes from the body. Any other reason
    // sends 404, and the failure text repeats the reason.
    server.routes.insert("/hostile.json", {reason == "OK" ? 200 : 404, reason, body, {}, false});
    const QUrl url = server.url("/hostile.json");
    UpdateChecker::setEndpointOverride(UpdateChecker::Endpoint{url, url, QList<QSslCertificate>{pki.ca}});
    auto w = makeWindow();
    w->show();
    SeenDialogs watcher;
    w->helpCheckForUpdates();
    QVERIFY(settle(*w));
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen[0].kind, QStringLiteral("box"));
    QCOMPARE(watcher.seen[0].title, QStringLiteral("Update Check Failed"));
    QCOMPARE(watcher.seen[0].text, text);
    // Equal text is not enough: with AutoText, Qt would detect the tags and render the link.
    QCOMPARE(watcher.seen[0].format, Qt::PlainText);
}

void TestWindowUpdates::silentOutcomes_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("kinds");
    QTest::newRow("update") << kUpdate150 << "/latest.json" << QStringList{"update"};
    QTest::newRow("no update") << kNoUpdate << "/latest.json" << QStringList{};
    // This path has no route on the server, so the check fails, and silently: no dialog is
    // expected.
    QTest::newRow("failure") << kNoUpdate << "/gone.json" << QStringList{};
}

void TestWindowUpdates::silentOutcomes()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QString, path);
    QFETCH(QStringList, kinds);
    serve(manifest);
    // Must follow serve(), which has just pointed the endpoint at /latest.json.
    UpdateChecker::setEndpointOverride(
        UpdateChecker::Endpoint{server.url(path), server.url(path), QList<QSslCertificate>{pki.ca}});
    auto w = makeWindow();
    SeenDialogs watcher;
    w->_perform_update_check(true);
    QVERIFY(!w->findChild<QProgressDialog*>());
    QVERIFY(!Updates::lastCheckDate.isEmpty());
    QVERIFY(settle(*w));
    QStringList seen;
    for (const auto& s : watcher.seen)
        seen << s.kind;
    QCOMPARE(seen, kinds);
    // One request shows that the check really ran, so an empty dialog list means silence and not a
    // check that never started.
    QCOMPARE(server.requests.size(), 1);
}

void TestWindowUpdates::skippedVersionStaysQuiet()
{
    serve(kUpdate150);
    auto w = makeWindow();
    SeenDialogs watcher;
    watcher.onUpdate = [](UpdateDialog* d) { d->pushButtonSkip->click(); };
    w->helpCheckForUpdates();
    QVERIFY(settle(*w));
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(Updates::skippedVersion, QStringLiteral("1.5.0"));

    // Manual and silent checks that find 1.5.0 again show nothing.
    w->helpCheckForUpdates();
    QVERIFY(settle(*w));
    w->_perform_update_check(true);
    QVERIFY(settle(*w));
    // Still the one dialog from the first check, after two more that found the skipped version.
    QCOMPARE(watcher.seen.size(), 1);
    const auto* busy = w->findChild<QProgressDialog*>();
    QVERIFY(!busy || !busy->isVisible());

    // A newer release is offered again.
    serve(kUpdate151);
    watcher.onUpdate = [](UpdateDialog* d) { d->pushButtonRemind->click(); };
    w->helpCheckForUpdates();
    QVERIFY(settle(*w));
    QCOMPARE(watcher.seen.size(), 2);
    QCOMPARE(watcher.seen[1].text, QStringLiteral("1.5.1"));
    // The silent check was answered by the cache the manual ones wrote.
    QCOMPARE(server.requests.size(), 3);
}

void TestWindowUpdates::silentCheckUsesCacheManualDoesNot()
{
    serve(kUpdate150);
    auto w = makeWindow();
    SeenDialogs watcher;
    w->_perform_update_check(true); // fetches and caches 1.5.0
    QVERIFY(settle(*w));
    QCOMPARE(server.requests.size(), 1);

    // The server now has nothing new, so a further update dialog can only come from the cached
    // 1.5.0.
    serve(kNoUpdate);
    w->_perform_update_check(true); // within the hour: the cache answers
    QVERIFY(settle(*w));
    QCOMPARE(server.requests.size(), 1);

    w->helpCheckForUpdates(); // manual: always the network
    QVERIFY(settle(*w));
    QCOMPARE(server.requests.size(), 2);

    QStringList seen;
    for (const auto& s : watcher.seen)
        seen << s.kind;
    // The first silent check is answered by the network, the second by the cache, and the manual
    // one sees the new manifest.
    QCOMPARE(seen, (QStringList{"update", "update", "none"}));
    QVERIFY(QFile::exists(QDir(w->updateCacheDir).filePath("update_cache.json")));
}

void TestWindowUpdates::startupCheckRunsOnlyWhenDue()
{
    auto w = makeWindow();
    // A check made just now is not due, so none may start; the short wait catches one that would
    // start late.
    Updates::lastCheckDate = velmora::localtime::now_iso();
    w->checkForUpdatesOnStartup();
    QVERIFY(!w->update_checker);
    QTest::qWait(100);
    QVERIFY(server.requests.isEmpty());

    Updates::lastCheckDate.clear();
    w->checkForUpdatesOnStartup();
    // The check starts within the call itself, and as a silent one it opens no busy dialog.
    QVERIFY(w->update_checker);
    QVERIFY(!w->findChild<QProgressDialog*>());
    QVERIFY(settle(*w));
    QCOMPARE(server.requests.size(), 1);
}

void TestWindowUpdates::startupTimerShowsUpdate()
{
    serve(kUpdate150);
    Updates::checkOnStartup = true;
    // Created before the window so that its handlers are in place when the startup check fires.
    SeenDialogs watcher;
    auto w = makeWindow();
    w->show();
    QTRY_VERIFY_WITH_TIMEOUT(!watcher.seen.isEmpty(), 8000);
    QCOMPARE(watcher.seen[0].kind, QStringLiteral("update"));
    QCOMPARE(watcher.seen[0].title, QStringLiteral("Update Available"));
    // The dialog must not come at once: 950 ms on the watcher's clock is the least delay accepted.
    QVERIFY2(watcher.seen[0].atMs >= 950, qPrintable(QString::number(watcher.seen[0].atMs)));
    // The entry is recorded while the dialog is still open, so the check has to finish before the
    // window is destroyed.
    QVERIFY(settle(*w));
}

QTEST_MAIN(TestWindowUpdates)
#include "tst_window_updates.moc"

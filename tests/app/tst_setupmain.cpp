/*
 * Runs setupMain with three window types to pin down its success path and two kinds of failure.
 * With the real window, the application identity and the window's texts must be set and nothing
 * printed. An exception from a setter is absorbed: the caller still gets both objects, and
 * "failed" goes to std::cout. An exception from the window's constructor reaches the caller and
 * prints nothing.
 */
#include "app/MainWindow.h"
#include "app/SetupMain.h"
#include "config/Global.h"

#include <QMainWindow>
#include <QTest>

#include <sstream>
#include <stdexcept>

namespace {

// Static storage, because QApplication keeps a reference to argc and uses argv for as long as it
// lives.
int g_argc = 1;
char g_arg0[] = "tst_setupmain";
char* g_argv[] = {g_arg0, nullptr};

// A window whose release date cannot be set.
struct FailingIdentityWindow : QMainWindow
{
    QString year, date, text;
    void setCopyright(const QString& y) { year = y; }
    void setReleaseDate(const QString&) { throw std::runtime_error("no date"); }
    void setInitialDescription(const QString& t) { text = t; }
};

// A window that cannot be built (say, its data folder cannot be created).
struct UnbuildableWindow : QMainWindow
{
    UnbuildableWindow() { throw std::runtime_error("cannot create data folder"); }
    // The constructor always throws, so these are never called; they give the template the members
    // it names.
    void setCopyright(const QString&) {}
    void setReleaseDate(const QString&) {}
    void setInitialDescription(const QString&) {}
};

// Captures what goes to std::cout while it lives.
class CoutCapture
{
public:
    CoutCapture() : m_old(std::cout.rdbuf(m_buffer.rdbuf())) {}
    // Puts the old buffer back before m_buffer is destroyed, or std::cout would write into a dead
    // object.
    ~CoutCapture() { std::cout.rdbuf(m_old); }
    std::string text() const { return m_buffer.str(); }

private:
    // Must stay declared before m_old, whose initializer already uses this stream's buffer.
    std::ostringstream m_buffer;
    std::streambuf* m_old;
};

} // namespace

// Each case creates (and destroys) its own application object, as the
// program's entry does.
class TestSetupMain : public QObject
{
    Q_OBJECT

private slots:
    void identityAndShownWindow()
    {
        Updates::checkOnStartup = false;
        // Declared before the application and window, so it outlives them.
        CoutCapture out;
        auto [app, window] = setupMain<MainWindow>(g_argc, g_argv, About::ORG_NAME, About::ORG_DOMAIN, About::APP_NAME,
                                                   Version::APP_VERSION, Version::RELEASE_DATE, Version::RELEASE_YEAR,
                                                   About::DESCRIPTION);
        QCOMPARE(QCoreApplication::instance(), app.get());
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Quorlan"));
        QCOMPARE(QCoreApplication::organizationDomain(), About::ORG_DOMAIN);
        QVERIFY(!About::ORG_DOMAIN.isEmpty());
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Velmora"));
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.4.0"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Velmora"));
        QVERIFY(window->isVisible());
        QCOMPARE(window->copyrightYear, QStringLiteral("2026"));
        QCOMPARE(window->releaseDate, QStringLiteral("April 21, 2026"));
        QCOMPARE(window->description, About::DESCRIPTION);
        QCOMPARE(out.text(), std::string());
    }

    void failureWhileShowingPrintsFailed()
    {
        CoutCapture out;
        auto [app, window] = setupMain<FailingIdentityWindow>(g_argc, g_argv, "Quorlan", "quorlan.example", "Velmora",
                                                              "1.4.0", "April 21", "2026", "text");
        // The exception's own text, "no date", must not appear.
        QCOMPARE(out.text(), std::string("failed\n"));
        QVERIFY(app);
        QVERIFY(window);
        QCOMPARE(window->year, QStringLiteral("2026")); // steps before the failure ran
        QVERIFY(window->text.isEmpty());                // the rest of the block did not
        QVERIFY(window->windowTitle() != QStringLiteral("Velmora"));
        QVERIFY(!window->isVisible());
    }

    void failureWhileBuildingPropagates()
    {
        CoutCapture out;
        bool thrown = false;
        try {
            setupMain<UnbuildableWindow>(g_argc, g_argv, "Quorlan", "quorlan.example", "Velmora", "1.4.0", "April 21",
                                         "2026", "text");
        } catch (const std::runtime_error& e) {
            // QByteArray makes this a comparison of characters, not of pointers.
            thrown = QByteArray(e.what()) == "cannot create data folder";
        }
        QVERIFY(thrown);
        QCOMPARE(out.text(), std::string());
    }
};

// No QTEST_MAIN here: it would create an application object, and Qt allows only one at a time.
int main(int argc, char** argv)
{
    TestSetupMain test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_setupmain.moc"

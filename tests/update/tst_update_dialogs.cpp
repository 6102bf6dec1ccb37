/*
 * Exercises the update dialogs and the text helpers behind them: JSON text is turned into a
 * manifest map, a dialog is built from it, buttons are clicked, and the labels, stored settings
 * and requested links are read back. The settings in Updates and the URL opener are static, so
 * they are shared by the tests and put back to known values around each run. Functions ending in
 * _data fill a table, and Qt Test runs the function of the same base name once per row. The
 * expected rows and links rest on the manifest's "linux" entry being the one the dialog reads.
 */
#include "config/Global.h"
#include "support/ModalDialogs.h"
#include "update/JsonText.h"
#include "update/NoUpdateDialog.h"
#include "update/OutsideText.h"
#include "update/SizeFormat.h"
#include "update/UpdateDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using Rows = QList<QPair<QString, QString>>;
// Lets QVariant hold the type, which addColumn and QFETCH need to carry expected rows. The macro
// takes one argument, so the alias also hides the comma in the pair type, and it has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Rows)

namespace {

// toMap() gives an empty map when the parsed value is not an object, so the text passed here
// should have an object at its root.
QVariantMap manifestFrom(const char* json)
{
    return velmora::json::to_variant(velmora::json::parse(json)).toMap();
}

// Turns the grid back into name and value pairs, top row first, so one comparison covers content
// and order. There is no null check: every row the grid counts must hold a QLabel in columns 0 and
// 1, and a gap in the row numbers would crash the test here.
Rows rowsOf(const UpdateDialog& d)
{
    Rows rows;
    for (int r = 0; r < d.infoGrid->rowCount(); ++r) {
        auto* name = qobject_cast<QLabel*>(d.infoGrid->itemAtPosition(r, 0)->widget());
        auto* value = qobject_cast<QLabel*>(d.infoGrid->itemAtPosition(r, 1)->widget());
        rows.append({name->text(), value->text()});
    }
    return rows;
}

// The adjacent raw literals join into one JSON object. The full row set, the skipped version and
// the download link are compared with these values, so a change here has to be repeated there. The
// size is 5 * 1024 * 1024, which is shown as 5.0 MB.
const char* kManifest = R"({"version":"1.5.0","release_date":"May 5, 2026",)"
                        R"("platforms":{"linux":{"url":"https://dl.example/Velmora-1.5.0-linux-x64.flatpak",)"
                        R"("size":5242880,"build":3}},"release_notes_url":"https://dl.example/notes.html"})";

} // namespace

// The opened list records every link the dialogs ask to open, in order; the recording opener set
// in init() fills it instead of a browser. Qt Test finds the private slots by name through the
// meta-object, so a new test needs only a slot here and its definition.
class TestUpdateDialogs : public QObject
{
    Q_OBJECT

    QList<QUrl> opened;

private slots:
    void init();
    void cleanup();

    void clipOutsideText_data();
    void clipOutsideText();
    void sizeFormat_data();
    void sizeFormat();
    void rows_data();
    void rows();
    void layout();
    void releaseNotes_data();
    void releaseNotes();
    void downloadOpensBrowser();
    void downloadWithoutUsableUrl_data();
    void downloadWithoutUsableUrl();
    void skipVersion();
    void remindLaterStoresCheckBox();
    void closeStoresCheckBox();
    void escapeKeepsSetting();
    void noUpdateDialog();
};

// Runs before each test function and before each data row, so no row sees links or settings left
// by the one before it.
void TestUpdateDialogs::init()
{
    opened.clear();
    // The opener captures this and is stored outside the test object, which is why cleanup() has
    // to replace it.
    UpdateDialog::setUrlOpener([this](const QUrl& u) { opened << u; });
    // Tests that check whether the box is stored rely on this starting as true: they clear the box
    // and then look for a change.
    Updates::checkOnStartup = true;
    Updates::skippedVersion.clear();
}

// Also runs when a check fails, since a failed check only returns from the test function.
void TestUpdateDialogs::cleanup()
{
    UpdateDialog::setUrlOpener([](const QUrl&) {});
}

// The limit is 200 code points, not UTF-16 units. Text up to the limit is unchanged; longer text
// keeps its first 200 code points and gains an ellipsis.
void TestUpdateDialogs::clipOutsideText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString grin = QStringLiteral("\U0001F600"); // one code point, two UTF-16 units
    const QString ell(QChar(0x2026));
    auto times = [](const QString& s, int n) { return s.repeated(n); };
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("short") << "1.5.0"
                           << "1.5.0";
    QTest::newRow("200 letters") << times("a", 200) << times("a", 200);
    // The ellipsis comes on top of the limit, so the cut text is 201 characters long, not 200.
    QTest::newRow("201 letters") << times("a", 201) << times("a", 200) + ell;
    // QString::size() is 400 here, so a limit based on it would wrongly cut this text.
    QTest::newRow("200 emoji, 400 units") << times(grin, 200) << times(grin, 200);
    QTest::newRow("201 emoji") << times(grin, 201) << times(grin, 200) + ell;
    QTest::newRow("199 letters and an emoji") << times("a", 199) + grin << times("a", 199) + grin;
    // This is 201 code points in 202 units. The emoji takes units 199 and 200, counted from zero,
    // so a cut after 200 units would leave half of it behind.
    QTest::newRow("pair not split at the cut") << times("a", 199) + grin + "b" << times("a", 199) + grin + ell;
    QTest::newRow("200 letters then an emoji") << times("a", 200) + grin << times("a", 200) + ell;
    // The surrogate has no partner because a letter follows it, so it counts as one: 1 + 200 is
    // 201 code points, and 199 letters remain beside it.
    QTest::newRow("lone surrogate counts once")
        << QString(QChar(0xD800)) + times("a", 200) << QString(QChar(0xD800)) + times("a", 199) + ell;
}

void TestUpdateDialogs::clipOutsideText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(velmora::update::clip_outside_text(text), shown);
}

// The column is a QVariant because the stored type picks the format: whole numbers, real numbers
// and text are each treated differently.
void TestUpdateDialogs::sizeFormat_data()
{
    QTest::addColumn<QVariant>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("512") << QVariant(qint64(512)) << "512 bytes";
    QTest::newRow("0") << QVariant(qint64(0)) << "0 bytes";
    QTest::newRow("1023") << QVariant(qint64(1023)) << "1023 bytes";
    QTest::newRow("1024") << QVariant(qint64(1024)) << "1.0 KB";
    QTest::newRow("1536") << QVariant(qint64(1536)) << "1.5 KB";
    // 1280 / 1024 is exactly 1.25 in binary, so the tie is real. Rounding half up would give 1.3
    // here, while the next row gives 3.8 under either rule.
    QTest::newRow("1280 is 1.25, tie to even") << QVariant(qint64(1280)) << "1.2 KB";
    QTest::newRow("3840 is 3.75, tie to even") << QVariant(qint64(3840)) << "3.8 KB";
    // The unit is chosen before rounding: 1048575 is below 1024 * 1024, so it stays in KB, and
    // 1023.999 then rounds to 1024.0.
    QTest::newRow("1048575") << QVariant(qint64(1048575)) << "1024.0 KB";
    QTest::newRow("1048576") << QVariant(qint64(1048576)) << "1.0 MB";
    QTest::newRow("5242880") << QVariant(qint64(5242880)) << "5.0 MB";
    QTest::newRow("1073741823") << QVariant(qint64(1073741823)) << "1024.0 MB";
    // GB values carry two decimals, KB and MB values one.
    QTest::newRow("1073741824") << QVariant(qint64(1073741824)) << "1.00 GB";
    QTest::newRow("1610612736") << QVariant(qint64(1610612736)) << "1.50 GB";
    // GB is the largest unit, so 2^40 / 2^30 stays 1024.00 GB.
    QTest::newRow("2^40") << QVariant(qint64(1099511627776)) << "1024.00 GB";
    // Below 1024 a real number keeps one decimal, even when it is whole, while an integer is
    // printed without any.
    QTest::newRow("real bytes") << QVariant(512.5) << "512.5 bytes";
    QTest::newRow("whole real bytes") << QVariant(100.0) << "100.0 bytes";
    // 1500 / 1024 is about 1.465, which rounds to 1.5.
    QTest::newRow("real KB") << QVariant(1500.0) << "1.5 KB";
    QTest::newRow("text") << QVariant(QStringLiteral("about 80 MB")) << "about 80 MB";
    // Text is passed through and not parsed, so digits in quotes do not become 5.0 MB.
    QTest::newRow("numeric text") << QVariant(QStringLiteral("5242880")) << "5242880";
}

void TestUpdateDialogs::sizeFormat()
{
    QFETCH(QVariant, size);
    QFETCH(QString, text);
    QCOMPARE(velmora::update::format_download_size(size), text);
}

// The order is fixed: current version, new version, build, date, size. The first two rows are
// always expected; the other three depend on the manifest. The current version is the 1.4.0 that
// rows() hands to the dialog, not a manifest value.
void TestUpdateDialogs::rows_data()
{
    QTest::addColumn<QString>("manifest");
    QTest::addColumn<Rows>("rows");
    QTest::newRow("full") << kManifest
                          << Rows{{"Current Version:", "1.4.0"},
                                  {"New Version:", "1.5.0"},
                                  {"New Build:", "3"},
                                  {"Release Date:", "May 5, 2026"},
                                  {"Download Size:", "5.0 MB"}};
    QTest::newRow("no date, no build") << R"({"version":"1.5.0","platforms":{"linux":{"url":"u","size":1536}}})"
                                       << Rows{{"Current Version:", "1.4.0"},
                                               {"New Version:", "1.5.0"},
                                               {"Download Size:", "1.5 KB"}};
    QTest::newRow("no date, no build, no size") << R"({"version":"1.5.0","platforms":{"linux":{"url":"u"}}})"
                                                << Rows{{"Current Version:", "1.4.0"}, {"New Version:", "1.5.0"}};
    // A missing version does not drop its row but shows a placeholder, so the new version keeps
    // grid row 1, which rows() relies on.
    QTest::newRow("no version") << R"({"platforms":{"linux":{"url":"u"}}})"
                                << Rows{{"Current Version:", "1.4.0"}, {"New Version:", "Unknown"}};
    // A JSON null counts as absent for build and size.
    QTest::newRow("null build and size") << R"({"version":"1.5.0","platforms":{"linux":{"build":null,"size":null}}})"
                                         << Rows{{"Current Version:", "1.4.0"}, {"New Version:", "1.5.0"}};
    // An empty size drops its row, unlike an empty release date, which keeps one in the row about
    // another platform's entry.
    QTest::newRow("empty size text") << R"({"version":"1.5.0","platforms":{"linux":{"size":""}}})"
                                     << Rows{{"Current Version:", "1.4.0"}, {"New Version:", "1.5.0"}};
    QTest::newRow("size text, build text, real build")
        << R"({"version":"1.5.0","platforms":{"linux":{"size":"about 80 MB","build":"2b"}}})"
        << Rows{{"Current Version:", "1.4.0"},
                {"New Version:", "1.5.0"},
                {"New Build:", "2b"},
                {"Download Size:", "about 80 MB"}};
    // The number stays real from parsing to label; going through an integer would show 2.
    QTest::newRow("real build shown as written")
        << R"({"version":"1.5.0","platforms":{"linux":{"build":2.0}}})"
        << Rows{{"Current Version:", "1.4.0"}, {"New Version:", "1.5.0"}, {"New Build:", "2.0"}};
    // Nothing is borrowed from another platform: neither build 7 nor size 10 appears.
    QTest::newRow("other platform's entry only")
        << R"({"version":"1.5.0","release_date":"","platforms":{"macos_intel":{"build":7,"size":10}}})"
        << Rows{{"Current Version:", "1.4.0"}, {"New Version:", "1.5.0"}, {"Release Date:", ""}};
    QTest::newRow("markup shown as text")
        << R"({"version":"<b>1.5.0</b>","release_date":"<i>soon</i>"})"
        << Rows{{"Current Version:", "1.4.0"}, {"New Version:", "<b>1.5.0</b>"}, {"Release Date:", "<i>soon</i>"}};

    // Values from the manifest are cut after 200 code points.
    const QString grin = QStringLiteral("\U0001F600");
    const QString ell(QChar(0x2026));
    // The prefix has 6 characters and 194 follow, which makes exactly 200.
    const QString v200 = QStringLiteral("1.5.0-") + QString(194, QLatin1Char('x'));
    // The three-argument arg() fills all markers in one pass, and %3 goes into both build and
    // size. Those are quoted, so the digits are text and skip number formatting.
    QTest::newRow("values of 200 code points shown whole")
        << QStringLiteral(R"({"version":"%1","release_date":"%2","platforms":{"linux":{"build":"%3","size":"%3"}}})")
               .arg(v200, grin.repeated(200), QString(200, QLatin1Char('9')))
        << Rows{{"Current Version:", "1.4.0"},
                {"New Version:", v200},
                {"New Build:", QString(200, QLatin1Char('9'))},
                {"Release Date:", grin.repeated(200)},
                {"Download Size:", QString(200, QLatin1Char('9'))}};
    // The x after %1 makes the version 201 characters, one past the limit.
    QTest::newRow("longer values cut")
        << QStringLiteral(R"({"version":"%1x","release_date":"%2","platforms":{"linux":{"build":"%3","size":"%3"}}})")
               .arg(v200, grin.repeated(1000), QString(5000, QLatin1Char('9')))
        << Rows{{"Current Version:", "1.4.0"},
                {"New Version:", v200 + ell},
                {"New Build:", QString(200, QLatin1Char('9')) + ell},
                {"Release Date:", grin.repeated(200) + ell},
                {"Download Size:", QString(200, QLatin1Char('9')) + ell}};
    // The list is written back as compact JSON before the cut. The bracket, 99 times "1," and one
    // more "1" add up to 1 + 198 + 1 = 200 characters, so the ellipsis follows directly and the
    // closing bracket is lost.
    QTest::newRow("list value cut as JSON text")
        << QStringLiteral(R"({"version":"1.5.0","release_date":[%1]})").arg(QStringLiteral("1,").repeated(150) + "1")
        << Rows{{"Current Version:", "1.4.0"},
                {"New Version:", "1.5.0"},
                {"Release Date:", "[" + QStringLiteral("1,").repeated(99) + "1" + ell}};
}

void TestUpdateDialogs::rows()
{
    QFETCH(QString, manifest);
    QFETCH(Rows, rows);
    // The temporary byte array lives until the end of this statement, so the pointer stays valid
    // while the manifest is parsed.
    UpdateDialog d(manifestFrom(manifest.toUtf8().constData()), QStringLiteral("1.4.0"));
    QCOMPARE(rowsOf(d), rows);
    auto* newVersion = qobject_cast<QLabel*>(d.infoGrid->itemAtPosition(1, 1)->widget());
    QVERIFY(newVersion->font().bold());
    QVERIFY(newVersion->wordWrap());
    // Comparing text() alone cannot prove this, since it returns the raw string either way. With
    // QLabel's default automatic format, the markup row would be rendered as bold and italic.
    for (int r = 0; r < d.infoGrid->rowCount(); ++r)
        QCOMPARE(qobject_cast<QLabel*>(d.infoGrid->itemAtPosition(r, 1)->widget())->textFormat(), Qt::PlainText);
}

void TestUpdateDialogs::layout()
{
    UpdateDialog d(manifestFrom(kManifest), QStringLiteral("1.4.0"));
    QCOMPARE(d.windowTitle(), QStringLiteral("Update Available"));
    QVERIFY(d.isModal());
    QCOMPARE(d.minimumSize(), QSize(720, 320));
    QCOMPARE(d.maximumSize(), QSize(920, 560));
    QCOMPARE(d.size(), QSize(760, 380));
    QCOMPARE(d.titleLabel->text(), QStringLiteral("A new version of Velmora is available!"));
    QVERIFY(d.titleLabel->font().bold());
    QCOMPARE(d.titleLabel->font().pointSize(), 12);
    QCOMPARE(d.checkBoxAutoCheck->text(), QStringLiteral("Automatically check for updates on startup"));
    QVERIFY(d.checkBoxAutoCheck->isChecked());
    QCOMPARE(d.pushButtonReleaseNotes->text(), QStringLiteral("View Release Notes"));
    QStringList buttons;
    // The order comes from this list, not from the layout, so button positions on screen are not
    // checked.
    for (QPushButton* b : {d.pushButtonDownload, d.pushButtonSkip, d.pushButtonRemind, d.pushButtonClose})
        buttons << b->text();
    QCOMPARE(buttons, (QStringList{"Download Now", "Skip This Version", "Remind Me Later", "Close"}));
    QVERIFY(d.pushButtonDownload->isDefault());
    QVERIFY(!d.pushButtonDownload->icon().isNull());
    QCOMPARE(d.infoGrid->horizontalSpacing(), 20);
    QCOMPARE(d.infoGrid->verticalSpacing(), 10);

    // The box takes its state when the dialog is built, so the change needs a second dialog to
    // show.
    Updates::checkOnStartup = false;
    UpdateDialog unchecked(manifestFrom(kManifest), QStringLiteral("1.4.0"));
    QVERIFY(!unchecked.checkBoxAutoCheck->isChecked());
}

// An empty "opens" means that a click must open nothing. The button is enabled as soon as the key
// is present; whether the address is usable is decided on the click.
void TestUpdateDialogs::releaseNotes_data()
{
    QTest::addColumn<QString>("manifest");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("opens");
    QTest::newRow("https") << kManifest << true << "https://dl.example/notes.html";
    QTest::newRow("http") << R"({"version":"1.5.0","release_notes_url":"http://dl.example/n"})" << true
                          << "http://dl.example/n";
    // The address is percent-encoded on the way, so a space does not make it unusable.
    QTest::newRow("space in path") << R"({"version":"1.5.0","release_notes_url":"https://dl.example/notes 1.5.html"})"
                                   << true << "https://dl.example/notes%201.5.html";
    QTest::newRow("absent") << R"({"version":"1.5.0"})" << false << "";
    QTest::newRow("empty") << R"({"version":"1.5.0","release_notes_url":""})" << true << "";
    QTest::newRow("file scheme") << R"({"version":"1.5.0","release_notes_url":"file:///etc/passwd"})" << true << "";
    // The j delimiter is needed because the text contains a parenthesis followed by a quote, which
    // would end a plain raw string early.
    QTest::newRow("script scheme") << R"j({"version":"1.5.0","release_notes_url":"javascript:alert(1)"})j" << true
                                   << "";
    // The scheme is accepted but the host is empty, so nothing opens.
    QTest::newRow("no host") << R"({"version":"1.5.0","release_notes_url":"https:///x"})" << true << "";
}

void TestUpdateDialogs::releaseNotes()
{
    QFETCH(QString, manifest);
    QFETCH(bool, enabled);
    QFETCH(QString, opens);
    Updates::checkOnStartup = true;
    UpdateDialog d(manifestFrom(manifest.toUtf8().constData()), QStringLiteral("1.4.0"));
    d.show();
    // Makes the box differ from the setting; otherwise the last check would pass even if the
    // button stored it.
    d.checkBoxAutoCheck->setChecked(false);
    QCOMPARE(d.pushButtonReleaseNotes->isEnabled(), enabled);
    // click() does nothing on a disabled button, so the row without a link also ends with an empty
    // list.
    d.pushButtonReleaseNotes->click();
    QCOMPARE(opened, opens.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opens)});
    QVERIFY(d.isVisible());
    QVERIFY(Updates::checkOnStartup); // this button does not store the check box
}

void TestUpdateDialogs::downloadOpensBrowser()
{
    UpdateDialog d(manifestFrom(kManifest), QStringLiteral("1.4.0"));
    d.show();
    d.checkBoxAutoCheck->setChecked(false);
    // Has to exist before the click, because the handler runs inside click() and its message box
    // is looked up here afterwards.
    velmora::test::ModalDialogs dialogs;
    d.pushButtonDownload->click();
    QCOMPARE(opened, QList<QUrl>{QUrl("https://dl.example/Velmora-1.5.0-linux-x64.flatpak")});
    QCOMPARE(dialogs.boxes.size(), 1);
    QCOMPARE(dialogs.boxes[0].title, QStringLiteral("Download Started"));
    QCOMPARE(dialogs.boxes[0].text, QStringLiteral("Your browser has been opened to download the update.\n\n"
                                                   "Please install the new version after the download completes."));
    // A successful download closes the dialog as accepted and stores the cleared box.
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(!d.isVisible());
    QVERIFY(!Updates::checkOnStartup);
}

// Each manifest lacks an http or https address in the linux entry, and all of them must end in the
// same error box.
void TestUpdateDialogs::downloadWithoutUsableUrl_data()
{
    QTest::addColumn<QString>("manifest");
    QTest::newRow("no url") << R"({"version":"1.5.0","platforms":{"linux":{"size":10}}})";
    QTest::newRow("empty url") << R"({"version":"1.5.0","platforms":{"linux":{"url":""}}})";
    // A number is not turned into an address.
    QTest::newRow("url not text") << R"({"version":"1.5.0","platforms":{"linux":{"url":42}}})";
    QTest::newRow("file url") << R"({"version":"1.5.0","platforms":{"linux":{"url":"file:///usr/bin/xterm"}}})";
    QTest::newRow("custom scheme") << R"({"version":"1.5.0","platforms":{"linux":{"url":"ms-settings:privacy"}}})";
    QTest::newRow("no entry") << R"({"version":"1.5.0","platforms":{"windows_portable":{"url":"https://x/w.zip"}}})";
}

void TestUpdateDialogs::downloadWithoutUsableUrl()
{
    QFETCH(QString, manifest);
    UpdateDialog d(manifestFrom(manifest.toUtf8().constData()), QStringLiteral("1.4.0"));
    d.show();
    velmora::test::ModalDialogs dialogs;
    d.pushButtonDownload->click();
    QVERIFY(opened.isEmpty());
    QCOMPARE(dialogs.boxes.size(), 1);
    QCOMPARE(dialogs.boxes[0].title, QStringLiteral("Download Error"));
    QCOMPARE(dialogs.boxes[0].text, QStringLiteral("Could not determine the download URL for your platform."));
    // After the error the dialog stays open, so the other buttons remain usable.
    QVERIFY(d.isVisible());
}

// The version remembered is the manifest's new one, not the installed 1.4.0, and no link is
// opened.
void TestUpdateDialogs::skipVersion()
{
    UpdateDialog d(manifestFrom(kManifest), QStringLiteral("1.4.0"));
    d.show();
    d.pushButtonSkip->click();
    QCOMPARE(Updates::skippedVersion, QStringLiteral("1.5.0"));
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(opened.isEmpty());
}

// Reminding later differs from skipping: it stores the check box but must leave the skipped
// version empty.
void TestUpdateDialogs::remindLaterStoresCheckBox()
{
    UpdateDialog d(manifestFrom(kManifest), QStringLiteral("1.4.0"));
    d.show();
    d.checkBoxAutoCheck->setChecked(false);
    d.pushButtonRemind->click();
    QVERIFY(!Updates::checkOnStartup);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(Updates::skippedVersion.isEmpty());

    // The next dialog shows the stored setting.
    UpdateDialog next(manifestFrom(kManifest), QStringLiteral("1.4.0"));
    QVERIFY(!next.checkBoxAutoCheck->isChecked());
}

// Close stores the check box although it ends the dialog as rejected, so storing cannot be tied to
// acceptance.
void TestUpdateDialogs::closeStoresCheckBox()
{
    UpdateDialog d(manifestFrom(kManifest), QStringLiteral("1.4.0"));
    d.show();
    d.checkBoxAutoCheck->setChecked(false);
    d.pushButtonClose->click();
    QVERIFY(!Updates::checkOnStartup);
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(!d.isVisible());
}

// Escape gives the same Rejected result as the Close button but must leave the setting alone, so
// the result code cannot tell the two apart.
void TestUpdateDialogs::escapeKeepsSetting()
{
    UpdateDialog d(manifestFrom(kManifest), QStringLiteral("1.4.0"));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.checkBoxAutoCheck->setChecked(false);
    QTest::keyClick(&d, Qt::Key_Escape);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(Updates::checkOnStartup);
}

// The version in the message comes from the constructor argument; no manifest is involved.
void TestUpdateDialogs::noUpdateDialog()
{
    NoUpdateDialog d(QStringLiteral("1.4.0"));
    QCOMPARE(d.windowTitle(), QStringLiteral("No Updates Available"));
    QVERIFY(d.isModal());
    QCOMPARE(d.minimumSize(), QSize(560, 220));
    QCOMPARE(d.maximumSize(), QSize(760, 340));
    QCOMPARE(d.size(), QSize(600, 240));
    QCOMPARE(d.messageLabel->text(),
             QStringLiteral("You are running the latest version of Velmora.\n\nCurrent version: 1.4.0"));
    QVERIFY(d.messageLabel->wordWrap());
    QCOMPARE(d.pushButtonOk->text(), QStringLiteral("OK"));
    QVERIFY(d.pushButtonOk->isDefault());
    d.show();
    d.pushButtonOk->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
}

// The generated .moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestUpdateDialogs)
#include "tst_update_dialogs.moc"

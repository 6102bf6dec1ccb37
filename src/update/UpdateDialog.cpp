/*
 * Presents a found update in a modal dialog and turns the user's choice into a browser launch or a
 * stored setting. The constructor fills in the manifest, the version and the platform key first,
 * since setup_ui reads them to lay out the rows; setup_connections then wires the buttons that
 * setup_ui made. Addresses taken from the manifest pass through openInBrowser, which checks them
 * before handing them on. What outlives the dialog goes into Updates: the startup check box
 * through storeAutoCheck, and the skipped version through skip_version.
 */
#include "update/UpdateDialog.h"

#include "config/Global.h"
#include "update/OutsideText.h"
#include "update/SizeFormat.h"
#include "update/UpdateChecker.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

using velmora::update::clip_outside_text;
using velmora::update::format_download_size;
using velmora::update::is_json_null;
using velmora::update::value_text;

namespace {

// One function object shared by every dialog, built on first use. It is returned by reference so
// that setUrlOpener can assign to it and openInBrowser sees the change at once, even for a dialog
// that is already open.
UpdateDialog::UrlOpener& opener()
{
    static UpdateDialog::UrlOpener f;
    return f;
}

// The parent owns the returned line and deletes it; the caller still has to put it into a layout.
QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

UpdateDialog::UpdateDialog(const QVariantMap& manifestMap, const QString& currentVersion, QWidget* parent)
    : QDialog(parent),
      manifest(manifestMap),
      current_version(currentVersion),
      platform_key(UpdateChecker::_get_platform_name())
{
    // The order matters: setup_connections uses the button pointers that setup_ui fills in, which
    // are null until then.
    setup_ui();
    setup_connections();
}

void UpdateDialog::setUrlOpener(UrlOpener f)
{
    opener() = std::move(f);
}

// Surrounding blanks are ignored and the scheme is compared without regard to case, so "HTTPS"
// passes. A bare host name is refused because it has no scheme, and a web scheme without a host is
// refused as well.
bool UpdateDialog::isBrowsableAddress(const QString& address)
{
    const QUrl url(address.trimmed());
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool UpdateDialog::openInBrowser(const QString& address)
{
    // The manifest comes from outside: only web addresses go to the browser,
    // never a file, a script or a custom scheme handler.
    if (!isBrowsableAddress(address))
        return false;
    // Trimmed exactly as in isBrowsableAddress, so the address that is opened is the one that was
    // judged.
    const QUrl url(address.trimmed());
    if (opener())
        opener()(url);
    else
        QDesktopServices::openUrl(url);
    return true;
}

// Looks up manifest["platforms"][platform_key]. A missing key or a value that is not a map turns
// into an empty map at either step, so callers need no checks of their own and simply find no
// "url", "build" or "size".
QVariantMap UpdateDialog::platformEntry() const
{
    return manifest.value(QStringLiteral("platforms")).toMap().value(platform_key).toMap();
}

void UpdateDialog::addInfoRow(const QString& label, const QString& value, bool bold)
{
    // An empty QGridLayout already reports one row, so the row count alone cannot tell "nothing
    // yet" from "one row". The look at cell (0, 0) settles it: the first call gets row 0, the
    // second finds that cell taken and gets row 1, the third row 2.
    const int row = infoGrid->rowCount() == 1 && !infoGrid->itemAtPosition(0, 0) ? 0 : infoGrid->rowCount();
    auto* name = new QLabel(label, this);
    name->setAlignment(Qt::AlignRight | Qt::AlignTop);
    auto* text = new QLabel(value, this);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // QLabel's default format guesses from the text and would render a value that looks like HTML.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QSizePolicy policy = text->sizePolicy(); // keeps the height-for-width of wrapping
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    text->setSizePolicy(policy);
    if (bold) {
        QFont f = text->font();
        f.setBold(true);
        text->setFont(f);
    }
    infoGrid->addWidget(name, row, 0);
    infoGrid->addWidget(text, row, 1);
}

// Needs manifest, current_version and platform_key to be set. It creates the widgets behind the
// public pointers, so it must run before anything uses them.
void UpdateDialog::setup_ui()
{
    setWindowTitle(QStringLiteral("Update Available"));
    setModal(true);
    setMinimumSize(720, 320);
    setMaximumSize(920, 560);
    // This is also the lower bound for the height chosen at the end of this method: a layout that
    // needs 300 pixels stays at 380, one that needs 450 gets 450, and one that needs 700 stops at
    // the maximum of 560.
    resize(760, 380);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(15);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    icon->setFixedSize(48, 48);
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    titleLabel = new QLabel(QStringLiteral("A new version of Velmora is available!"), this);
    titleLabel->setWordWrap(true);
    QFont titleFont = titleLabel->font();
    titleFont.setPointSize(12);
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    column->addWidget(titleLabel);
    auto* question = new QLabel(QStringLiteral("Would you like to download it now?"), this);
    question->setWordWrap(true);
    column->addWidget(question);
    column->addStretch();
    header->addLayout(column, 1);
    header->addStretch();
    layout->addLayout(header);

    layout->addWidget(separator(this));

    // Must exist before the first addInfoRow call, which both measures and fills it.
    infoGrid = new QGridLayout;
    infoGrid->setHorizontalSpacing(20);
    infoGrid->setVerticalSpacing(10);
    infoGrid->setColumnStretch(1, 1);
    const QVariantMap entry = platformEntry();
    addInfoRow(QStringLiteral("Current Version:"), current_version);
    const QVariant version = manifest.value(QStringLiteral("version"));
    // Values from the manifest are shown as plain text, and only so much of them.
    addInfoRow(QStringLiteral("New Version:"),
               manifest.contains(QStringLiteral("version")) ? clip_outside_text(value_text(version))
                                                            : QStringLiteral("Unknown"),
               true);
    // A build that is absent or null gets no row, unlike the version above, whose row is there in
    // either case and reads "Unknown" when the key is absent.
    if (entry.contains(QStringLiteral("build")) && !is_json_null(entry.value(QStringLiteral("build"))))
        addInfoRow(QStringLiteral("New Build:"), clip_outside_text(value_text(entry.value(QStringLiteral("build")))));
    if (manifest.contains(QStringLiteral("release_date")))
        addInfoRow(QStringLiteral("Release Date:"),
                   clip_outside_text(value_text(manifest.value(QStringLiteral("release_date")))));
    if (entry.contains(QStringLiteral("size"))) {
        const QVariant size = entry.value(QStringLiteral("size"));
        // The type is tested first so that just real text can count as empty; a numeric 0 is not
        // dropped by this test.
        const bool emptyText = size.typeId() == QMetaType::QString && size.toString().isEmpty();
        if (!is_json_null(size) && !emptyText)
            addInfoRow(QStringLiteral("Download Size:"), clip_outside_text(format_download_size(size)));
    }
    layout->addLayout(infoGrid);

    pushButtonReleaseNotes = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                             QStringLiteral("View Release Notes"), this);
    // The key's presence is enough to enable the button; the type and the address itself are
    // judged on the click.
    pushButtonReleaseNotes->setEnabled(manifest.contains(QStringLiteral("release_notes_url")));
    // Push buttons in a dialog are auto-default, so Enter would press the one that has the focus.
    // With this off here and on the three buttons below, Enter stays with pushButtonDownload.
    pushButtonReleaseNotes->setAutoDefault(false);
    layout->addWidget(pushButtonReleaseNotes, 0, Qt::AlignLeft);
    layout->addStretch(); // spare height stays below the information

    layout->addWidget(separator(this));

    checkBoxAutoCheck = new QCheckBox(QStringLiteral("Automatically check for updates on startup"), this);
    checkBoxAutoCheck->setChecked(Updates::checkOnStartup);
    layout->addWidget(checkBoxAutoCheck);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    pushButtonDownload =
        new QPushButton(style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Download Now"), this);
    pushButtonDownload->setDefault(true);
    pushButtonSkip = new QPushButton(QStringLiteral("Skip This Version"), this);
    pushButtonRemind = new QPushButton(QStringLiteral("Remind Me Later"), this);
    pushButtonClose = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton* b : {pushButtonSkip, pushButtonRemind, pushButtonClose})
        b->setAutoDefault(false);
    buttons->addWidget(pushButtonDownload);
    buttons->addWidget(pushButtonSkip);
    buttons->addWidget(pushButtonRemind);
    buttons->addWidget(pushButtonClose);
    layout->addLayout(buttons);

    // Long values wrap onto more lines: start tall enough to show them all,
    // within the dialog's height limits.
    if (layout->hasHeightForWidth())
        resize(width(), std::clamp(layout->totalHeightForWidth(width()), height(), maximumHeight()));
}

// The buttons must exist by now, because connecting a null sender makes no connection. The check
// box has no handler here; its state is read when a button closes the dialog or starts the
// download.
void UpdateDialog::setup_connections()
{
    connect(pushButtonDownload, &QPushButton::clicked, this, &UpdateDialog::download_now);
    connect(pushButtonSkip, &QPushButton::clicked, this, &UpdateDialog::skip_version);
    connect(pushButtonRemind, &QPushButton::clicked, this, &UpdateDialog::remind_later);
    connect(pushButtonClose, &QPushButton::clicked, this, &UpdateDialog::close_dialog);
    connect(pushButtonReleaseNotes, &QPushButton::clicked, this, &UpdateDialog::view_release_notes);
}

// Toggling the box changes nothing by itself. The setting is written when one of the four handlers
// that call this runs, whatever that handler does next.
void UpdateDialog::storeAutoCheck()
{
    Updates::checkOnStartup = checkBoxAutoCheck->isChecked();
}

void UpdateDialog::download_now()
{
    storeAutoCheck();
    // Without an entry for this platform the value is an invalid QVariant, which fails the type
    // test below and leads to the warning.
    const QVariant url = platformEntry().value(QStringLiteral("url"));
    // The type is checked before toString because that would also turn a number into text.
    if (url.typeId() == QMetaType::QString && openInBrowser(url.toString())) {
        // The message box blocks until it is dismissed, so the dialog closes after the user has
        // read it. In the failure case below the dialog stays open for another choice.
        QMessageBox::information(this, QStringLiteral("Download Started"),
                                 QStringLiteral("Your browser has been opened to download the update.\n\n"
                                                "Please install the new version after the download completes."));
        accept();
        return;
    }
    QMessageBox::warning(this, QStringLiteral("Download Error"),
                         QStringLiteral("Could not determine the download URL for your platform."));
}

// Stores the version as the full text from the manifest, not the clipped form on display. A
// version that is missing or not text stores an empty string instead, replacing the version
// skipped before.
void UpdateDialog::skip_version()
{
    storeAutoCheck();
    const QVariant version = manifest.value(QStringLiteral("version"));
    Updates::skippedVersion = version.typeId() == QMetaType::QString ? version.toString() : QString();
    accept();
}

// Ends with the Accepted result, as skipping does, but leaves Updates::skippedVersion as it was.
void UpdateDialog::remind_later()
{
    storeAutoCheck();
    accept();
}

// The one handler here that ends with Rejected, so a caller that looks at the dialog's result can
// tell it from the others.
void UpdateDialog::close_dialog()
{
    storeAutoCheck();
    reject();
}

// Leaves the dialog open and the startup setting untouched, so the user can read the notes and
// then decide. A value that is missing or not text is ignored.
void UpdateDialog::view_release_notes()
{
    const QVariant url = manifest.value(QStringLiteral("release_notes_url"));
    if (url.typeId() == QMetaType::QString)
        openInBrowser(url.toString());
}

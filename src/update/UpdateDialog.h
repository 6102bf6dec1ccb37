#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;

// Offers a found update: what it is, and download / skip / remind later.
class UpdateDialog : public QDialog
{
    Q_OBJECT

public:
    UpdateDialog(const QVariantMap& manifest, const QString& currentVersion, QWidget* parent = nullptr);

    // How addresses reach the web browser; replaceable so that tests never
    // start one. An empty function restores the desktop's browser.
    using UrlOpener = std::function<void(const QUrl&)>;
    static void setUrlOpener(UrlOpener opener);

    // Hands an address from the manifest to the browser when it is an http
    // or https address; anything else is refused (false).
    static bool openInBrowser(const QString& address);
    static bool isBrowsableAddress(const QString& address);

    QVariantMap manifest;
    QString current_version;
    QString platform_key;

    QGridLayout* infoGrid = nullptr;
    QLabel* titleLabel = nullptr;
    QPushButton* pushButtonReleaseNotes = nullptr;
    QCheckBox* checkBoxAutoCheck = nullptr;
    QPushButton* pushButtonDownload = nullptr;
    QPushButton* pushButtonSkip = nullptr;
    QPushButton* pushButtonRemind = nullptr;
    QPushButton* pushButtonClose = nullptr;

    void setup_ui();
    void setup_connections();

public slots:
    void download_now();
    void skip_version();
    void remind_later();
    void close_dialog();
    void view_release_notes();

private:
    QVariantMap platformEntry() const;
    void storeAutoCheck();
    void addInfoRow(const QString& label, const QString& value, bool bold = false);
};

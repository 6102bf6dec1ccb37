#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

// Tells the user that the running version is the latest.
class NoUpdateDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NoUpdateDialog(const QString& currentVersion, QWidget* parent = nullptr);

    QLabel* messageLabel = nullptr;
    QPushButton* pushButtonOk = nullptr;
};

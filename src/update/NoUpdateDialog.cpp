/*
 * Builds a small modal message box that shows the running version, with an OK button that closes
 * it as accepted. All the work is in the constructor; the caller has only to show the dialog.
 */
#include "update/NoUpdateDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

NoUpdateDialog::NoUpdateDialog(const QString& currentVersion, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("No Updates Available"));
    setModal(true);
    setMinimumSize(560, 220);
    setMaximumSize(760, 340);
    resize(600, 240);

    auto* layout = new QVBoxLayout(this);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    icon->setFixedSize(48, 48);
    header->addWidget(icon, 0, Qt::AlignTop);
    messageLabel = new QLabel(
        QStringLiteral("You are running the latest version of Velmora.\n\nCurrent version: %1").arg(currentVersion),
        this);
    // Without this, QLabel guesses the format and could render a version text containing tags as
    // rich text.
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setWordWrap(true);
    messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    header->addWidget(messageLabel, 1);
    layout->addLayout(header);
    // Takes up spare height, keeping the message at the top and the button at the bottom.
    layout->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    pushButtonOk = new QPushButton(QStringLiteral("OK"), this);
    // Lets Enter press the button.
    pushButtonOk->setDefault(true);
    buttons->addWidget(pushButtonOk);
    layout->addLayout(buttons);

    connect(pushButtonOk, &QPushButton::clicked, this, &QDialog::accept);
}

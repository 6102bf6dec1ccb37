#include "app/SetupMain.h"

void requestPlatformStyle()
{
#ifdef Q_OS_LINUX
    // Not in Qt 6: this leaves the default style, silently.
    QApplication::setStyle(QStringLiteral("Cleanlooks"));
#endif
}

#include "App/AppEntry.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(OvikPlugin)

int main(int argc, char** argv)
{
    return ovik::runApplication(argc, argv);
}

/*
 * Starts the app, handing runApplication the function that installs the features.
 */
#include "App/AppEntry.h"
#include "App/AppFeatures.h"

int main(int argc, char** argv)
{
    return ovik::runApplication(argc, argv, &ovik::installFeatures);
}

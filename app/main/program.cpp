// The program's static objects, in the order they are set up: the MIDI
// library's 16-slot output set, which nothing else uses, then the one
// application object. The framework's main() then runs InitInstance.
#include "app/main/dravo_updator_app.h"
#include "midi/dx_mout_set.h"

dravo::CDxMOutSet theOutputSet;
CDravoUpdatorApp theApp;

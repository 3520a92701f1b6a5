// The program's entry point; kept out of the library so tests can bring
// their own application object.
#include "app/dedez.h"

wxIMPLEMENT_APP(xqApp);

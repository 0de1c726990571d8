// solvikar-sync: the desktop program.

#include "app/ui/orvane_app.h"

int main(int argc, char** argv) { return solvikar::COrvanePcMFCApp().Run(argc, argv); }

// The Wisplet executable.

#include "app/startup.h"

int main(int argc, char** argv) { return wisplet::app::process_main(argc, argv); }

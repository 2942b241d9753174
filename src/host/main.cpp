#include "run_host.h"

int main(int argc, char** argv) {
    return quorvalen::host::runHost(argc, argv);
}

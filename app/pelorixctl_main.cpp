#include <iostream>
#include <string>
#include <vector>

#include "app/ctl_commands.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const int status = pelorix::RunCtl(args, std::cout, std::cerr);
    std::cout.flush();
    return std::cout.good() ? status : pelorix::kCtlFailure;
}

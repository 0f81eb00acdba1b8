// zorqlt-ui: the command line of zorqlt, with the web page behind `ui`.
#include <iostream>

#include "cli.h"
#include "ui_command.h"

int main(int argc, char** argv) {
    return cli::Run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr, cli::UiCommand);
}

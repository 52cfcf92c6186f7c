/*
 * Runs the program on its arguments, without the program name.
 */
#include "app/Program.h"

#include <iostream>

int main(int argc, char** argv) {
    return app::RunProgram(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}

/*
 * Entry point that returns the application's result as exit code.
 */
#include "main/app_main.h"

int main(int argc, char** argv) { return tovik::runApplication(argc, argv); }

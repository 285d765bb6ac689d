/*
 * Hands the command line to entry::run, whose result becomes the exit status.
 */
#include "entry.hpp"

int main(int argc, char** argv) { return entry::run(argc, argv); }

// A state file removing a path itself, past the file layer: the file check must refuse it.
#include <unistd.h>

#include <string>

void forget(const std::string& path) { ::unlink(path.c_str()); }

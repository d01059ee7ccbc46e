#pragma once
// The program's outer frame around its body: an exception that escapes the
// body is reported as a failed assertion and ends the run with exit code 1.
namespace tavik {

using MainBodyFunction = int (*)(int argc, char** argv);
int RunGuarded(MainBodyFunction body, int argc, char** argv);

}  // namespace tavik

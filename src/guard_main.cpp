// brightfolio-guard: the trusted part of a password-protected run (qt/lock/guard_program.h).
// The saver becomes this program when a protected run starts (same process, so hosts
// such as xss-lock keep signalling the one they started). It links no decoder, no
// effect and no sound, and loads no image plugin: its icons are drawn or built in.
#include "qt/forms/guard_windows.h"
#include "qt/lock/guard_program.h"

int main(int argc, char** argv) {
  return bf::qt::GuardMain(argc, argv, bf::qt::MakeGuardFormsAndMessages);
}

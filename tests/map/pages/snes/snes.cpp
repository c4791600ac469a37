// Declares a beam counter and a walk that leaves it untouched.
struct Snes {
  unsigned long long beamClock;
};
void snes_walk(Snes* s) { (void)s; }

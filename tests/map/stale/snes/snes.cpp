// snes_counter: a name in a comment is not code.
struct Snes {
  unsigned long long beamClock;
};
void snes_walk(Snes* s) { s->beamClock++; }

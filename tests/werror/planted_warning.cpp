// Compiled only by tests/werror/werror_test.sh: the unused variable is a
// warning of every compiler the project builds with.
int planted_warning() {
  int unused = 0;
  return 1;
}

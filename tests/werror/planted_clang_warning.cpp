// Compiled only by tools/clang_check.py: clang warns of the unused constant
// (-Wunused-const-variable, part of its -Wall); GCC's -Wall does not.
namespace {
constexpr int kNeverRead = 1;
}  // namespace

int planted_clang_warning() { return 0; }

// A floor of bench/startup.sh: the smallest program that links the C++ runtime dynamically.
#include <iostream>

int main() {
  std::cout << "hello\n";
  return 0;
}

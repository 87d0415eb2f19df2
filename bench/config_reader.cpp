// The baseline of the start-up row: a program that opens and reads the configuration files
// named by its arguments (host paths) and does nothing else. Exit code 1 when one of them
// cannot be read.
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  std::vector<char> block(65536);
  int result = 0;
  for (int i = 1; i < argc; ++i) {
    std::FILE* file = std::fopen(argv[i], "rb");
    if (file == nullptr) {
      std::perror(argv[i]);
      result = 1;
      continue;
    }
    while (std::fread(block.data(), 1, block.size(), file) == block.size()) {
    }
    std::fclose(file);
  }
  return result;
}

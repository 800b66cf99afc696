// tn47images: draws the pictures of an image table and writes the resource source that names them.
//   tn47images TABLE -o DIR [--language 0xNNNN] [--solid]
// --solid: every bitmap one colour of its id, every mask black (the test pictures, see image_table.h).
#include <fstream>
#include <iostream>
#include <sstream>

#include "image_table.h"

int main(int argc, char** argv) {
  std::string table, dir;
  unsigned long language = 0;
  tn47rc::ImageStyle style = tn47rc::ImageStyle::Labelled;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc)
      dir = argv[++i];
    else if (a == "--language" && i + 1 < argc)
      language = std::stoul(argv[++i], nullptr, 0);
    else if (a == "--solid")
      style = tn47rc::ImageStyle::Solid;
    else if (table.empty() && !a.empty() && a[0] != '-')
      table = a;
    else
      table.clear(), dir.clear(), i = argc;
  }
  if (table.empty() || dir.empty() || language > 0xffff) {
    std::cerr << "usage: tn47images TABLE -o DIR [--language 0xNNNN] [--solid]\n";
    return 2;
  }
  std::ifstream in(table, std::ios::binary);
  if (!in) {
    std::cerr << "tn47images: cannot read " << table << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  try {
    tn47rc::ImageTable t = tn47rc::ParseImageTable(text.str(), table);
    tn47rc::WriteImageResources(t, dir, std::filesystem::path(table).filename().string(),
                                static_cast<uint16_t>(language), style);
  } catch (const tn47rc::ImageTableError& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}

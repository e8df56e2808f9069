// Files, folders and texts as tests look at them.
#pragma once

#include <cstddef>
#include <string>

namespace quillet_test {

// The whole file as it is on disk ("" when it cannot be read).
std::string read_file(const std::string& path);
// Replaces the file's content.
void write_file(const std::string& path, const std::string& content);

// How often `part` stands in `text`, overlapping places included.
size_t count_of(const std::string& text, const std::string& part);

// A folder of its own, /tmp/quillet-<name>.XXXXXX, removed with all it holds when the object goes.
// path() is empty when no folder could be made.
class temp_folder {
  public:
    explicit temp_folder(const std::string& name);
    ~temp_folder();
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace quillet_test

// Splitting a CSV line field by field at ";" as both device logs do.
#pragma once

#include <string>

class csv_field_splitter {
  public:
    explicit csv_field_splitter(const std::string& line) : line_(line) {}

    // The text before the next ";" (or the whole rest when none is left); empty once the line is used up.
    std::string next() {
        if (pos_ >= line_.size()) {
            pos_ = line_.size();
            return std::string();
        }
        const size_t semi = line_.find(';', pos_);
        std::string field;
        if (semi == std::string::npos) {
            field = line_.substr(pos_);
            pos_ = line_.size();
        } else {
            field = line_.substr(pos_, semi - pos_);
            pos_ = semi + 1;
        }
        return field;
    }

    bool at_end() const { return pos_ >= line_.size(); }

  private:
    const std::string& line_;
    size_t pos_ = 0;
};

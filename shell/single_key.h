#pragma once
// Single-key questions of the start-up: keys are read and upper-cased until
// one of the answers comes; every other key rings the bell.

namespace talliver {

// A letter from low to high.
char read_letter_between(char low, char high);
// 'Y' or 'N'.
char read_yes_no();

}  // namespace talliver

// The foreground colours of the 16-colour text palette that the run prints in.
#pragma once

namespace jorlu::colour {

constexpr int kLightGrey = 7;  // the console's colour at start
constexpr int kLightBlue = 9;
constexpr int kLightGreen = 10;
constexpr int kLightCyan = 11;
constexpr int kLightRed = 12;
constexpr int kYellow = 14;
constexpr int kWhite = 15;

}  // namespace jorlu::colour

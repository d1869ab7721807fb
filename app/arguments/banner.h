// The banner texts of the run frame.
#pragma once

#include <string_view>

namespace jorlu::banner {

// The version number stands in this text and again in kDone, so a new version has to be written in
// both.
constexpr std::string_view kTitle = "Jorlu! v1.0";
constexpr std::string_view kPurpose = "TIC Processor for Bulletin Boards";
// Begins with its own blank and dash, ready to follow other text on a line.
constexpr std::string_view kCredit = " - written by the Jorlu developers";
constexpr std::string_view kNotice = "Free software for sysops: no warranty, use at your own risk.";
constexpr std::string_view kDashes = "-----------";
constexpr std::string_view kDone = "Jorlu! v1.0 - Done!";
constexpr std::string_view kTrapMessage = "Make sure Jorlu.cfg is configured correctly!";
constexpr std::string_view kKeyWait = "Hit any key to return to system";

}  // namespace jorlu::banner

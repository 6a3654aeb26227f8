// What VELTRA_2_CSV says when it is asked for its help or its version on the command line, in
// place of a conversion: the program otherwise takes no arguments and passes over any it is
// given, so that a run without them stays as it always was.
#pragma once

#include <string>
#include <vector>

namespace veltra {

enum class CommandLineRequest {
  Convert,  // no request: the conversion, as the settings file says
  Help,     // --help, -h or /?
  Version,  // --version
};

// The request among `arguments` (those after the program's name): the first --help, -h, /? or
// --version; any other argument is passed over.
CommandLineRequest RequestOf(const std::vector<std::string>& arguments);

// The texts, each line ending in LF.
std::string ConverterHelpText();
std::string ConverterVersionText();

}  // namespace veltra

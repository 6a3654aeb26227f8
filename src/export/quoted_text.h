// A piece of an export's line as a message quotes it: in double quotes, at most its first 60
// bytes ("..." after them where it is longer), a control character or DEL as \xHH so that the
// message stays on one line and shows what is there; every other byte as it stands, so that a
// name in the export's own encoding reads as it does in the export.
#pragma once

#include <string>
#include <string_view>

namespace veltra {

std::string QuotedInMessage(std::string_view text);

}  // namespace veltra

#include "profile/profile_writer.h"

namespace veltra {

void WriteProfiles(RunState&) {}

}  // namespace veltra
